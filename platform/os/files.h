#pragma once
// The executable's location and the current directory, as UTF-8 paths with '/' separators.
#include <string>

namespace os {

std::string GetExecutablePath();      // full path of the running executable; empty when unknown
std::string GetExecutableDirectory(); // its folder, without the trailing '/'
std::string GetCurrentDirectory();    // the process's current directory
bool IsDirectory(const std::string& path);
bool CreateDirectory(const std::string& path); // true when it exists afterwards

} // namespace os
