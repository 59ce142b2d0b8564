// ini-set, which scripts/run uses to point [Common] Server at the service stand-in, run as the
// script runs it, over settings files as a director or an editor may have left them. What counts
// is what the program then reads, through its own profile reader.
#include "platform/os/process.h"
#include "platform/os/profile.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

constexpr char kServer[] = "127.0.0.1:4321";

// Runs ini-set with the arguments; its exit code, or -1 when it did not run to an end.
int RunIniSet(const std::vector<std::string>& arguments)
{
    const int pid = os::StartProgram(INI_SET_PATH, arguments);
    int status = 0;
    if (pid == 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// How many lines of the text head a section of that name, whatever their case and blanks.
int SectionsNamed(const std::string& text, const std::string& name)
{
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; }),
                   line.end());
        count += lower(line) == "[" + lower(name) + "]" ? 1 : 0;
    }
    return count;
}

std::wstring Read(const std::string& file, const wchar_t* section, const wchar_t* key)
{
    return os::ReadProfileValue(file, section, key).value_or(L"<absent>");
}

TEST(IniSetTest, TheRunsServerIsWhatTheProgramReadsInTheOneCommonSection)
{
    struct Case {
        const char* name;
        std::string before;
    } cases[] = {
        {"windows line ends", "[Common]\r\nServer=127.0.0.1:1111\r\nLogLevel=INFO\r\n\r\n[Meeting]\r\nId=77\r\n"},
        {"a header in lower case", "[common]\nServer=127.0.0.1:1111\nLogLevel=INFO\n[Meeting]\nId=77\n"},
        {"blanks around the key", "[Common]\n  Server = 127.0.0.1:1111\nLogLevel = INFO\n[Meeting]\nId=77\n"},
        {"a key in another case", " [ COMMON ] \nSERVER=127.0.0.1:1111\nLogLevel=INFO\n[Meeting]\nId=77\n"},
        {"no Server yet", "[Meeting]\nId=77\n[Common]\nLogLevel=INFO\n"},
        {"no Common yet", "[Meeting]\nId=77\nServer=not-this-one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tvtest::TempDir dir;
        const std::string ini = dir.file("Tembrovale.ini");
        tvtest::WriteFile(ini, c.before);
        ASSERT_EQ(RunIniSet({ini, "Common", "Server", kServer}), 0);
        const std::string after = tvtest::ReadFile(ini);
        EXPECT_EQ(Read(ini, L"Common", L"Server"), L"127.0.0.1:4321") << after;
        EXPECT_EQ(SectionsNamed(after, "Common"), 1) << after;
        EXPECT_EQ(Read(ini, L"Meeting", L"Id"), L"77") << "the rest of the file stays";
        if (c.before.find("LogLevel") != std::string::npos) {
            EXPECT_EQ(Read(ini, L"Common", L"LogLevel"), L"INFO");
        }
        EXPECT_EQ(after.find('\r'), std::string::npos) << "line ends are made plain";
        EXPECT_EQ(after.find("1111"), std::string::npos) << "no stale Server is left: " << after;
    }
}

// The file holds the live code: it keeps the mode it has, and a new one is its owner's alone.
TEST(IniSetTest, AnExistingFileKeepsItsModeAndANewOneIsPrivate)
{
    tvtest::TempDir dir;
    const std::string existing = dir.file("existing.ini");
    tvtest::WriteFile(existing, "[Common]\nServer=x\n");
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    const std::string fresh = dir.file("fresh.ini");
    ASSERT_EQ(RunIniSet({existing, "Common", "Server", kServer}), 0);
    ASSERT_EQ(RunIniSet({fresh, "Common", "Server", kServer}), 0);
    struct stat info { };
    ASSERT_EQ(::stat(existing.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Read(fresh, L"Common", L"Server"), L"127.0.0.1:4321");
}

TEST(IniSetTest, WhatCannotBeWrittenIsRefusedAndLeavesTheFileAlone)
{
    tvtest::TempDir dir;
    const std::string ini = dir.file("Tembrovale.ini");
    const std::string before = "[Common]\nServer=127.0.0.1:1111\n";
    tvtest::WriteFile(ini, before);
    EXPECT_EQ(RunIniSet({ini, "Common", "Server"}), 2);
    EXPECT_EQ(RunIniSet({ini, "Common", "Ser=ver", kServer}), 1) << "a key this format cannot find again";
    EXPECT_EQ(RunIniSet({dir.file("no-such-folder/Tembrovale.ini"), "Common", "Server", kServer}), 1);
    EXPECT_EQ(tvtest::ReadFile(ini), before);
}

} // namespace
