// The single-instance lock across processes, the argument list of a started program, the copy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

TEST_F(ProcessTest, StartedProgramGetsEachArgumentWhole)
{
    const std::string out = dir.file("args out.txt");
    const std::vector<std::string> arguments = {
        "-c", "printf '%s\\n' \"$@\" > \"$0\"", out, "/home/导播 one/update", "-pid", "a;b $(x)"};
    ASSERT_TRUE(os::StartProcess("/bin/sh", arguments));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (tvtest::ReadFile(out).find("a;b $(x)\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(tvtest::ReadFile(out), "/home/导播 one/update\n-pid\na;b $(x)\n");
    EXPECT_FALSE(os::StartProcess(dir.file("no such program"), {}));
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
