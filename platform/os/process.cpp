#include "platform/os/process.h"

#include "platform/os/codepage.h"
#include "platform/os/durable_file.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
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

// How often a lock that another process holds is tried again while its taker waits for it.
constexpr std::chrono::milliseconds kRetakeInterval{10};

// $HOME when it is an absolute path, else the home folder of the user's account; empty when
// neither is known.
std::string HomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return home;
    const struct passwd* account = ::getpwuid(::getuid());
    return account != nullptr && account->pw_dir != nullptr && *account->pw_dir == '/' ? account->pw_dir : "";
}

// What a program did while its starter waited for its sign.
enum class Sign { Given, Closed, Ended, None };

// A descriptor that becomes readable once process `pid` has ended (a pidfd); -1 where the kernel
// has none. Called through the system call: the C library's declaration lacks C linkage here.
int ProcessEndFd(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Whether `fd` has something to read at once (a byte, or its end).
bool Readable(int fd)
{
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1;
}

// Reads the sign from a pipe that has something to read: its byte, or the pipe's end.
Sign ReadSign(int readEnd)
{
    char byte = 0;
    ssize_t got = 0;
    do
        got = ::read(readEnd, &byte, 1);
    while (got < 0 && errno == EINTR);
    return got == 1 ? Sign::Given : Sign::Closed;
}

// Waits for one byte on `readEnd`, the pipe's end, the program's end (`ended`, a pidfd, readable
// once the program has ended; -1: not watched) or `waitMs`, whichever comes first. A child of the
// program keeps the pipe open after the program has ended, so its end is watched beside the pipe.
// A byte written before the program ended is its sign, whichever of the two the wait meets first.
Sign AwaitSign(int readEnd, int ended, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Sign::None;
        pollfd watched[2] = {{readEnd, POLLIN, 0}, {ended, POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            return Sign::Closed;
        if (ready <= 0)
            continue;
        if (watched[0].revents != 0)
            return ReadSign(readEnd);
        if (watched[1].revents != 0)
            return Readable(readEnd) && ReadSign(readEnd) == Sign::Given ? Sign::Given : Sign::Ended;
    }
}

// The group and the state of process `pid` as /proc tells them; false when it is gone.
bool ReadGroupAndState(int pid, int* group, char* state)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const std::size_t close = stat.rfind(')'); // the command name may hold anything
    int parent = 0;
    return close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d %d", state, &parent, group) == 3;
}

// The processes of `group` that have not ended yet.
std::vector<int> LiveMembersOf(int group)
{
    std::vector<int> members;
    std::error_code ec;
    for (std::filesystem::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        int memberOf = 0;
        char state = 0;
        if (ReadGroupAndState(std::atoi(name.c_str()), &memberOf, &state) && memberOf == group && state != 'Z' &&
            state != 'X')
            members.push_back(std::atoi(name.c_str()));
    }
    return members;
}

// Waits until `pid`, a process of `group` (not necessarily a child), has ended; at once when it
// is gone or no longer of that group (its number then names another process).
void AwaitEndOf(int pid, int group)
{
    const UniqueFd ended(ProcessEndFd(pid));
    int memberOf = 0;
    char state = 0;
    if (!ended.valid() || !ReadGroupAndState(pid, &memberOf, &state) || memberOf != group)
        return;
    pollfd watched{ended.get(), POLLIN, 0};
    while (::poll(&watched, 1, -1) < 0 && errno == EINTR) { }
}

// Ends every process of `group` (a program started in a session of its own, and whatever it
// started) and waits until each has ended, so that none of them holds anything it inherited (a
// lock, the pipe of a sign) any more. One signal reaches the whole group, and its processes can
// start no other from then on. A process that has put itself into another group is not reached.
void EndGroup(int group)
{
    ::kill(-group, SIGKILL);
    for (const int member : LiveMembersOf(group))
        AwaitEndOf(member, group);
}

// Reaps the child `pid`, which has ended or is ending; its wait status.
std::optional<int> Reap(int pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    return status;
}

// How a program ended, from its wait status.
std::string Ending(int status)
{
    if (WIFEXITED(status))
        return "it ended with exit code " + std::to_string(WEXITSTATUS(status));
    return "it ended by signal " + std::to_string(WTERMSIG(status));
}

// Why a program that was started gave no sign: `sign` is what the wait met, `endedAlone` whether
// the program had ended before it was ended here, `status` its wait status.
std::string NoSignReason(Sign sign, bool endedAlone, std::optional<int> status, int waitMs)
{
    if (!status)
        return "it could not be reaped";
    if (endedAlone)
        return Ending(*status) + " before its sign";
    if (sign == Sign::None)
        return "it gave no sign within " + std::to_string(waitMs) + " ms and was ended";
    // The pipe closed while the program ran: unless it was ending just then, it was ended here.
    if (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)
        return "it closed the pipe of its sign without a sign and was ended";
    return Ending(*status) + " before its sign";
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

NamedMutex::NamedMutex(const std::string& name, std::chrono::milliseconds wait)
{
    const int folder = OpenPrivateFolder(LockDirectory());
    if (folder < 0)
        return; // no folder of our own: no lock (Held() tells)
    fd_ = ::openat(folder, (name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    ::close(folder);
    if (fd_ < 0)
        return; // no lock (Held() tells)
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        alreadyExists_ = errno == EWOULDBLOCK;
        if (!alreadyExists_ || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        std::this_thread::sleep_for(kRetakeInterval);
    }
    alreadyExists_ = false;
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
    // The program's end, watched beside the pipe (-1 where the kernel has no pidfd: the pipe alone
    // tells, once every process that holds it has ended).
    const UniqueFd ended(ProcessEndFd(pid));
    const Sign sign = AwaitSign(readEnd.get(), ended.get(), waitMs);
    if (sign == Sign::Given)
        return true;
    const bool endedAlone = sign == Sign::Ended || (ended.valid() && Readable(ended.get()));
    // The program leads a group of its own: it goes with everything it started.
    EndGroup(pid);
    *failure = NoSignReason(sign, endedAlone, Reap(pid), waitMs);
    return false;
}

bool CopyFileOver(const std::string& from, const std::string& to)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        errno = ec.value();
    return !ec;
}

} // namespace os
