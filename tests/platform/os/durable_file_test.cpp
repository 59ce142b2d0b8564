// The durable replacement of a file: the order of its file-system calls, the mode it gives,
// whole writes through interruptions, and what a failure leaves.
#include "platform/os/durable_file.h"

#include "tests/fixtures/fs_trace.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using tvtest::FsCall;
using tvtest::ReadFile;
using tvtest::WriteFile;

namespace {

// A folder named as directors name theirs.
class DurableFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0); }

    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    static mode_t ModeOf(const std::string& path)
    {
        struct stat status { };
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }

    tvtest::TempDir dir;
    std::string folder = dir.file("交接 测试");
    std::string target = folder + "/Tembrovale.ini";
};

// The process's umask for the lifetime of the guard.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) { }
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

struct ModeCase {
    const char* what;
    int oldMode; // -1: no file yet
    os::FileMode mode;
    mode_t umask;
    mode_t expected;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.what; }

class DurableFileMode : public DurableFile, public testing::WithParamInterface<ModeCase> { };

TEST_P(DurableFileMode, ReplacesWholeInOrderWithTheModeOfItsRule)
{
    const ModeCase& c = GetParam();
    if (c.oldMode >= 0) {
        WriteFile(target, "old text that is longer than the new one");
        ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.oldMode)), 0);
    }
    const ScopedUmask mask(c.umask);
    std::vector<FsCall> calls;
    {
        const tvtest::FsTrace trace;
        ASSERT_TRUE(os::ReplaceFile(target, os::FillWith("[Common]\nServer=新\n"), c.mode));
        calls = trace.Calls();
    }
    EXPECT_EQ(ReadFile(target), "[Common]\nServer=新\n");
    EXPECT_EQ(ModeOf(target), c.expected);
    EXPECT_TRUE(tvtest::ReplacedDurably(calls, tvtest::KernelPath(target)));
    EXPECT_EQ(Entries(), std::set<std::string>{"Tembrovale.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DurableFileMode,
    testing::Values(ModeCase{"a new file kept for its owner", -1, os::FileMode::KeepOld(0600), 022, 0600},
                    ModeCase{"an existing file keeps its mode", 0640, os::FileMode::KeepOld(0600), 022, 0640},
                    ModeCase{"a new file as any file of the process", -1, os::FileMode::KeepOld(0666), 027, 0640},
                    ModeCase{"exact bits over an open file", 0644, os::FileMode::Exactly(0600), 022, 0600},
                    ModeCase{"exact bits whatever the umask", -1, os::FileMode::Exactly(0755), 077, 0755}),
    [](const testing::TestParamInfo<ModeCase>& info) { return "Case" + std::to_string(info.index); });

// Every byte arrives although each write is first interrupted and then cut short.
TEST_F(DurableFile, WritesEveryByteThroughInterruptedAndShortWrites)
{
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    {
        const tvtest::ChoppyWrites choppy;
        ASSERT_TRUE(os::ReplaceFile(target, os::FillWith(bytes.substr(0, 40)), os::FileMode::KeepOld(0600)));
    }
    EXPECT_EQ(ReadFile(target), bytes.substr(0, 40));
    ASSERT_TRUE(os::ReplaceFile(target, os::FillWith(bytes), os::FileMode::KeepOld(0600)));
    EXPECT_EQ(ReadFile(target), bytes);
}

// Each save writes a new file of its own, never one of a fixed name that another save, or
// something put there, could hold.
TEST_F(DurableFile, EachSaveWritesANewFileOfItsOwn)
{
    std::vector<FsCall> calls;
    {
        const tvtest::FsTrace trace;
        ASSERT_TRUE(os::ReplaceFile(target, os::FillWith("one"), os::FileMode::KeepOld(0600)));
        ASSERT_TRUE(os::ReplaceFile(target, os::FillWith("two"), os::FileMode::KeepOld(0600)));
        calls = trace.Calls();
    }
    std::vector<std::string> temps;
    for (const FsCall& call : calls)
        if (call.kind == FsCall::Kind::Rename)
            temps.push_back(call.path);
    ASSERT_EQ(temps.size(), 2u);
    EXPECT_NE(temps[0], temps[1]);
    EXPECT_TRUE(tvtest::ReplacedDurably(calls, tvtest::KernelPath(target)));
    EXPECT_EQ(ReadFile(target), "two");
}

// A failure before the rename keeps the old file and leaves nothing else.
TEST_F(DurableFile, AFailureKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    WriteFile(target, "old");
    const os::FileFiller halfThenFail = [](int fd) {
        os::WriteAll(fd, "ne", 2);
        return false;
    };
    EXPECT_FALSE(os::ReplaceFile(target, halfThenFail, os::FileMode::KeepOld(0600)));
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(Entries(), std::set<std::string>{"Tembrovale.ini"});

    // A folder where the file belongs: the rename fails.
    const std::string taken = folder + "/taken";
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
    WriteFile(taken + "/kept", "k");
    EXPECT_FALSE(os::ReplaceFile(taken, os::FillWith("new"), os::FileMode::KeepOld(0600)));
    EXPECT_EQ(ReadFile(taken + "/kept"), "k");
    EXPECT_EQ(Entries(), (std::set<std::string>{"Tembrovale.ini", "taken"}));

    EXPECT_FALSE(os::ReplaceFile(folder + "/absent/x.ini", os::FillWith("new"), os::FileMode::KeepOld(0600)));
    EXPECT_FALSE(os::ReplaceFile(folder + "/", os::FillWith("new"), os::FileMode::KeepOld(0600)));
    EXPECT_EQ(Entries(), (std::set<std::string>{"Tembrovale.ini", "taken"}));
}

// The form for a locked folder whose writer must find its temporary file again after a kill: a
// leftover of that name goes first, also a link, which is never followed; without `replace` an
// existing file stays; `written` runs once the file is synced, before the rename.
TEST_F(DurableFile, AKnownTemporaryNameInAnOpenFolder)
{
    const std::string outside = dir.file("outside");
    WriteFile(outside, "outside");
    ASSERT_EQ(::symlink(outside.c_str(), (folder + "/.tmp-1").c_str()), 0);
    const os::UniqueFd open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(open.valid());
    os::ReplaceOptions options;
    options.mode = os::FileMode::Exactly(0750);
    options.temp = ".tmp-1";
    options.written = [] { tvtest::FsTrace::Mark("written"); };

    std::vector<FsCall> calls;
    {
        const tvtest::FsTrace trace;
        ASSERT_TRUE(os::ReplaceFileAt(open.get(), "Tembrovale.ini", os::FillWith("placed"), options));
        calls = trace.Calls();
    }
    EXPECT_EQ(ReadFile(target), "placed");
    EXPECT_EQ(ModeOf(target), 0750u);
    EXPECT_EQ(ReadFile(outside), "outside");
    EXPECT_TRUE(tvtest::ReplacedDurably(calls, tvtest::KernelPath(target)));
    const auto at = [&](FsCall::Kind kind) {
        return std::find_if(calls.begin(), calls.end(), [kind](const FsCall& call) { return call.kind == kind; }) -
               calls.begin();
    };
    EXPECT_LT(at(FsCall::Kind::Sync), at(FsCall::Kind::Mark));
    EXPECT_LT(at(FsCall::Kind::Mark), at(FsCall::Kind::Rename));

    options.replace = false;
    options.written = nullptr;
    EXPECT_TRUE(os::ReplaceFileAt(open.get(), "Tembrovale.ini", os::FillWith("second"), options));
    EXPECT_EQ(ReadFile(target), "placed");
    EXPECT_EQ(Entries(), std::set<std::string>{"Tembrovale.ini"});
}

} // namespace
