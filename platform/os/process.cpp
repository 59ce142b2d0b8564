#include "platform/os/process.h"

#include "platform/os/codepage.h"
#include "platform/os/durable_file.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// What the pipe of a program's sign gave.
enum class Sign { Given, Closed, None };

// Waits for one byte on `readEnd` until `waitMs` have passed.
Sign AwaitSign(int readEnd, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Sign::None;
        pollfd watched{readEnd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            return Sign::Closed;
        if (ready <= 0)
            continue;
        char byte = 0;
        const ssize_t got = ::read(readEnd, &byte, 1);
        if (got == 1)
            return Sign::Given;
        if (got == 0 || errno != EINTR)
            return Sign::Closed;
    }
}

// Ends the child `pid` (a zombie is not touched by the signal) and reaps it; how it ended.
std::string EndAndReap(int pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return "it could not be reaped";
    if (WIFEXITED(status))
        return "it ended with exit code " + std::to_string(WEXITSTATUS(status));
    return "it ended by signal " + std::to_string(WTERMSIG(status));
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

int StartProgram(const std::string& program, const std::vector<std::string>& arguments, const StartOptions& options)
{
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // Each handed descriptor is first copied above the numbers it is handed at, so that no dup2
    // in the child overwrites one that is still to be handed; the copies go with the exec.
    const int firstUnhanded = kHandedDescriptor + static_cast<int>(options.handed.size());
    std::vector<UniqueFd> sources;
    for (const int fd : options.handed) {
        sources.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, firstUnhanded));
        if (!sources.back().valid())
            return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int failed = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    for (std::size_t i = 0; i < sources.size() && failed == 0; ++i)
        failed = posix_spawn_file_actions_adddup2(&actions, sources[i].get(), kHandedDescriptor + static_cast<int>(i));
    if (failed == 0)
        failed = posix_spawn_file_actions_addclosefrom_np(&actions, firstUnhanded);
    if (failed == 0 && !options.workingFolder.empty())
        failed = posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    if (failed == 0)
        failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    errno = failed;
    return failed == 0 ? pid : 0;
}

int StartProcess(const std::string& program, const std::vector<std::string>& arguments, const StartOptions& options)
{
    // The program and its arguments as exec takes them: UTF-8, every one of them whole.
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    for (std::string& text : texts) {
        std::optional<std::string> utf8 = PathAnsiToUtf8(text);
        if (!utf8) {
            errno = EILSEQ;
            return 0;
        }
        text = std::move(*utf8);
    }
    return StartProgram(texts.front(), std::vector<std::string>(texts.begin() + 1, texts.end()), options);
}

bool StartAndAwaitSign(const std::string& program, const std::vector<std::string>& arguments, StartOptions options,
                       int waitMs, std::string* failure)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        *failure = std::string("no pipe for its sign: ") + std::strerror(errno);
        return false;
    }
    const UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    options.handed.push_back(writeEnd.get());
    const int pid = StartProcess(program, arguments, options);
    const int startError = errno;
    writeEnd = UniqueFd(); // the program's copy alone: the pipe ends when the program does
    if (pid == 0) {
        *failure = std::string("it could not be started: ") + std::strerror(startError);
        return false;
    }
    const Sign sign = AwaitSign(readEnd.get(), waitMs);
    if (sign == Sign::Given)
        return true;
    const std::string ending = EndAndReap(pid);
    *failure = sign == Sign::None ? "it gave no sign within " + std::to_string(waitMs) + " ms and was ended"
                                  : ending + " before its sign";
    return false;
}

bool CopyFileOver(const std::string& from, const std::string& to)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

} // namespace os
