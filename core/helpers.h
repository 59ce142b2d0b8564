#pragma once
// Small shared helpers: GBK/UTF-8 conversion (from platform/os), the OS name of the
// User-Agent, folder clearing and listing, and the debug-privilege step of start-up.
#include "platform/os/codepage.h"

#include <string>
#include <vector>

std::string GetOsName();
// The name for a reported (major, minor) version.
std::string OsNameForVersion(unsigned major, unsigned minor);

// Deletes every file in the folder tree; folders stay. A symbolic link is removed as a link and
// never followed out of the folder.
void DeleteFolderFiles(const std::wstring& folder);

// Full paths of the files directly in the folder whose names match the wildcard pattern
// ('*' and '?', without regard to case), sorted.
std::vector<std::wstring> ListFolderFiles(const std::wstring& folder, const std::wstring& pattern);

// Nothing runs elevated on Linux: kept as a named start-up step that grants nothing.
bool EnableDebugPrivilege();
