#include "core/log.h"

#include "platform/os/codepage.h"
#include "tests/fixtures/civil_time.h"
#include "tests/fixtures/strict_gbk.h"
#include "tests/fixtures/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <pty.h>
#include <regex>
#include <sstream>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using tvtest::ReadFile;
using tvtest::TempDir;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class Log : public testing::Test {
protected:
    // The log's name is narrow text of code page 936; every case here writes into a folder
    // named 导播 台, which the file system has in UTF-8.
    void SetUp() override
    {
        std::filesystem::create_directory(folder_);
        SetLogFile(Utf8ToGbk(path_).c_str());
        SetLogLevel(LOG_DEBUG);
        SetLogClockForTesting([] { return LogTimestamp{tvtest::CivilTime(2026, 12, 13, 10, 4, 7), 45}; });
    }
    void TearDown() override
    {
        SetLogFile("");
        SetLogLevel(LOG_DEBUG);
        SetLogClockForTesting(nullptr);
    }

    std::string Prefix(const std::string& file, int line) const
    {
        return "26-12-13 10:04:07:45:[" + file + "," + std::to_string(line) + "]:" + std::to_string(gettid()) + ":";
    }

    TempDir dir_;
    std::string folder_ = dir_.file("导播 台");
    std::string path_ = folder_ + "/Tembrovale.log"; // UTF-8
};

TEST_F(Log, ExactRecordToFileAndConsole)
{
    testing::internal::CaptureStdout();
    WriteLog("protocol\\business.cpp", 120, LOG_WARN, "join %s: %d", "8800", -3);
    const std::string percents = "100% done %n";
    const int line = __LINE__ + 1;
    WRITE_LOG(LOG_INFO, "%s", percents.c_str());
    WriteLogUtf8("f.cpp", 9, LOG_INFO, "直播");
    const std::string console = testing::internal::GetCapturedStdout();

    const std::string first = Prefix("protocol\\business.cpp", 120) + "WARN:join 8800: -3";
    const std::string second = Prefix("tests\\core\\log_test.cpp", line) + "INFO:100% done %n";
    const std::string third = Prefix("f.cpp", 9) + "INFO:\xD6\xB1\xB2\xA5"; // 直播 in GBK
    EXPECT_EQ(ReadFile(path_), first + "\n" + second + "\n" + third + "\n");
    // Not a terminal: the file's bytes, without colour escapes.
    EXPECT_EQ(console, first + "\r\n" + second + "\r\n" + third + "\r\n");
}

// On a terminal the level colours the record, the colour is reset before the line ends, and the
// GBK record is shown as UTF-8 text.
TEST_F(Log, ATerminalShowsColouredText)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    WriteLog("f.cpp", 1, LOG_INFO, "plain");
    WriteLog("f.cpp", 2, LOG_WARN, "green");
    WriteLog("f.cpp", 3, LOG_ERROR, "red");
    WriteLogUtf8("f.cpp", 4, LOG_INFO, "直播码登录 %s", "导播 台");
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(slave);

    const std::string expected = Prefix("f.cpp", 1) + "INFO:plain\r\n" + "\033[1;32m" + Prefix("f.cpp", 2) +
                                 "WARN:green\033[0m\r\n" + "\033[1;31m" + Prefix("f.cpp", 3) + "ERROR:red\033[0m\r\n" +
                                 Prefix("f.cpp", 4) + "INFO:直播码登录 导播 台\r\n";
    std::string console;
    char buffer[512];
    ssize_t n;
    while (console.size() < expected.size() && (n = read(master, buffer, sizeof buffer)) > 0)
        console.append(buffer, static_cast<std::size_t>(n));
    close(master);
    EXPECT_EQ(console, expected);
}

TEST_F(Log, LevelNamesAndMinimum)
{
    const std::pair<int, const char*> names[] = {
        {LOG_TRACE, "TRACE"}, {LOG_DEBUG, "DEBUG"}, {LOG_INFO, "INFO"},   {LOG_PROMPT, "PROMPT"},
        {LOG_WARN, "WARN"},   {LOG_ERROR, "ERROR"}, {LOG_FATAL, "FATAL"}, {8, ""},
    };
    SetLogLevel(LOG_TRACE);
    for (const auto& [level, name] : names) {
        WriteLog("f.cpp", 1, level, "m");
        EXPECT_EQ(Lines(ReadFile(path_)).back(), Prefix("f.cpp", 1) + name + ":m") << level;
    }

    const std::pair<const char*, int> minimums[] = {
        {"DEBUG", 2}, {"info", 3}, {"Warn", 5}, {"eRRoR", 6}, {"TRACE", 2}, {"FATAL", 2}, {"WARNING", 2}, {"", 2},
    };
    for (const auto& [name, level] : minimums)
        EXPECT_EQ(LogLevelFromName(name), level) << name;

    SetLogLevel(LogLevelFromName("warn"));
    const std::size_t before = Lines(ReadFile(path_)).size();
    EXPECT_EQ(WriteLog("f.cpp", 2, LOG_INFO, "dropped"), 0);
    WriteLog("f.cpp", 3, LOG_WARN, "kept");
    const auto lines = Lines(ReadFile(path_));
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), Prefix("f.cpp", 3) + "WARN:kept");
}

TEST_F(Log, LongMessagesAndRecordsAreCut)
{
    const std::string message(5000, 'm');
    WriteLog("f.cpp", 1, LOG_INFO, "%s", message.c_str());
    EXPECT_EQ(ReadFile(path_), Prefix("f.cpp", 1) + "INFO:" + message.substr(0, 3966) + "\n");

    SetLogFile(dir_.file("second.log").c_str());
    const std::string file(300, 'f');
    WriteLog(file.c_str(), 1, LOG_INFO, "%s", message.c_str());
    const std::string record = ReadFile(dir_.file("second.log"));
    ASSERT_EQ(record.size(), 4095u + 1);
    EXPECT_EQ(record, (Prefix(file, 1) + "INFO:" + message).substr(0, 4095) + "\n");
}

// Text of our sources goes in as UTF-8 and is written as GBK; GBK text handed to the narrow
// entry is written as it is; a character GBK lacks becomes '?'.
TEST_F(Log, EveryRecordIsGbk)
{
    const std::string gbk = "\xD6\xB1\xB2\xA5"; // 直播
    const int line = __LINE__ + 1;
    WRITE_LOG_UTF8(LOG_INFO, "直播%s:%d", "码\U0001F600", 7);
    WRITE_LOG(LOG_WARN, "%s", gbk.c_str());
    WriteLogUtf8("f.cpp", 3, LOG_ERROR, "%s", gbk.c_str()); // GBK is no UTF-8: replaced, never copied

    const std::string text = ReadFile(path_);
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], Prefix("tests\\core\\log_test.cpp", line) + "INFO:" + gbk + "\xC2\xEB?:7");
    EXPECT_EQ(lines[1], Prefix("tests\\core\\log_test.cpp", line + 1) + "WARN:" + gbk);
    const std::string replaced = Prefix("f.cpp", 3) + "ERROR:";
    EXPECT_EQ(lines[2].substr(0, replaced.size()), replaced);
    EXPECT_EQ(lines[2].find_first_not_of('?', replaced.size()), std::string::npos) << lines[2];
    const tvtest::GbkReading reading = tvtest::ReadStrictGbk(text);
    EXPECT_TRUE(reading.ok) << reading.BadLine(text);
}

// Outside text cannot forge a record: a line break (or any control character) in an argument
// is written as \xNN, in both entries, and the record stays one line.
TEST_F(Log, ControlCharactersInTextAreEscaped)
{
    const std::string path = "update/a.txt\n26-12-13 10:04:07:45:[x,1]:1:ERROR:forged\r\x1b[2J\x7f";
    const std::string escaped = "update/a.txt\\x0A26-12-13 10:04:07:45:[x,1]:1:ERROR:forged\\x0D\\x1B[2J\\x7F";
    WriteLogUtf8("f.cpp", 1, LOG_WARN, "update recovery: left %s", path.c_str());
    WriteLog("f.cpp", 2, LOG_WARN, "%s\t\xD6\xB1", path.c_str());
    EXPECT_EQ(ReadFile(path_), Prefix("f.cpp", 1) + "WARN:update recovery: left " + escaped + "\n" +
                                   Prefix("f.cpp", 2) + "WARN:" + escaped + "\\x09\xD6\xB1\n");
}

// Cutting a message or a record never leaves the first byte of a two-byte character behind.
TEST_F(Log, CutsKeepWholeCharacters)
{
    const std::string m(3965, 'm');
    const std::string gbk = "\xD6\xB1"; // 直
    WriteLogUtf8("f.cpp", 1, LOG_INFO, "%s直", m.c_str());
    WriteLog("f.cpp", 2, LOG_INFO, "%s%s", m.c_str(), gbk.c_str());
    WriteLogUtf8("f.cpp", 3, LOG_INFO, "%s直直", m.substr(1).c_str());
    auto lines = Lines(ReadFile(path_));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], Prefix("f.cpp", 1) + "INFO:" + m);
    EXPECT_EQ(lines[1], Prefix("f.cpp", 2) + "INFO:" + m);
    EXPECT_EQ(lines[2], Prefix("f.cpp", 3) + "INFO:" + m.substr(1) + gbk);

    // A long file name: the record's limit of 4095 bytes falls on the second byte of a character.
    SetLogFile(dir_.file("second.log").c_str());
    const std::string file(3900, 'f');
    const std::string fileHead = Prefix(file, 4) + "INFO:";
    const std::string fill(4095 - fileHead.size() - 1, 'x'); // the character would end at byte 4096
    WriteLogUtf8(file.c_str(), 4, LOG_INFO, "%s直", fill.c_str());
    EXPECT_EQ(ReadFile(dir_.file("second.log")), fileHead + fill + "\n");
}

TEST_F(Log, RollsPastTenMebibytes)
{
    namespace fs = std::filesystem;
    const std::uintmax_t threshold = 10 * 1024 * 1024;
    {
        std::ofstream(path_) << "old\n";
    }
    fs::resize_file(path_, threshold - 10);
    for (int i = 1; i <= 9; ++i)
        tvtest::WriteFile(path_ + "." + std::to_string(i), "copy " + std::to_string(i));

    WriteLog("f.cpp", 1, LOG_INFO, "crosses the line");
    // The record that crosses the threshold stays in the former file, now ".1".
    EXPECT_GT(fs::file_size(path_ + ".1"), threshold);
    const std::string rolled = ReadFile(path_ + ".1");
    EXPECT_EQ(rolled.substr(rolled.size() - 17), "crosses the line\n");
    for (int i = 2; i <= 9; ++i)
        EXPECT_EQ(ReadFile(path_ + "." + std::to_string(i)), "copy " + std::to_string(i - 1)) << i;
    EXPECT_FALSE(tvtest::FileExists(path_ + ".10"));
    EXPECT_EQ(fs::file_size(path_), 0u);

    WriteLog("f.cpp", 2, LOG_INFO, "fresh");
    EXPECT_EQ(ReadFile(path_), Prefix("f.cpp", 2) + "INFO:fresh\n");
}

TEST_F(Log, NoFileWithoutAFileName)
{
    SetLogFile("");
    tvtest::ScopedCurrentDir cwd(folder_);
    testing::internal::CaptureStdout();
    WriteLog("f.cpp", 1, LOG_ERROR, "console only");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), Prefix("f.cpp", 1) + "ERROR:console only\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// A name that is not text of the code page would, read with a '?', name another file: there is
// no file, and the console says why.
TEST_F(Log, NoFileForANameThatIsNotTextOfTheCodePage)
{
    testing::internal::CaptureStdout();
    SetLogFile((Utf8ToGbk(folder_) + "/log\xFF.log").c_str());
    WriteLog("f.cpp", 1, LOG_INFO, "console only");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("ERROR:log file refused: its name is not text of code page 936"), std::string::npos);
    EXPECT_NE(console.find("INFO:console only"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(Log, ThreadsWriteWholeLines)
{
    SetLogClockForTesting(nullptr);
    constexpr int kThreads = 8;
    constexpr int kRecords = 300;
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i)
                WriteLog("worker.cpp", t, LOG_INFO, "thread %d record %d %s", t, i, std::string(100, 'x').c_str());
        });
    for (auto& thread : threads)
        thread.join();
    testing::internal::GetCapturedStdout();

    const std::regex record(
        R"(\d\d-\d\d-\d\d \d\d:\d\d:\d\d:\d{1,3}:\[worker\.cpp,(\d)\]:\d+:INFO:thread (\d) record (\d+) x{100})");
    std::map<int, int> next;
    for (const std::string& line : Lines(ReadFile(path_))) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, record)) << line;
        const int thread = std::stoi(m[2]);
        EXPECT_EQ(std::stoi(m[1]), thread);
        EXPECT_EQ(std::stoi(m[3]), next[thread]++) << "records of one thread keep their order";
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kRecords);
}

TEST(LogClock, WallClockIsLocalTime)
{
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    setenv("TZ", "UTC-8", 1); // eight hours east of UTC
    tzset();
    const long long utc = static_cast<long long>(std::time(nullptr));
    const long long millis = GetCurrentTimeMillis();
    const double seconds = GetTimeOfDay();
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_NEAR(static_cast<double>(millis / 1000 - utc), 8 * 3600, 1);
    EXPECT_NEAR(seconds - static_cast<double>(utc), 8 * 3600, 1.5);
}

// The folder as narrow text of the code page (the file system's name is UTF-8).
TEST(LogExeDirectory, IsTheExecutablesFolder)
{
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(GetExeDirectory(), Utf8ToGbk(exe.substr(0, exe.rfind('/'))));
}

} // namespace
