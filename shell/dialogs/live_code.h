#pragma once
// What a live-code sign-in leaves in the settings store, as the dialogs, the main window and
// its quality monitor read it: the one place that knows the user type and role of a live code,
// and the one narrowing of the stored live code for the server calls. Each call reads the
// settings file.
#include <string>

// [Common] UserType after a sign-in with a live code.
constexpr int kLiveCodeUserType = 11;
// [Common] LiveCodeRole of the live code's host.
constexpr int kLiveCodeHostRole = 1;

// True when the sign-in was with a live code ([Common] UserType 11).
bool IsLiveCodeSignIn();
// True for the live code's host: a live-code sign-in with [Common] LiveCodeRole 1.
bool IsLiveCodeHost();
// [Common] LoginCode in the ANSI code page, as the server calls take it.
std::string LiveCodeForServer();
