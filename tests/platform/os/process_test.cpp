// The single-instance lock across processes, the argument list of a started program, the copy.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/os/codepage.h"
#include "platform/os/process.h"
#include "tests/fixtures/children.h"
#include "tests/fixtures/descriptors_set_aside.h"
#include "tests/fixtures/mutex_held_elsewhere.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Opens `path` (a folder) at the descriptor `fd`; `cloexec`: closed on exec.
bool OpenAt(const std::string& path, int fd, bool cloexec)
{
    return tvtest::DescriptorsSetAside::Place(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), fd, cloexec);
}

class ProcessTest : public ::testing::Test {
protected:
    tvtest::TempDir dir;
    // The locks in dir/tembrovale, neither a running instance's nor another test's.
    tvtest::ScopedEnv cacheHome{"XDG_CACHE_HOME", dir.path()};
};

TEST_F(ProcessTest, ASecondHolderLearnsThatTheNameIsTakenUntilTheFirstProcessEnds)
{
    {
        tvtest::MutexHeldElsewhere first("qv_live_broadcast_mutex");
        ASSERT_TRUE(first.Held());
        EXPECT_TRUE(first.WasFirst());
        os::NamedMutex second("qv_live_broadcast_mutex");
        EXPECT_TRUE(second.AlreadyExists());
        os::NamedMutex other("another_name");
        EXPECT_FALSE(other.AlreadyExists());
    }
    os::NamedMutex after("qv_live_broadcast_mutex");
    EXPECT_FALSE(after.AlreadyExists());
}

// A lock folder another local user made or may write to is never used: no lock is taken there,
// and the caller goes on as the only instance. Each case is the "tembrovale" folder of a cache
// folder of its own.
TEST_F(ProcessTest, TheLockFolderMustBeOursAndWritableByNobodyElse)
{
    // The lock folder of the cache folder dir/<name>, made as a folder of that mode.
    const auto folder = [this](const std::string& name, mode_t mode) {
        mkdir(dir.file(name).c_str(), 0700);
        const std::string path = dir.file(name + "/tembrovale");
        mkdir(path.c_str(), 0700);
        chmod(path.c_str(), mode);
        return dir.file(name);
    };
    // Root may give a folder away; anyone else cannot make one of their own at the root.
    const auto othersFolder = [&] {
        if (geteuid() != 0)
            return std::string("/");
        const std::string cache = folder("others", 0700);
        return chown((cache + "/tembrovale").c_str(), 65534, 65534) == 0 ? cache : std::string();
    };
    struct Case {
        const char* what;
        std::function<std::string()> make; // the cache folder
        bool used;
    };
    const Case cases[] = {
        {"ours, private", [&] { return folder("private", 0700); }, true},
        {"ours, readable by others", [&] { return folder("readable", 0755); }, true},
        {"writable by the group", [&] { return folder("group", 0770); }, false},
        {"writable by everyone", [&] { return folder("everyone", 0777); }, false},
        {"writable by everyone, sticky", [&] { return folder("sticky", 01777); }, false},
        {"a link to a private folder",
         [&] {
             mkdir(dir.file("link").c_str(), 0700);
             const std::string target = folder("target", 0700) + "/tembrovale";
             return symlink(target.c_str(), dir.file("link/tembrovale").c_str()) == 0 ? dir.file("link")
                                                                                      : std::string();
         },
         false},
        {"a file",
         [&] {
             mkdir(dir.file("file").c_str(), 0700);
             tvtest::WriteFile(dir.file("file/tembrovale"), "");
             return dir.file("file");
         },
         false},
        {"another user's", othersFolder, false},
        {"made when missing", [&] { return dir.file("missing"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cache = c.make();
        ASSERT_FALSE(cache.empty());
        tvtest::ScopedEnv cacheHome("XDG_CACHE_HOME", cache);
        const std::string name = std::string("lock-check-") + std::to_string(getpid());
        os::NamedMutex first(name);
        os::NamedMutex second(name);
        EXPECT_FALSE(first.AlreadyExists());
        EXPECT_EQ(first.Held(), c.used);
        EXPECT_EQ(second.AlreadyExists(), c.used);
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(tvtest::FileExists(cache + "/tembrovale/" + name + ".lock"), c.used);
    }
}

// The lock is in the user's cache folder, inside the home folder, whatever XDG_RUNTIME_DIR says
// (a session sets it, a start from elsewhere may not), and never in the shared temporary folder,
// where another local user could make the folder first.
TEST_F(ProcessTest, TheLockIsInTheUsersCacheFolderWhateverTheRuntimeFolder)
{
    const std::string home = dir.file("home");
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    const std::string runtime = dir.file("runtime");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    tvtest::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime);
    tvtest::ScopedEnv homeFolder("HOME", home);
    struct Case {
        const char* what;
        std::optional<std::string> cacheHome;
        std::string folder; // where the lock is
    };
    const Case cases[] = {
        {"XDG_CACHE_HOME", dir.file("cache"), dir.file("cache/tembrovale")},
        {"no XDG_CACHE_HOME", std::nullopt, home + "/.cache/tembrovale"},
        {"a relative XDG_CACHE_HOME", std::string("cache"), home + "/.cache/tembrovale"},
    };
    const std::string name = "lock-check-" + std::to_string(getpid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::ScopedEnv cache("XDG_CACHE_HOME", c.cacheHome);
        os::NamedMutex first(name);
        os::NamedMutex second(name);
        EXPECT_TRUE(first.Held());
        EXPECT_TRUE(second.AlreadyExists());
        EXPECT_TRUE(tvtest::FileExists(c.folder + "/" + name + ".lock"));
        EXPECT_FALSE(tvtest::FileExists(runtime + "/" + name + ".lock"));
        struct stat info { };
        ASSERT_EQ(stat(c.folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

// The program and its arguments come as narrow text of code page 936, as the update hand-off
// writes them, and arrive in UTF-8: here a program in a folder named 导播 台.
TEST_F(ProcessTest, StartedProgramGetsEachArgumentWholeInUtf8)
{
    const std::string folder = dir.file("导播 台");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    tvtest::WriteFile(folder + "/print args", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$1\"\n");
    ASSERT_EQ(chmod((folder + "/print args").c_str(), 0755), 0);
    const std::string out = folder + "/args out.txt";
    const std::vector<std::string> arguments = {Utf8ToGbk(out), Utf8ToGbk("/home/导播 one/update"), "-pid", "a;b $(x)"};
    ASSERT_TRUE(os::StartProcess(Utf8ToGbk(folder + "/print args"), arguments));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (tvtest::ReadFile(out).find("a;b $(x)\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(tvtest::ReadFile(out), out + "\n/home/导播 one/update\n-pid\na;b $(x)\n");
    EXPECT_FALSE(os::StartProcess(dir.file("no such program"), {}));
}

// A handed descriptor reaches the program at kHandedDescriptor as the same open file (here the
// write end of a pipe, which the program writes to), also when the caller's descriptor has that
// number itself; the program holds no other copy (the pipe ends when it has ended).
TEST_F(ProcessTest, TheHandedDescriptorReachesTheProgramAtItsNumber)
{
    for (const bool atItsNumber : {false, true}) {
        SCOPED_TRACE(atItsNumber ? "handed from its own number" : "handed from another number");
        tvtest::DescriptorsSetAside caller({os::kHandedDescriptor});
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        int handed = ends[1];
        if (atItsNumber) {
            ASSERT_TRUE(tvtest::DescriptorsSetAside::Place(ends[1], os::kHandedDescriptor, true));
            handed = os::kHandedDescriptor;
        }
        os::StartOptions options;
        options.handed = {handed};
        ASSERT_TRUE(os::StartProcess("/bin/sh", {"-c", "echo handed >&3"}, options));
        ::close(handed);
        std::string got;
        char buffer[64];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        ::close(ends[0]);
        EXPECT_EQ(got, "handed\n");
    }
}

// What a started program finds open: its standard descriptors, the handed ones at their numbers
// (even when the caller's copies sit at each other's numbers), and nothing else of the caller's,
// whether or not it is closed on exec; it runs in the working folder it was given.
TEST_F(ProcessTest, TheProgramGetsTheHandedDescriptorsAndNoOtherOne)
{
    const std::string four = dir.file("four"), three = dir.file("three"), stray = dir.file("stray");
    for (const std::string& folder : {four, three, stray})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string work = dir.file("work 导播");
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    int pid = 0;
    {
        // The caller's descriptors 3 and 4, each to be handed at the other's number, and 5, left
        // open across exec.
        tvtest::DescriptorsSetAside caller({3, 4, 5});
        ASSERT_TRUE(OpenAt(four, 3, true) && OpenAt(three, 4, true) && OpenAt(stray, 5, false));
        // What the program has open, as ls lists its own descriptors (one more of its own reads
        // the listed folder, /proc/<pid>/fd).
        os::StartOptions options;
        options.handed = {4, 3};
        options.workingFolder = work;
        pid = os::StartProgram("/bin/sh", {"-c", "exec ls -l /proc/self/fd > fds"}, options);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    std::map<int, std::string> openFds; // descriptor -> what it names
    std::istringstream listing(tvtest::ReadFile(work + "/fds"));
    for (std::string line; std::getline(listing, line);) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        const std::size_t number = line.rfind(' ', arrow - 1) + 1;
        openFds[std::stoi(line.substr(number, arrow - number))] = line.substr(arrow + 4);
    }
    ASSERT_GE(openFds.size(), 5u) << tvtest::ReadFile(work + "/fds");
    EXPECT_EQ(openFds[0], "/dev/null");
    EXPECT_EQ(openFds[3], three);
    EXPECT_EQ(openFds[4], four);
    for (const auto& [fd, target] : openFds)
        if (fd > 4) {
            EXPECT_EQ(target.rfind("/proc/", 0), 0u) << fd << " -> " << target;
        }
    EXPECT_EQ(openFds.size(), 6u) << "a descriptor of the caller's reached the program: "
                                  << tvtest::ReadFile(work + "/fds");
}

// A program that signs runs on (also one that signs and ends at once); one that ends before its
// sign, or gives none in time, is ended with everything it started and reaped: no zombie stays,
// nothing of it runs, and nothing it inherited is held any more (here the lock of a folder handed
// to it, as the installation's is). A child that outlives it and holds the sign's pipe does not
// make it look alive, nor is a sign that child would give later taken for its own. The failure
// says how it ended. The sign's pipe follows the handed descriptors.
TEST_F(ProcessTest, AStartAwaitsTheProgramsSign)
{
    const std::string script = dir.file("starts");
    const std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    const std::string stray = dir.file("stray"); // a child of the program writes its process id there
    // A wait no run reaches: a program's end is seen when it comes, not once the wait is over.
    const int endless = 3600 * 1000;
    struct Case {
        const char* what;
        std::string body; // of the shell script; empty: a damaged executable
        int waitMs;
        bool signs;
        std::string failure;
    };
    const Case cases[] = {
        {"signs and runs on", "printf x >&4; exec sleep 30", 30000, true, ""},
        {"signs and ends at once", "printf x >&4; exit 0", 30000, true, ""},
        {"ends at once", "exit 1", 30000, false, "it ended with exit code 1 before its sign"},
        {"closes the pipe and runs on", "exec 4>&-; exec sleep 30", 30000, false,
         "it closed the pipe of its sign without a sign and was ended"},
        {"never signs", "exec sleep 30", 200, false, "it gave no sign within 200 ms and was ended"},
        {"cannot be executed", "", 30000, false, std::string("it could not be started: ") + std::strerror(ENOEXEC)},
        {"ends at once, its child sleeps", "sleep 3600 & echo $! > stray; exit 1", endless, false,
         "it ended with exit code 1 before its sign"},
        {"ends at once, its child would sign later", "(sleep 3600; printf x >&4) & echo $! > stray; exit 2", endless,
         false, "it ended with exit code 2 before its sign"},
        {"killed, its child sleeps", "sleep 3600 & echo $! > stray; kill -KILL $$", endless, false,
         "it ended by signal 9 before its sign"},
        {"waits for its sleeping child, never signs", "sleep 3600 & echo $! > stray; wait", 200, false,
         "it gave no sign within 200 ms and was ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(stray.c_str());
        tvtest::WriteFile(script, c.body.empty() ? std::string("\x7f"
                                                               "ELF damaged")
                                                 : "#!/bin/sh\n" + c.body + "\n");
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        const int held = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); // handed at 3: the sign at 4
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        os::StartOptions options;
        options.handed = {held};
        options.workingFolder = dir.path();
        const std::set<int> before = tvtest::Children();
        std::string failure;
        EXPECT_EQ(os::StartAndAwaitSign(script, {}, options, c.waitMs, &failure), c.signs);
        EXPECT_EQ(failure, c.failure);
        ::close(held);
        std::vector<int> added;
        for (const int child : tvtest::Children())
            if (before.count(child) == 0)
                added.push_back(child);
        if (c.signs) {
            ASSERT_EQ(added.size(), 1u) << "the program runs on, or waits to be reaped by its starter";
            ::kill(added[0], SIGKILL);
            ::waitpid(added[0], nullptr, 0);
            continue;
        }
        EXPECT_TRUE(added.empty()) << "a zombie or a runner stays";
        const std::string strayPid = tvtest::ReadFile(stray);
        if (!strayPid.empty()) {
            EXPECT_FALSE(tvtest::Runs(std::stoi(strayPid))) << "the program's child runs on";
        }
        const int again = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_EQ(::flock(again, LOCK_EX | LOCK_NB), 0) << "something the program started holds the handed lock";
        ::close(again);
    }
}

// A lock that another process holds for a moment (as a start being refused holds the
// single-instance lock) is taken by a taker that waits for it; a taker whose wait the holder
// outlasts learns that the name is taken.
TEST_F(ProcessTest, ATakerThatWaitsGetsALockHeldForAMoment)
{
    using Until = tvtest::MutexHeldElsewhere::Until;
    struct Case {
        const char* what;
        Until until;
        std::chrono::milliseconds wait;
        bool taken;
    };
    const Case cases[] = {
        {"held for a moment, waited for", Until::AnotherOpensIt, std::chrono::milliseconds(1000), true},
        {"held throughout the wait", Until::Released, std::chrono::milliseconds(100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::MutexHeldElsewhere holder("qv_live_broadcast_mutex", c.until);
        ASSERT_TRUE(holder.Held() && holder.WasFirst());
        os::NamedMutex taker("qv_live_broadcast_mutex", c.wait);
        EXPECT_EQ(taker.Held(), c.taken);
        EXPECT_EQ(taker.AlreadyExists(), !c.taken);
    }
}

TEST_F(ProcessTest, TextThatIsNotOfTheCodePageStartsNothing)
{
    EXPECT_FALSE(os::StartProcess("/bin/sh", {"-c", "true", "\xD6"}));
    EXPECT_FALSE(os::StartProcess("/bin/\xFFsh", {}));
}

TEST_F(ProcessTest, CopyReplacesTheTargetAndKeepsItExecutable)
{
    tvtest::WriteFile(dir.file("Halvorin"), "new");
    tvtest::WriteFile(dir.file("Halvorin_updating"), "old contents");
    ASSERT_EQ(chmod(dir.file("Halvorin").c_str(), 0755), 0);
    ASSERT_TRUE(os::CopyFileOver(dir.file("Halvorin"), dir.file("Halvorin_updating")));
    EXPECT_EQ(tvtest::ReadFile(dir.file("Halvorin_updating")), "new");
    EXPECT_EQ(access(dir.file("Halvorin_updating").c_str(), X_OK), 0);
    EXPECT_FALSE(os::CopyFileOver(dir.file("missing"), dir.file("x")));
}

} // namespace
