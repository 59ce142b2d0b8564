/*
 * Locates the running executable through the /proc/self/exe link, and tests for or creates
 * directories. A failure shows as an empty string or false, never as an error.
 */
#include "platform/os/files.h"

#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace os {

std::string GetExecutablePath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the returned length n bounds the string built below.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string GetExecutableDirectory()
{
    const std::string path = GetExecutablePath();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash);
}

std::string GetCurrentDirectory()
{
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return {};
    return buffer;
}

bool IsDirectory(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectory(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // The error code is ignored: success means a directory stands at the path afterwards, so a
    // directory that already existed also counts.
    return IsDirectory(path);
}

} // namespace os
