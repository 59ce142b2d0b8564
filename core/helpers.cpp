#include "core/helpers.h"

#include "core/log.h"
#include "core/setting.h"
#include "platform/net/url.h"
#include "platform/os/ascii.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct OsVersion {
    unsigned major;
    unsigned minor;
};

// The version the Windows version query reports to a program without a compatibility
// manifest on every Windows from 8 on; this build has no other version to report.
OsVersion QueryOsVersion() { return {6, 2}; }

// Removes every file below the open folder; a sub-folder is entered only as a real folder
// (opened relative to its parent, never through a link), a symbolic link is removed as a link.
void ClearFolder(int folderFd)
{
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st { };
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                ClearFolder(child);
        } else {
            ::unlinkat(folderFd, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

// '*' matches any run of characters, '?' any one character; letters match in either case.
bool WildcardMatch(const std::wstring& pattern, const std::wstring& name)
{
    std::size_t p = 0, n = 0;
    std::size_t starP = std::wstring::npos, starN = 0;
    while (n < name.size()) {
        const bool same = p < pattern.size() && os::AsciiToLower(pattern[p]) == os::AsciiToLower(name[n]);
        if (p < pattern.size() && (pattern[p] == L'?' || same)) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::wstring::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

} // namespace

std::string OsNameForVersion(unsigned major, unsigned minor)
{
    if (major == 5 && minor == 2)
        return "windows vista";
    if (major == 6 && minor == 1)
        return "windows 7";
    if (major == 6 && minor == 2)
        return "windows 10";
    if (major == 10)
        return "windows 10";
    return "Windows 7";
}

std::string GetOsName()
{
    const OsVersion version = QueryOsVersion();
    const std::string name = OsNameForVersion(version.major, version.minor);
    std::printf("os name: %s\n", name.c_str());
    std::fflush(stdout);
    std::printf("os version: %u.%u\n", version.major, version.minor);
    std::fflush(stdout);
    return name;
}

void DeleteFolderFiles(const std::wstring& folder)
{
    if (folder.empty())
        return;
    const int fd = ::open(os::WideToUtf8(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        ClearFolder(fd);
}

std::vector<std::wstring> ListFolderFiles(const std::wstring& folder, const std::wstring& pattern)
{
    std::vector<std::wstring> files;
    if (folder.empty())
        return files;
    const std::string path = os::WideToUtf8(folder);
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return files;
    const std::wstring prefix = folder.back() == L'/' ? folder : folder + L"/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st { };
        if (::fstatat(::dirfd(dir), name.c_str(), &st, 0) != 0 || S_ISDIR(st.st_mode))
            continue;
        const std::wstring wideName = os::Utf8ToWide(name);
        if (WildcardMatch(pattern, wideName))
            files.push_back(prefix + wideName);
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

bool EnableDebugPrivilege() { return false; }

namespace {

// what: "path" or "address"; shown: the text as the log shows it, with a '?' where the code page
// lacks a character.
void LogRefused(const char* use, const char* what, const std::string& shown)
{
    WRITE_LOG(LOG_ERROR, "%s refused: the %s %s cannot be written in code page 936", use, what, shown.c_str());
}

} // namespace

// The shown form is made only for a refusal: a narrowed path needs one conversion.
std::optional<std::string> NarrowPath(const std::wstring& path, const char* use)
{
    std::optional<std::string> narrow = os::PathWideToAnsi(path);
    if (!narrow)
        LogRefused(use, "path", os::WideToAnsi(path));
    return narrow;
}

std::optional<std::string> NarrowPath(const std::string& utf8Path, const char* use)
{
    std::optional<std::string> narrow = os::PathUtf8ToAnsi(utf8Path);
    if (!narrow)
        LogRefused(use, "path", Utf8ToGbk(utf8Path));
    return narrow;
}

std::optional<std::string> NarrowAddress(const std::wstring& address, const char* use)
{
    std::optional<std::string> narrow = os::PathWideToAnsi(address);
    if (!narrow)
        // Masked before the substitution: a '?' in place of a character would read as a query.
        LogRefused(use, "address", os::WideToAnsi(os::Utf8ToWide(net::MaskPushAddress(os::WideToUtf8(address)))));
    return narrow;
}

std::optional<std::string> NarrowServer(const char* use)
{
    const std::string server = os::WideToUtf8(CSetting::GetInstance().GetServer());
    // A host[:port] is letters, digits, '.', '-', '_' and ':' only: the same bytes in code page 936.
    if (net::IsValidServerAddress(server))
        return server;
    // Shown as the part of an address it would be: a hand edit may hold a query or a user.
    static const std::string kScheme = "http://";
    const std::string shown = net::MaskPushAddress(kScheme + server).substr(kScheme.size());
    WRITE_LOG_UTF8(LOG_ERROR, "%s refused: the Server setting \"%s\" is not a host[:port]", use, shown.c_str());
    return std::nullopt;
}
