/*
 * Checks the crash handler from its pieces to its whole output: the dump's file name and
 * local-time arithmetic, the rule that picks out ntdll by name, and the minidump callback's
 * answers and flag changes. ParseDump reads the dump's binary layout: an 8-byte tag, then records,
 * each with a type, a length and a payload, ending in a record of type 0xFFFF. The child test
 * forks and runs a copy of the crash program under several names and modes and then inspects the
 * single dump it leaves. The last test drives the writer straight to a file descriptor with no
 * callback, with a callback that drops modules and with the program's own callback.
 */
#include "core/crash_handler.h"

#include "tests/fixtures/civil_time.h"
#include "tests/fixtures/temp_dir.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using tvtest::TempDir;

namespace {

TEST(CrashDump, FileNameFromLocalTime)
{
    // Shows the name pattern: year, month, day, hour, minute and second with zero padding, then
    // .dmp.
    EXPECT_EQ(CrashDumpFileName(tvtest::CivilTime(2027, 2, 1, 9, 5, 3)), "20270201090503.dmp");
    EXPECT_EQ(CrashDumpFileName(tvtest::CivilTime(2026, 12, 31, 23, 59, 59)), "20261231235959.dmp");
}

TEST(CrashDump, LocalTimeWithoutTheTimeZoneCode)
{
    // Each case pairs a UTC second count with an offset in seconds, including negative offsets and
    // a time before the epoch.
    const struct {
        std::int64_t utc;
        std::int64_t offset;
    } cases[] = {
        {0, 0},         {1801731903, 0},   {1801731903, 8 * 3600}, {1801731903, -5 * 3600},
        {951782400, 0}, {951868799, 3600}, {4102444800, -1},       {1234567890, 19800},
        {-86401, 0},
    };
    for (const auto& c : cases) {
        // The expected value is plain gmtime_r of the shifted time, so CrashLocalTime must agree
        // with it without consulting the system's time zone.
        const std::time_t shifted = static_cast<std::time_t>(c.utc + c.offset);
        std::tm expected{};
        gmtime_r(&shifted, &expected);
        const std::tm actual = CrashLocalTime(c.utc, c.offset);
        // Comparing the formatted names checks year through second at once.
        EXPECT_EQ(CrashDumpFileName(actual), CrashDumpFileName(expected)) << c.utc << " " << c.offset;
    }
}

TEST(CrashDump, ModuleRules)
{
    // Matching ignores case and the folder, and accepts the base name with or without a .dll
    // ending; a prefix, a suffix, another extension, an empty string and nullptr all fail.
    const std::pair<const char*, bool> names[] = {
        {"C:\\Windows\\System32\\ntdll.dll", true},
        {"/lib/NTDLL.DLL", true},
        {"NtDll", true},
        {"/opt/a.b/ntdll", true},
        {"/usr/lib/libntdll.so", false},
        {"ntdll32.dll", false},
        {"ntdll.so.1", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& [path, expected] : names)
        EXPECT_EQ(IsNtdllModule(path), expected) << (path ? path : "(null)");

    // Every callback starts from both flags set, so the table shows which cases clear the
    // data-segment flag.
    const unsigned both = ModuleWriteModule | ModuleWriteDataSeg;
    const struct {
        int type;
        const char* path;
        BOOL answer;
        unsigned flags;
    } callbacks[] = {
        {ModuleCallback, "/lib/x86_64-linux-gnu/libc.so.6", TRUE, ModuleWriteModule},
        {ModuleCallback, "C:\\Windows\\System32\\NTDLL.dll", TRUE, both},
        {ThreadCallback, nullptr, TRUE, both},
        {ThreadExCallback, nullptr, TRUE, both},
        {IncludeThreadCallback, nullptr, TRUE, both},
        {IncludeModuleCallback, "/lib/libc.so.6", TRUE, both},
        {MemoryCallback, nullptr, FALSE, both},
        {9, nullptr, FALSE, both},
    };
    // A module callback for any module but ntdll drops the data segments, ntdll keeps both flags,
    // the thread and include callbacks answer TRUE untouched, and memory or an unknown type
    // answers FALSE.
    for (const auto& c : callbacks) {
        MiniDumpCallbackInput input{c.type, c.path};
        MiniDumpCallbackOutput output{both};
        EXPECT_EQ(MiniDumpCallback(nullptr, &input, &output), c.answer) << c.type;
        EXPECT_EQ(output.moduleWriteFlags, c.flags) << c.type;
    }
    MiniDumpCallbackInput input{ModuleCallback, "/lib/libc.so.6"};
    MiniDumpCallbackOutput output{both};
    // A null input or a null output is refused rather than dereferenced.
    EXPECT_FALSE(MiniDumpCallback(nullptr, nullptr, &output));
    EXPECT_FALSE(MiniDumpCallback(nullptr, &input, nullptr));
}

// ---- reading a dump ----

struct Module {
    std::uint64_t start, end;
    std::uint32_t flags;
    std::string path;
    int dataRecords = 0;
};

struct Dump {
    std::uint32_t pid = 0;
    std::string exePath;
    std::int32_t signal = 0;
    // Starts at 1 so that a dump with no signal record cannot pass the zero fault-address check by
    // accident.
    std::uint64_t faultAddress = 1;
    std::vector<std::uint64_t> registers;
    std::uint64_t stackStart = 0;
    std::size_t stackSize = 0;
    std::vector<Module> modules;
    bool ended = false;
};

template <typename T>
T Take(const std::string& bytes, std::size_t& at)
{
    // memcpy avoids unaligned reads; callers check the record length before taking its fields.
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return value;
}

// Parses the whole file; any record that runs past the end or a missing end record fails.
::testing::AssertionResult ParseDump(const std::string& bytes, Dump& dump)
{
    if (bytes.compare(0, 8, "TVCRASH1") != 0)
        return ::testing::AssertionFailure() << "bad magic";
    std::size_t at = 8;
    // A record header needs 16 bytes: type, an unread 32-bit field and a 64-bit length.
    while (at + 16 <= bytes.size()) {
        const auto type = Take<std::uint32_t>(bytes, at);
        Take<std::uint32_t>(bytes, at);
        const auto length = Take<std::uint64_t>(bytes, at);
        // Compared against the bytes left rather than at + length, so a huge length cannot
        // overflow past the check.
        if (length > bytes.size() - at)
            return ::testing::AssertionFailure() << "record " << type << " runs past the end";
        const std::size_t end = at + length;
        switch (type) {
        case 1:
            dump.pid = Take<std::uint32_t>(bytes, at);
            // Skips 20 bytes after the pid, leaving the rest of the record as the executable path.
            at += 4 + 8 + 8;
            dump.exePath = bytes.substr(at, end - at);
            break;
        case 2:
            dump.signal = Take<std::int32_t>(bytes, at);
            Take<std::int32_t>(bytes, at);
            dump.faultAddress = Take<std::uint64_t>(bytes, at);
            break;
        case 3: {
            Take<std::uint32_t>(bytes, at);
            const auto count = Take<std::uint32_t>(bytes, at);
            // The length must be exactly 8 header bytes plus 8 per register; with 23 registers
            // that is 8 + 184 = 192.
            if (8 + 8ull * count != length)
                return ::testing::AssertionFailure() << "register count " << count;
            for (std::uint32_t i = 0; i < count; ++i)
                dump.registers.push_back(Take<std::uint64_t>(bytes, at));
            break;
        }
        case 4:
            dump.stackStart = Take<std::uint64_t>(bytes, at);
            // Everything after the start address is stack bytes, so only the size is kept.
            dump.stackSize = end - at;
            break;
        case 5: {
            Module module;
            module.start = Take<std::uint64_t>(bytes, at);
            module.end = Take<std::uint64_t>(bytes, at);
            module.flags = Take<std::uint32_t>(bytes, at);
            // Skips 4 bytes after the flags before the path.
            at += 4;
            module.path = bytes.substr(at, end - at);
            dump.modules.push_back(module);
            break;
        }
        case 6:
            // A data record belongs to the module record before it, so one with no module yet is a
            // failure.
            if (dump.modules.empty())
                return ::testing::AssertionFailure() << "data before any module";
            ++dump.modules.back().dataRecords;
            break;
        case 0xFFFF:
            dump.ended = true;
            // The end record must be the last bytes of the file.
            if (end != bytes.size())
                return ::testing::AssertionFailure() << "bytes after the end record";
            return ::testing::AssertionSuccess();
        default:
            return ::testing::AssertionFailure() << "unknown record " << type;
        }
        // Jumps to the record's end whatever the case read, so unread payload bytes are skipped.
        at = end;
    }
    return ::testing::AssertionFailure() << "no end record";
}

std::string LocalStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Uses the same name format as the dump, so stamps and names compare as strings.
    localtime_r(&now, &local);
    return CrashDumpFileName(local);
}

struct ChildResult {
    int status = 0;
    pid_t pid = 0;
};

ChildResult RunChild(const std::string& exe, const char* mode, const std::string& cwd)
{
    ChildResult result;
    result.pid = fork();
    // The child changes folder and execs; if either fails it leaves with _exit(127) so none of the
    // parent's test state runs in it.
    if (result.pid == 0) {
        if (chdir(cwd.c_str()) == 0)
            execl(exe.c_str(), exe.c_str(), mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 5 ms and kills the child after 30 seconds, so a hung child cannot stall the
    // suite.
    while (waitpid(result.pid, &result.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(result.pid, SIGKILL);
            waitpid(result.pid, &result.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return result;
}

TEST(CrashDump, ChildLeavesAWellFormedDumpBesideItsExecutable)
{
    const struct {
        const char* mode;
        const char* exeName;
        int signal;
        // True only where the module named like the executable must keep its data segments.
        bool dataSegments;
    } cases[] = {
        {"null", "crash_child", SIGSEGV, false},
        {"abort", "crash_child", SIGABRT, false},
        {"thread", "crash_child", SIGSEGV, false},
        {"replace", "crash_child", SIGSEGV, false}, // a later filter cannot take over
        {"null", "NtDll.exe", SIGSEGV, true},       // the one module that keeps its data
        {"null", "导播 台/crash_child", SIGSEGV, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.exeName);
        TempDir dir;
        const std::string exe = dir.file(c.exeName);
        const std::string exeFolder = fs::path(exe).parent_path().string();
        // The executable's folder is made first because the name may include a subfolder.
        fs::create_directories(exeFolder);
        fs::copy_file(TV_CRASH_CHILD, exe);
        // The child runs from a separate work folder, so a dump found beside the executable proves
        // where it was written.
        const std::string workDir = dir.file("work");
        fs::create_directory(workDir);

        const std::string before = LocalStamp();
        const ChildResult child = RunChild(exe, c.mode, workDir);
        const std::string after = LocalStamp();
        ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status;
        EXPECT_EQ(WTERMSIG(child.status), c.signal);
        // The filter the replace mode installs must never have run.
        EXPECT_FALSE(tvtest::FileExists(workDir + "/intruder-ran"));

        std::vector<fs::path> dumps;
        for (const auto& entry : fs::directory_iterator(exeFolder))
            if (entry.path().extension() == ".dmp")
                dumps.push_back(entry.path());
        ASSERT_EQ(dumps.size(), 1u);
        const std::string name = dumps[0].filename().string();
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{14}\.dmp)"))) << name;
        // The 14-digit fixed-width names sort like times, so the dump's name must fall between the
        // stamps taken before and after the run.
        EXPECT_GE(name, before);
        EXPECT_LE(name, after);
        struct stat st { };
        ASSERT_EQ(stat(dumps[0].c_str(), &st), 0);
        // The dump must be readable and writable by its owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        Dump dump;
        ASSERT_TRUE(ParseDump(tvtest::ReadFile(dumps[0].string()), dump));
        EXPECT_EQ(dump.pid, static_cast<std::uint32_t>(child.pid));
        // The recorded path is the resolved one, so the comparison uses fs::canonical.
        EXPECT_EQ(dump.exePath, fs::canonical(exe).string());
        EXPECT_EQ(dump.signal, c.signal);
        if (c.signal == SIGSEGV) {
            EXPECT_EQ(dump.faultAddress, 0u);
        }
        ASSERT_FALSE(dump.registers.empty());
        ASSERT_GT(dump.stackSize, 128u);
#if defined(__x86_64__)
        // REG_RSP indexes the saved general registers, and the stack pointer must fall inside the
        // saved stack range.
        const std::uint64_t sp = dump.registers.at(REG_RSP);
        EXPECT_LE(dump.stackStart, sp);
        EXPECT_LT(sp, dump.stackStart + dump.stackSize);
#endif
        bool sawExe = false, sawLibc = false;
        for (const Module& module : dump.modules) {
            EXPECT_LT(module.start, module.end) << module.path;
            const bool isExe = module.path == dump.exePath;
            sawExe |= isExe;
            sawLibc |= module.path.find("libc.so") != std::string::npos;
            const bool keepsData = isExe && c.dataSegments;
            // 3 when the module keeps its data segments, 1 otherwise; only the executable named
            // NtDll.exe keeps them.
            EXPECT_EQ(module.flags, keepsData ? 3u : 1u) << module.path;
            EXPECT_EQ(module.dataRecords > 0, keepsData) << module.path;
        }
        EXPECT_TRUE(sawExe);
        EXPECT_TRUE(sawLibc);
    }
}

} // namespace

// The platform's writer asks the callback it is given, and only that one: without a routine
// every module keeps its data segments; a callback that leaves modules out leaves them out.
TEST(CrashDump, WriterFollowsTheCallbackItIsGiven)
{
    tvtest::TempDir dir;
    const MiniDumpProcess process{"/opt/app/Tembrovale", 3600};
    const auto write = [&](const MiniDumpCallbackInformation* callback) {
        const std::string path = dir.file("d.dmp");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_TRUE(MiniDumpWriteDump(fd, process, nullptr, callback));
        close(fd);
        Dump dump;
        EXPECT_TRUE(ParseDump(tvtest::ReadFile(path), dump));
        return dump;
    };

    // With no callback every module keeps its data segments and at least one data record is
    // written.
    const Dump full = write(nullptr);
    EXPECT_EQ(full.exePath, "/opt/app/Tembrovale");
    ASSERT_FALSE(full.modules.empty());
    int dataRecords = 0;
    for (const Module& module : full.modules) {
        EXPECT_TRUE(module.flags & ModuleWriteDataSeg) << module.path;
        dataRecords += module.dataRecords;
    }
    EXPECT_GT(dataRecords, 0);

    const MiniDumpCallbackInformation noModules{
        [](void*, const MiniDumpCallbackInput* input, MiniDumpCallbackOutput*) -> BOOL {
            // Answering FALSE to every include-module question leaves no module records in the
            // dump.
            return input->callbackType != IncludeModuleCallback;
        },
        nullptr};
    EXPECT_TRUE(write(&noModules).modules.empty());

    // The program's own callback leaves no module with data records.
    const MiniDumpCallbackInformation program{MiniDumpCallback, nullptr};
    for (const Module& module : write(&program).modules)
        EXPECT_EQ(module.dataRecords, 0) << module.path;
}
