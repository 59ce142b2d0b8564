// Unpacking and installing an update: backups, exclusions, staging of archives and the
// entries that are refused.
#include "replacer/update_files.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/replacer/file_tree.h"
#include "tests/replacer/zip_maker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using tvtest::FileTree;
using tvtest::ReadTree;
using tvtest::WriteTree;

namespace {

// One copyDirectory scenario: the source, installation and backup trees before the call, the
// expected return value, and the installation and backup trees after it. `what` is only a label.
struct CopyCase {
    const char* what;
    FileTree source;
    FileTree installed;
    FileTree backupBefore;
    bool expected;
    FileTree installedAfter;
    FileTree backupAfter;
};

// GoogleTest finds this overload by argument lookup when it prints a parameter, so a failing case
// shows its label instead of a dump of every tree.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.what; }

class CopyDirectoryTest : public testing::TestWithParam<CopyCase> { };

TEST_P(CopyDirectoryTest, InstallsWithBackups)
{
    const CopyCase& c = GetParam();
    tvtest::TempDir tmp;
    const QString root = QString::fromStdString(tmp.path());
    WriteTree(root + "/src", c.source);
    WriteTree(root + "/dst", c.installed);
    WriteTree(root + "/bak", c.backupBefore);

    // Every case passes the same exclusions and the same final flag, so only the trees differ. The
    // cases show that the names are matched at any depth and by exact case: "Cfg.ini" is still
    // copied.
    EXPECT_EQ(copyDirectory(root + "/src", root + "/dst", root + "/bak", {"cfg.ini", "update.json"}, true), c.expected);
    // Whole trees are compared, so any extra or missing file in the installation or the backup
    // fails the case, not only the files the update names.
    EXPECT_EQ(ReadTree(root + "/dst"), c.installedAfter);
    EXPECT_EQ(ReadTree(root + "/bak"), c.backupAfter);
}

// Worked example from the last case: a.txt is replaced first and its old content backed up, then
// z.txt fails because the installation has a folder of that name. The call returns false, but
// a.txt stays new, so copyDirectory does not undo the files it already copied.
INSTANTIATE_TEST_SUITE_P(Cases, CopyDirectoryTest,
                         testing::Values(CopyCase{"new file", {{"a.txt", "new"}}, {}, {}, true, {{"a.txt", "new"}}, {}},
                                         CopyCase{"replaced file is backed up",
                                                  {{"a.txt", "new"}},
                                                  {{"a.txt", "old"}, {"keep.txt", "k"}},
                                                  {},
                                                  true,
                                                  {{"a.txt", "new"}, {"keep.txt", "k"}},
                                                  {{"a.txt", "old"}}},
                                         CopyCase{"an existing backup is never overwritten",
                                                  {{"a.txt", "new"}},
                                                  {{"a.txt", "old"}},
                                                  {{"a.txt", "first"}},
                                                  true,
                                                  {{"a.txt", "new"}},
                                                  {{"a.txt", "first"}}},
                                         CopyCase{"cfg.ini and update.json are skipped at any depth",
                                                  {{"cfg.ini", "x"},
                                                   {"update.json", "u"},
                                                   {"sub/update.json", "y"},
                                                   {"sub/deep/cfg.ini", "z"},
                                                   {"sub/b.txt", "b"},
                                                   {"Cfg.ini", "c"}},
                                                  {{"cfg.ini", "mine"}},
                                                  {},
                                                  true,
                                                  {{"cfg.ini", "mine"}, {"sub/b.txt", "b"}, {"Cfg.ini", "c"}},
                                                  {}},
                                         CopyCase{"nested folders keep their place in the backup",
                                                  {{"a/b/c.txt", "new"}, {"a/d.txt", "d"}},
                                                  {{"a/b/c.txt", "old"}},
                                                  {},
                                                  true,
                                                  {{"a/b/c.txt", "new"}, {"a/d.txt", "d"}},
                                                  {{"a/b/c.txt", "old"}}},
                                         CopyCase{"a file that cannot be replaced fails and keeps what is installed",
                                                  {{"a.txt", "new"}, {"z.txt", "new"}},
                                                  {{"a.txt", "old"}, {"z.txt/keep", "k"}},
                                                  {},
                                                  false,
                                                  {{"a.txt", "new"}, {"z.txt/keep", "k"}},
                                                  {{"a.txt", "old"}}}),
                         [](const testing::TestParamInfo<CopyCase>& info) {
                             // Names are built from the index because the labels contain spaces
                             // and punctuation, which GoogleTest does not accept in test names.
                             return "Case" + std::to_string(info.index);
                         });

// A plain file stands where the backup folder must be created, so no backup can be written.
// copyDirectory then returns false and leaves the old a.txt in place rather than replacing a file
// it could not back up.
TEST(CopyDirectory, WithoutBackupTheInstalledFileStays)
{
    tvtest::TempDir tmp;
    const QString root = QString::fromStdString(tmp.path());
    WriteTree(root + "/src", {{"a.txt", "new"}});
    WriteTree(root + "/dst", {{"a.txt", "old"}});
    WriteTree(root, {{"bak", "a file where the backup folder belongs"}});

    EXPECT_FALSE(copyDirectory(root + "/src", root + "/dst", root + "/bak", {}, true));
    EXPECT_EQ(ReadTree(root + "/dst"), (FileTree{{"a.txt", "old"}}));
}

TEST(CopyDirectory, KeepsTheSourcePermissions)
{
    tvtest::TempDir tmp;
    const QString root = QString::fromStdString(tmp.path());
    WriteTree(root + "/src", {{"tool", "#!/bin/sh\n"}});
    QFile::setPermissions(root + "/src/tool", QFile::permissions(root + "/src/tool") | QFile::ExeOwner);

    // The destination folder does not exist beforehand, so this also relies on copyDirectory
    // creating it.
    ASSERT_TRUE(copyDirectory(root + "/src", root + "/dst", root + "/bak", {}, true));
    EXPECT_TRUE(QFileInfo(root + "/dst/tool").isExecutable());
}

// --- installUpdate: archives are staged and installed with backups -------------------------

class InstallUpdateTest : public testing::Test {
protected:
    // The update and backup folders sit inside the installation; installed() and modes() leave
    // them out so that only the installation itself is compared. The host is made executable so
    // that a permission check would notice if a replacement lost its exec bit.
    void SetUp() override
    {
        root = QString::fromStdString(tmp.path());
        to = root + "/inst";
        from = to + "/update";
        backup = to + "/backup";
        host = to + "/Tembrovale";
        WriteTree(to, {{"Tembrovale", "program"}, {"x.txt", "old x"}});
        QFile::setPermissions(host, QFile::permissions(host) | QFile::ExeOwner | QFile::ExeUser);
        QDir().mkpath(from);
    }

    // Only InstallOutcome::Installed counts as success; NotInstalled or any other outcome gives
    // false.
    bool install() { return installUpdate(from, to, backup) == InstallOutcome::Installed; }
    static bool isInstallation(const QString& path)
    {
        // Paths are relative to the installation. A folder name is passed with a trailing '/' so
        // that the folders "update" and "backup" themselves are excluded as well as everything
        // under them.
        return !path.startsWith("update/") && !path.startsWith("backup/");
    }
    FileTree installed() const
    {
        FileTree tree = ReadTree(to);
        // erase returns the following iterator, so the loop moves on whether or not the current
        // entry is dropped.
        for (auto it = tree.begin(); it != tree.end();)
            it = isInstallation(it->first) ? std::next(it) : tree.erase(it);
        return tree;
    }
    // Every file and folder of the installation with its permissions.
    std::map<QString, QFile::Permissions> modes() const
    {
        std::map<QString, QFile::Permissions> all;
        // Hidden entries and folders are included, so a leftover dot folder or an added empty
        // folder changes the map even when no file differs.
        QDirIterator it(to, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(to).relativeFilePath(path);
            // The '/' that is added does not affect files: "x.txt/" does not begin with "update/"
            // or "backup/".
            if (isInstallation(relative + '/'))
                all[relative] = QFileInfo(path).permissions();
        }
        return all;
    }

    tvtest::TempDir tmp;
    QString root, to, from, backup, host;
};

TEST_F(InstallUpdateTest, ArchivesAreInstalledWithBackupsAndDeleted)
{
    // Worked case: a.zip and c.zip.part are unpacked, while B.ZIP (upper-case suffix) is copied as
    // it is. The update's own cfg.ini is skipped, so the installed "mine" stays. Only x.txt
    // replaces a file, so it alone is backed up.
    tvtest::MakeZip(from + "/a.zip", {{"x.txt", "new x"}, {"sub/y.txt", "y"}, {"z.txt", "z"}});
    tvtest::MakeZip(from + "/c.zip.part", {{"c.txt", "c"}});
    tvtest::MakeZip(from + "/B.ZIP", {{"q.txt", "q"}});
    WriteTree(from, {{"b.txt", "b"}, {"cfg.ini", "theirs"}});
    WriteTree(to, {{"cfg.ini", "mine"}});

    ASSERT_TRUE(install());
    FileTree after = installed();
    // The copied archive is binary, so it is taken out of the tree and only its "PK" signature is
    // checked.
    const QByteArray upperZip = after["B.ZIP"];
    after.erase("B.ZIP");
    EXPECT_EQ(after, (FileTree{{"Tembrovale", "program"},
                               {"x.txt", "new x"},
                               {"sub/y.txt", "y"},
                               {"z.txt", "z"},
                               {"c.txt", "c"},
                               {"b.txt", "b"},
                               {"cfg.ini", "mine"}}));
    EXPECT_TRUE(upperZip.startsWith("PK")); // copied as a file, not unpacked
    EXPECT_EQ(ReadTree(backup), (FileTree{{"x.txt", "old x"}}));
    // After a successful install the whole update folder is gone, archives included.
    EXPECT_FALSE(QFileInfo::exists(from));
}

TEST_F(InstallUpdateTest, NamesInGbkAndUtf8AreDecoded)
{
    // The same decoded names must result whether the archive stores them as GBK or as UTF-8.
    tvtest::MakeZip(from + "/gbk.zip", {{QString::fromUtf8("说明.txt"), "gbk"}}, tvtest::ZipNames::Gbk);
    tvtest::MakeZip(from + "/utf8.zip", {{QString::fromUtf8("目录/文件.txt"), "utf8"}});

    ASSERT_TRUE(install());
    EXPECT_EQ(installed()[QString::fromUtf8("说明.txt")], "gbk");
    EXPECT_EQ(installed()[QString::fromUtf8("目录/文件.txt")], "utf8");
}

TEST_F(InstallUpdateTest, ExecutablesStayExecutable)
{
    WriteTree(to, {{"bin/tool", "old tool"}, {"plain.txt", "old"}});
    QFile::setPermissions(to + "/bin/tool", QFile::permissions(to + "/bin/tool") | QFile::ExeOwner);
    // An entry with no Unix mode replaces the executable host. The expectation below is that it
    // stays executable, as does bin/tool, which replaces an executable from a loose file written
    // without exec bits.
    tvtest::ZipEntry noMode{"Tembrovale", "new program"};
    noMode.mode = 0; // made on Windows
    tvtest::ZipEntry unixTool{"bin/new-tool", "new tool"};
    unixTool.mode = 0750;
    tvtest::MakeZip(from + "/a.zip", {noMode, unixTool, {"plain.txt", "new"}});
    WriteTree(from, {{"bin/tool", "new tool"}}); // written 0644, as a download is

    ASSERT_TRUE(install());
    EXPECT_EQ(installed()["Tembrovale"], "new program");
    for (const char* executable : {"Tembrovale", "bin/tool", "bin/new-tool"})
        EXPECT_TRUE(QFileInfo(to + '/' + executable).isExecutable()) << executable;
    // The Qt mask 0x0777 keeps the user, group and other digits, so 0x0750 means rwx for the user,
    // r-x for the group and nothing for others, matching the archive's 0750.
    EXPECT_EQ(QFile::permissions(to + "/bin/new-tool") & 0x0777, QFile::Permissions(0x0750));
    EXPECT_FALSE(QFileInfo(to + "/plain.txt").isExecutable());
}

TEST_F(InstallUpdateTest, AFailureInTheMiddleLeavesTheInstallationAsItWas)
{
    // The loose z_conflict file in the update meets a folder of that name in the installation, so
    // installing it fails after earlier files may already have been placed. x.txt is given a mode
    // without group or other bits, so a restore that rewrote it with another mode would show up in
    // modes().
    WriteTree(to, {{"lib/core.so", "old core"}, {"z_conflict/inner", "i"}});
    QFile::setPermissions(to + "/lib/core.so", QFile::permissions(to + "/lib/core.so") | QFile::ExeOwner);
    QFile::setPermissions(to + "/x.txt", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    tvtest::MakeZip(from + "/a.zip", {{"x.txt", "new x"}, {"lib/core.so", "new core"}, {"zipdir/n.txt", "n"}});
    WriteTree(from, {{"b.txt", "b"},
                     {"newdir/deep/d.txt", "d"},
                     {"Tembrovale", "new program"},
                     {"lib/core.so", "newer core"},
                     {"z_conflict", "a file where the installation has a folder"}});
    const FileTree before = installed();
    const auto modesBefore = modes();
    // The update tree is recorded so that the check after the install can show that archives were
    // neither deleted nor unpacked into it.
    const FileTree update = ReadTree(from);

    EXPECT_FALSE(install());
    EXPECT_EQ(installed(), before);
    EXPECT_EQ(modes(), modesBefore); // no file or folder added, every mode as it was
    EXPECT_EQ(ReadTree(from), update) << "the update stays for another attempt, and only it";
}

// Recovery restores only regular files, so the install replaces nothing else: a link or a FIFO
// where the update has a file makes it install nothing.
TEST_F(InstallUpdateTest, ALinkOrASpecialFileInTheInstallationIsNotReplaced)
{
    WriteTree(root + "/elsewhere", {{"target.txt", "t"}});
    ASSERT_TRUE(QFile::link(root + "/elsewhere/target.txt", to + "/link.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(to + "/pipe").constData(), 0600), 0);
    // A failed install keeps the update, so the folder is cleared by hand before the next name is
    // tried.
    for (const char* name : {"link.txt", "pipe"}) {
        SCOPED_TRACE(name);
        WriteTree(from, {{name, "new"}, {"b.txt", "b"}});
        EXPECT_EQ(installUpdate(from, to, backup), InstallOutcome::NotInstalled);
        // b.txt would install without trouble; its absence shows that the whole install is
        // refused, not only the one entry.
        EXPECT_FALSE(QFileInfo::exists(to + "/b.txt"));
        EXPECT_EQ(ReadTree(from), (FileTree{{name, "new"}, {"b.txt", "b"}}));
        QDir(from).removeRecursively();
    }
    EXPECT_TRUE(QFileInfo(to + "/link.txt").isSymLink());
    // The link's target is also checked, so writing through the link would be noticed.
    EXPECT_EQ(ReadTree(root + "/elsewhere"), (FileTree{{"target.txt", "t"}}));
    struct stat pipe { };
    ASSERT_EQ(::lstat(QFile::encodeName(to + "/pipe").constData(), &pipe), 0);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
}

TEST_F(InstallUpdateTest, ItsOwnFoldersInTheUpdateAreNeverFollowed)
{
    WriteTree(root + "/elsewhere", {{"precious.txt", "p"}});
    tvtest::MakeZip(from + "/a.zip", {{"x.txt", "new x"}});
    // Each of these names is made a link to a folder outside the installation. The install must
    // still succeed while leaving that folder's content unchanged.
    for (const char* own : {".staging", ".archives", ".rollback"}) {
        SCOPED_TRACE(own);
        ASSERT_TRUE(QFile::link(root + "/elsewhere", from + '/' + own));
        EXPECT_TRUE(install());
        EXPECT_EQ(ReadTree(root + "/elsewhere"), (FileTree{{"precious.txt", "p"}}));
        EXPECT_EQ(installed()["x.txt"], "new x");
        // A successful install removes the update folder, so it and the archive are made again for
        // the next name.
        QDir().mkpath(from);
        tvtest::MakeZip(from + "/a.zip", {{"x.txt", "new x"}});
    }
}

TEST_F(InstallUpdateTest, AFileNamedLikeAnArchiveThatIsNoneIsCopied)
{
    // ".zip" appears inside the name but is not its suffix, so the file is installed as a plain
    // file.
    WriteTree(from, {{"notes.zip.txt", "plain text"}});
    ASSERT_TRUE(install());
    EXPECT_EQ(installed()["notes.zip.txt"], "plain text");
}

TEST_F(InstallUpdateTest, ACorruptArchiveInstallsNothingAndKeepsTheUpdate)
{
    QByteArray content(4096, 'A');
    tvtest::MakeZip(from + "/a.zip", {{"x.txt", content}, {"w.txt", "w"}});
    QFile zip(from + "/a.zip");
    ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
    QByteArray bytes = zip.readAll();
    // Per the code's own comment, the first "x.txt" in the bytes is taken to be the name in the
    // first entry's header, with the stored data after it. Flipping the byte ten past it changes
    // x.txt's stored content while leaving the archive readable.
    const int data = bytes.indexOf("x.txt") + 5; // the stored data follows the first name
    bytes[data + 10] = bytes[data + 10] ^ 0x5a;
    zip.seek(0);
    zip.write(bytes);
    zip.close();
    WriteTree(from, {{"b.txt", "b"}});

    EXPECT_FALSE(install());
    EXPECT_EQ(installed(), (FileTree{{"Tembrovale", "program"}, {"x.txt", "old x"}}));
    EXPECT_TRUE(QFileInfo::exists(from + "/a.zip"));
    EXPECT_TRUE(QFileInfo::exists(from + "/b.txt"));
    // Two entries (the archive and b.txt) mean that no unpacked or staged file remains in the
    // update after the failure.
    EXPECT_EQ(ReadTree(from).size(), 2u) << "no staging left behind";
}

struct EvilEntry {
    const char* what;
    tvtest::ZipEntry entry;
};

void PrintTo(const EvilEntry& e, std::ostream* os) { *os << e.what; }

class RefusedEntryTest : public InstallUpdateTest, public testing::WithParamInterface<EvilEntry> { };

TEST_P(RefusedEntryTest, WritesNothingAndKeepsTheUpdate)
{
    // "ROOT" is replaced at run time because the temporary folder's path is unknown when the
    // parameters are built.
    tvtest::ZipEntry entry = GetParam().entry;
    entry.name.replace("ROOT", root);
    // good.txt comes before the refused entry; the expectation below shows that it is not
    // installed either, so refusal covers the whole archive.
    tvtest::MakeZip(from + "/a.zip", {{"good.txt", "g"}, entry});

    EXPECT_FALSE(install());
    EXPECT_EQ(installed(), (FileTree{{"Tembrovale", "program"}, {"x.txt", "old x"}}));
    // The whole temporary root is searched, so a file written outside the installation by a parent
    // path, an absolute path or a link is caught too.
    const FileTree all = ReadTree(root);
    for (const auto& file : all)
        EXPECT_FALSE(file.first.contains("evil")) << file.first.toStdString();
    EXPECT_TRUE(QFileInfo::exists(from + "/a.zip"));
}

INSTANTIATE_TEST_SUITE_P(Entries, RefusedEntryTest,
                         testing::Values(EvilEntry{"parent", {"../evil.txt", "e"}},
                                         EvilEntry{"deep parent", {"sub/../../../evil.txt", "e"}},
                                         EvilEntry{"absolute", {"ROOT/evil.txt", "e"}},
                                         EvilEntry{"backslash parent", {"..\\..\\evil.txt", "e"}},
                                         EvilEntry{"symbolic link", {"evil-link", "/etc/passwd", true}}),
                         [](const testing::TestParamInfo<EvilEntry>& info) {
                             // Spaces become underscores because GoogleTest test names must not
                             // contain them.
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

} // namespace
