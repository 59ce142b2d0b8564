#pragma once
// The stored live code as the server calls take it, for the dialogs, the main window and its
// quality monitor. Each call reads the settings file; the live code's roles are the settings
// store's (CSetting::IsLiveCodeSignIn, IsLiveCodeHost).
#include <string>

// [Common] LoginCode in the ANSI code page, as the server calls take it.
std::string LiveCodeForServer();
