#include "platform/os/process.h"

#include "platform/os/codepage.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace os {

namespace {

// The folder opened (O_DIRECTORY) only when it is a folder and no link, owned by this user and
// writable by nobody else; -1 otherwise.
int OpenPrivateFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// $HOME when it is an absolute path, else the home folder of the user's account; empty when
// neither is known.
std::string HomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return home;
    const struct passwd* account = ::getpwuid(::getuid());
    return account != nullptr && account->pw_dir != nullptr && *account->pw_dir == '/' ? account->pw_dir : "";
}

} // namespace

std::string LockDirectory()
{
    std::string cache;
    if (const char* xdgCache = std::getenv("XDG_CACHE_HOME"); xdgCache != nullptr && *xdgCache == '/')
        cache = xdgCache;
    else if (const std::string home = HomeDirectory(); !home.empty())
        cache = home + "/.cache";
    else
        return {};
    ::mkdir(cache.c_str(), 0700);
    const std::string folder = cache + "/tembrovale";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

NamedMutex::NamedMutex(const std::string& name)
{
    const int folder = OpenPrivateFolder(LockDirectory());
    if (folder < 0)
        return; // no folder of our own: no lock (Held() tells)
    fd_ = ::openat(folder, (name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    ::close(folder);
    if (fd_ < 0)
        return; // no lock (Held() tells)
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        alreadyExists_ = errno == EWOULDBLOCK;
        ::close(fd_);
        fd_ = -1;
    }
}

NamedMutex::~NamedMutex() { Close(); }

void NamedMutex::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments, int handed)
{
    // The program and its arguments as exec takes them: UTF-8, every one of them whole.
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    for (std::string& text : texts) {
        std::optional<std::string> utf8 = PathAnsiToUtf8(text);
        if (!utf8)
            return false;
        text = std::move(*utf8);
    }
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // dup2 in the child; glibc clears close-on-exec also when `handed` is kHandedDescriptor itself.
    if (handed >= 0 && posix_spawn_file_actions_adddup2(&actions, handed, kHandedDescriptor) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0;
}

bool CopyFileOver(const std::string& from, const std::string& to)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

} // namespace os
