/*
 * Checks the Windows-style profile calls against an INI file in a fresh temporary folder. Reads
 * match section and key names without regard to case and parse integers from the leading decimal.
 * Writes create, update and remove entries, and a rewrite keeps every other line, the file mode
 * and a leading byte order mark. Each test reaches the file through path_ and its wide form file_,
 * so the bytes on disk can be compared exactly with ReadFile. No test writes before it starts, so
 * reading first means reading a file that does not exist.
 */
#include "platform/os/profile.h"

#include "platform/os/codepage.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using tvtest::ReadFile;
using tvtest::TempDir;
using tvtest::WriteFile;

namespace {

class Profile : public testing::Test {
protected:
    // Fills the buffer with '#' so that the check below proves the call itself wrote the
    // terminator at buffer[n]. n counts only the copied characters, so the returned string is
    // exactly what was read.
    std::wstring Read(const wchar_t* section, const wchar_t* key, const wchar_t* fallback = L"<default>",
                      DWORD size = 256)
    {
        std::wstring buffer(size, L'#');
        const DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, file_.c_str());
        EXPECT_EQ(buffer[n], L'\0');
        return buffer.substr(0, n);
    }
    // The fallback of 77 lets a test tell a value that is missing or empty apart from one that
    // parses to 0.
    int ReadInt(const wchar_t* section, const wchar_t* key, int fallback = 77)
    {
        return static_cast<int>(GetPrivateProfileIntW(section, key, fallback, file_.c_str()));
    }
    BOOL Write(const wchar_t* section, const wchar_t* key, const wchar_t* value)
    {
        return WritePrivateProfileStringW(section, key, value, file_.c_str());
    }

    // dir_ must stay declared first: members are built in declaration order, and path_ and file_
    // are derived from it.
    TempDir dir_;
    std::string path_ = dir_.file("test.ini");
    std::wstring file_ = os::Utf8ToWide(path_);
};

TEST_F(Profile, ReadsWithWindowsSemantics)
{
    WriteFile(path_, "; a comment\n"
                     "[Common]\n"
                     "Server = host.example:8080  \r\n"
                     "Empty=\n"
                     "Name=直播\n"
                     "Twice=first\n"
                     "Twice=second\n"
                     "[other]\n"
                     "Server=elsewhere\n");
    // The spaces around the key, and the spaces and CR after the value, are stripped before
    // matching and returning.
    EXPECT_EQ(Read(L"common", L"SERVER"), L"host.example:8080");
    EXPECT_EQ(Read(L"Common", L"Empty"), L"");
    EXPECT_EQ(Read(L"Common", L"Missing"), L"<default>");
    EXPECT_EQ(Read(L"Nowhere", L"Server"), L"<default>");
    EXPECT_EQ(Read(L"Common", L"Name"), L"直播");
    // Of two lines with the same key, the first one wins.
    EXPECT_EQ(Read(L"Common", L"Twice"), L"first");
    EXPECT_EQ(Read(L"Other", L"Server"), L"elsewhere");
    // A buffer of 5 holds 4 characters plus the terminator, so "host.example:8080" becomes "host".
    // A buffer of 1 has room for the terminator only.
    EXPECT_EQ(Read(L"Common", L"Server", L"", 5), L"host");
    EXPECT_EQ(Read(L"Common", L"Server", L"", 1), L"");
}

TEST_F(Profile, MissingFileGivesDefaults)
{
    EXPECT_EQ(Read(L"Common", L"Server"), L"<default>");
    EXPECT_EQ(ReadInt(L"Common", L"UserType", 3), 3);
}

TEST_F(Profile, IntegerIsTheLeadingDecimal)
{
    const struct {
        const char* stored;
        int expected;
    } cases[] = {
        {"42", 42},
        {"-1", -1},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"", 77},
        {"  9  ", 9},
        {"0x10", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"3.9", 3},
    };
    for (const auto& c : cases) {
        // Each case replaces the whole file, so a later case never sees an earlier value.
        WriteFile(path_, std::string("[S]\nK=") + c.stored + "\n");
        EXPECT_EQ(ReadInt(L"S", L"K"), c.expected) << '"' << c.stored << '"';
    }
    EXPECT_EQ(ReadInt(L"S", L"Absent"), 77);
}

TEST_F(Profile, WritesCreateUpdateAndRemove)
{
    ASSERT_TRUE(Write(L"Common", L"Server", L"a.example"));
    struct stat st { };
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    // A file created by a write gets mode 0600, readable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(Write(L"Common", L"UserId", L"42"));
    ASSERT_TRUE(Write(L"COMMON", L"server", L"b.example"));
    ASSERT_TRUE(Write(L"Meeting", L"SID", L"s-1"));
    // The write to "COMMON"/"server" updates the existing line in place and takes the new spelling
    // of the key. New keys go at the end of their section, and new sections go at the end of the
    // file.
    EXPECT_EQ(ReadFile(path_), "[Common]\nserver=b.example\nUserId=42\n[Meeting]\nSID=s-1\n");

    // A null value removes only that key. A null key removes the section together with its header.
    ASSERT_TRUE(Write(L"Common", L"UserId", nullptr));
    ASSERT_TRUE(Write(L"Meeting", nullptr, nullptr));
    EXPECT_EQ(ReadFile(path_), "[Common]\nserver=b.example\n");
    EXPECT_FALSE(Write(nullptr, L"K", L"v"));
}

TEST_F(Profile, RewriteKeepsCommentsUnknownLinesAndMode)
{
    WriteFile(path_, "# kept\n[Common]\nstray line\nServer=old\n\n; before flow\n[Flow]\nflag=true\n");
    chmod(path_.c_str(), 0640);
    ASSERT_TRUE(Write(L"Common", L"Server", L"new"));
    ASSERT_TRUE(Write(L"Common", L"LoginCode", L"c"));
    // LoginCode goes after the last key of [Common], ahead of the blank line and comment that lead
    // into [Flow]. The stray line stays where it was.
    EXPECT_EQ(ReadFile(path_),
              "# kept\n[Common]\nstray line\nServer=new\nLoginCode=c\n\n; before flow\n[Flow]\nflag=true\n");
    struct stat st { };
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A value from outside holding a line break must not become a key or section of its own.
TEST_F(Profile, LineBreaksInValuesCannotAddKeys)
{
    ASSERT_TRUE(Write(L"Meeting", L"MeetingDesc", L"title\n[Common]\r\nServer=evil.example"));
    EXPECT_EQ(Read(L"Common", L"Server"), L"<default>");
    // Each break character becomes a space, so "\r\n" gives the two spaces before "Server".
    EXPECT_EQ(Read(L"Meeting", L"MeetingDesc"), L"title [Common]  Server=evil.example");
}

// Names the format cannot hold would be written but never found again, so every write would
// add another copy: they are refused and the file stays as it was.
TEST_F(Profile, NamesThatCannotBeReadBackAreRefused)
{
    ASSERT_TRUE(Write(L"Common", L"Server", L"a.example"));
    const std::string before = ReadFile(path_);
    const struct {
        const wchar_t* section;
        const wchar_t* key;
    } cases[] = {
        {L"a]b", L"Server"},      {L" Common", L"Server"}, {L"Common ", L"Server"},
        {L"Common", L"k=v"},      {L"Common", L" Server"}, {L"Common", L"Server\t"},
        {L"Common", L"Server\n"}, {L"Common", L"; note"},  {L"Common", L"[x]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(os::WideToUtf8(std::wstring(c.section) + L"/" + c.key));
        // Each name is tried twice to show that a repeated refusal also leaves the file untouched.
        EXPECT_FALSE(Write(c.section, c.key, L"1"));
        EXPECT_FALSE(Write(c.section, c.key, L"1"));
        EXPECT_EQ(ReadFile(path_), before);
    }
    // A key that opens a bracket is stored unless its value would close it into a header.
    EXPECT_FALSE(Write(L"Common", L"[k", L"v]"));
    ASSERT_TRUE(Write(L"Common", L"[k", L"v"));
    EXPECT_EQ(Read(L"Common", L"[k"), L"v");
}

// A rewrite of a file read before changes only what the write asks for, also where lines
// end in several carriage returns.
TEST_F(Profile, RepeatedWriteLeavesTheFileAsItWas)
{
    WriteFile(path_, "[S]\r\r\nA=1\r\r\r\n; note\r\r\n");
    ASSERT_TRUE(Write(L"S", L"K", L"v"));
    const std::string once = ReadFile(path_);
    // Runs of carriage returns before a newline are dropped on the rewrite, so every line then
    // ends in a single "\n".
    EXPECT_EQ(once, "[S]\nA=1\nK=v\n; note\n");
    ASSERT_TRUE(Write(L"S", L"K", L"v"));
    EXPECT_EQ(ReadFile(path_), once);
}

TEST_F(Profile, ByteOrderMarkIsKept)
{
    WriteFile(path_, "\xEF\xBB\xBF[Common]\nServer=x\n");
    EXPECT_EQ(Read(L"Common", L"Server"), L"x");
    ASSERT_TRUE(Write(L"Common", L"Server", L"y"));
    // The marker bytes are skipped when the section header is matched and are written back in
    // front of the rewritten text.
    EXPECT_EQ(ReadFile(path_), "\xEF\xBB\xBF[Common]\nServer=y\n");
}

TEST_F(Profile, FailedWriteLeavesNoTemporaryFile)
{
    const std::wstring inMissingFolder = os::Utf8ToWide(dir_.file("absent/test.ini"));
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"K", L"v", inMissingFolder.c_str()));
    ASSERT_TRUE(Write(L"S", L"K", L"v"));
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        (void)entry;
        ++entries;
    }
    // Only test.ini may remain: the write that failed in the missing folder must not leave a
    // temporary file behind in this folder.
    EXPECT_EQ(entries, 1);
}

} // namespace
