/*
 * Tests the helper functions one by one. OsNameForVersion is checked against a table of version
 * pairs, and GetOsName's answer and printed lines are checked too. DeleteFolderFiles must remove
 * every file and link in a tree but keep its folders, and must not touch what the links point to.
 * ListFolderFiles must match wildcards without regard to case and return full paths sorted the
 * same way. EnableDebugPrivilege must report failure.
 */
#include "core/helpers.h"

#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using tvtest::FileExists;
using tvtest::TempDir;
using tvtest::WriteFile;

namespace {

TEST(OsName, ByReportedVersion)
{
    const struct {
        unsigned major, minor;
        const char* name;
    } cases[] = {
        {5, 1, "Windows 7"}, {5, 2, "windows vista"}, {6, 0, "Windows 7"},   {6, 1, "windows 7"},  {6, 2, "windows 10"},
        {6, 3, "Windows 7"}, {10, 0, "windows 10"},   {10, 7, "windows 10"}, {11, 0, "Windows 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsNameForVersion(c.major, c.minor), c.name) << c.major << "." << c.minor;

    // GetOsName also prints the chosen name and the version 6.2, which is why stdout is captured.
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetOsName(), "windows 10");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "os name: windows 10\nos version: 6.2\n");
}

TEST(DeleteFolderFiles, KeepsFoldersAndNeverFollowsLinks)
{
    TempDir dir;
    const std::string root = dir.file("tempimage");
    const std::string outside = dir.file("outside");
    fs::create_directories(root + "/sub/deeper");
    fs::create_directories(outside + "/folder");
    WriteFile(outside + "/file.txt", "keep");
    WriteFile(outside + "/folder/inner.txt", "keep");
    WriteFile(root + "/readonly.bmp", "x");
    // A read-only file must still be deleted.
    chmod((root + "/readonly.bmp").c_str(), 0444);
    WriteFile(root + "/直播.png", "x");
    WriteFile(root + "/sub/a.png", "x");
    WriteFile(root + "/sub/deeper/b.png", "x");
    // Three kinds of link: to a folder, to a file and to nothing; each link goes but its target
    // stays.
    fs::create_directory_symlink(outside + "/folder", root + "/sub/link-to-folder");
    fs::create_symlink(outside + "/file.txt", root + "/link-to-file");
    fs::create_symlink(dir.file("nowhere"), root + "/dangling");

    DeleteFolderFiles(os::Utf8ToWide(root));

    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        left.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    std::sort(left.begin(), left.end());
    // Only the two real subfolders are left, so every file and every link inside the tree was
    // removed.
    EXPECT_EQ(left, (std::vector<std::string>{"sub/", "sub/deeper/"}));
    EXPECT_EQ(tvtest::ReadFile(outside + "/file.txt"), "keep");
    EXPECT_EQ(tvtest::ReadFile(outside + "/folder/inner.txt"), "keep");

    // An empty path and a missing folder must return without throwing.
    DeleteFolderFiles(L"");
    DeleteFolderFiles(L"/nonexistent/tvtest-folder");
}

TEST(ListFolderFiles, MatchesWildcardWithoutCaseSorted)
{
    TempDir dir;
    const std::string root = dir.file("crash");
    // A folder named like a match must not be listed.
    fs::create_directories(root + "/folder.zip");
    for (const char* name : {"b.zip", "A.ZIP", "c.Zip", "d.zip.txt", "zip", "e.zi", "日志.zip"})
        WriteFile(root + "/" + name, "x");
    fs::create_symlink(root + "/b.zip", root + "/link.zip");
    const std::wstring folder = os::Utf8ToWide(root);
    const auto paths = [&](std::initializer_list<const wchar_t*> names) {
        std::vector<std::wstring> out;
        for (const wchar_t* name : names)
            out.push_back(folder + L"/" + name);
        return out;
    };

    // The link to a file is listed, and the order ignores case, so A.ZIP comes before b.zip.
    EXPECT_EQ(ListFolderFiles(folder, L"*.zip"), paths({L"A.ZIP", L"b.zip", L"c.Zip", L"link.zip", L"日志.zip"}));
    // A trailing slash on the folder gives the same paths without a doubled separator, and ?
    // matches exactly one character.
    EXPECT_EQ(ListFolderFiles(folder + L"/", L"?.ZIP"), paths({L"A.ZIP", L"b.zip", L"c.Zip"}));
    EXPECT_EQ(ListFolderFiles(folder, L"*zip*"),
              paths({L"A.ZIP", L"b.zip", L"c.Zip", L"d.zip.txt", L"link.zip", L"zip", L"日志.zip"}));
    // e.zi has one character too few for e.zi?, so nothing matches.
    EXPECT_EQ(ListFolderFiles(folder, L"e.zi?"), paths({}));
    EXPECT_TRUE(ListFolderFiles(L"", L"*.zip").empty());
    EXPECT_TRUE(ListFolderFiles(folder + L"/absent", L"*").empty());
}

TEST(EnableDebugPrivilege, GrantsNothing) { EXPECT_FALSE(EnableDebugPrivilege()); }

} // namespace
