#pragma once
// Small shared helpers: GBK/UTF-8 conversion (from platform/os), the narrow form of a path, an
// address or the Server setting for an interface that takes narrow text, the OS name of the
// User-Agent, folder clearing and listing, and the debug-privilege step of start-up.
#include "platform/os/codepage.h"

#include <optional>
#include <string>
#include <vector>

// The narrow form (ANSI code page 936) of a path or address that goes to an interface taking
// narrow text (the QR library, the replacer's command line, the upload client, the player),
// which hands it on to the file system, a program or a library as UTF-8. Nothing, with an ERROR record naming the use and the path, when the path holds a
// character the code page lacks (or is not UTF-8): a '?' in its place would name another file.
std::optional<std::string> NarrowPath(const std::wstring& path, const char* use);
std::optional<std::string> NarrowPath(const std::string& utf8Path, const char* use);
// The same rule for an address handed on as narrow text (a push or stream address to the engine
// or the cloud-player API, the background picture's address, the update list's address): a '?'
// in place of a character would send the request to another address. The ERROR record shows the
// address as logs may (net::MaskPushAddress: no user information, stream key or query).
std::optional<std::string> NarrowAddress(const std::wstring& address, const char* use);
// The Server setting as every address built on it takes it (the calls to the service's REST
// server, the quality reports, the cloud player's uid lookup, the update list): "host" or
// "host:port" by net::IsValidServerAddress, the rule the environment dialog stores it by, which
// also makes it text of the code page. Anything else (a hand edit with a '?', a path, a query, a
// blank, an empty port, a character GBK lacks) gives nothing, with an ERROR record naming the use
// and showing the setting masked as an address (net::MaskPushAddress).
std::optional<std::string> NarrowServer(const char* use);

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
