// The single-instance lock across processes, the argument list of a started program, the copy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/os/codepage.h"
#include "platform/os/process.h"
#include "tests/fixtures/mutex_held_elsewhere.h"
#include "tests/fixtures/temp_dir.h"

namespace {

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        previousRuntime_ = previous ? previous : "";
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (previousRuntime_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
    }

    tvtest::TempDir dir;

private:
    std::string previousRuntime_;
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
