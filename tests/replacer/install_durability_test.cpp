// A real install, its file-system calls recorded: each step is on the disk before the next one
// relies on it, so a power cut at any point leaves what the journal says (kills cannot show
// this: a killed process leaves the page cache intact).
#include "platform/updater/install_journal.h"
#include "replacer/update_files.h"
#include "tests/fixtures/fs_trace.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/replacer/file_tree.h"
#include "tests/replacer/zip_maker.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <set>

using tvtest::FsCall;
using Kind = tvtest::FsCall::Kind;

namespace {

bool IsIn(const std::string& path, const std::string& folder)
{
    return path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// The names a call makes or changes (a rename or a link: its new name).
std::string Made(const FsCall& call) { return call.to.empty() ? call.path : call.to; }

bool Changes(const FsCall& call) { return call.kind != Kind::Sync && call.kind != Kind::Mark; }

class InstallDurability : public testing::Test {
protected:
    void SetUp() override
    {
        const QString installation = QString::fromStdString(tmp.file("交接 测试"));
        tvtest::WriteTree(installation, {{"Tembrovale", "program"}, {"x.txt", "old x"}, {"lib/core.so", "old core"}});
        QFile::setPermissions(installation + "/Tembrovale",
                              QFile::permissions(installation + "/Tembrovale") | QFile::ExeOwner | QFile::ExeUser);
        const QString update = installation + "/update";
        QDir().mkpath(update);
        tvtest::MakeZip(update + "/a.zip", {{"x.txt", "new x"}, {"lib/core.so", "new core"}, {"newdir/n.txt", "n"}});
        tvtest::WriteTree(update, {{"b.txt", "b"}, {"Tembrovale", "new program"}});
        {
            const tvtest::FsTrace trace;
            ASSERT_EQ(installUpdate(update, installation, installation + "/backup"), InstallOutcome::Installed);
            calls = trace.Calls();
        }
        ASSERT_EQ(tvtest::ReadTree(installation)["newdir/n.txt"], "n");
        root = tvtest::KernelPath(installation.toStdString());
        journal = root + "/" + updater::kJournalName;
        updateFolder = root + "/" + updater::kUpdateFolderName;
        staging = updateFolder + "/" + updater::kStagingFolderName;
        rollback = updateFolder + "/" + updater::kRollbackFolderName;
    }

    // The index of the first call in [from, end) that `match` accepts, or calls.size().
    std::size_t Find(std::size_t from, const std::function<bool(const FsCall&)>& match,
                     std::size_t end = static_cast<std::size_t>(-1)) const
    {
        for (std::size_t i = from; i < std::min(end, calls.size()); ++i)
            if (match(calls[i]))
                return i;
        return calls.size();
    }

    std::size_t Last(const std::function<bool(const FsCall&)>& match) const
    {
        std::size_t found = calls.size();
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (match(calls[i]))
                found = i;
        return found;
    }

    // Whether `path` is synced in [from, end).
    bool SyncedBetween(const std::string& path, std::size_t from, std::size_t end) const
    {
        return Find(
                   from, [&](const FsCall& call) { return call.kind == Kind::Sync && call.path == path; }, end) <
               std::min(end, calls.size());
    }

    std::size_t JournalPlaced() const
    {
        return Find(0, [&](const FsCall& call) { return call.kind == Kind::Rename && call.to == journal; });
    }

    tvtest::TempDir tmp;
    std::vector<FsCall> calls;
    std::string root, journal, updateFolder, staging, rollback;
};

// Every file the install writes in the installation (unpacked, saved, backed up, placed, the
// journal) is a new file, synced after its last write and before its rename, its folder after.
TEST_F(InstallDurability, EveryFileIsSyncedBeforeItsRenameAndItsFolderAfter)
{
    std::set<std::string> replaced;
    for (const FsCall& call : calls)
        if (call.kind == Kind::Rename && IsIn(call.to, root))
            replaced.insert(call.to);
    for (const char* expected : {"/Tembrovale", "/x.txt", "/lib/core.so", "/newdir/n.txt", "/b.txt", "/backup/x.txt",
                                 "/backup/lib/core.so", "/update/.staging/x.txt", "/.halvorin-journal"})
        EXPECT_EQ(replaced.count(root + expected), 1u) << expected;
    for (const std::string& path : replaced)
        EXPECT_TRUE(tvtest::ReplacedDurably(calls, path));
}

// A folder the install makes (an added one, a backup folder) is synced into its parent before
// anything is put in it.
TEST_F(InstallDurability, EveryFolderIsSyncedIntoItsParentBeforeItIsUsed)
{
    std::set<std::string> checked;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string& folder = calls[i].path;
        if (calls[i].kind != Kind::MakeFolder || !IsIn(folder, root) || IsIn(folder, updateFolder))
            continue;
        const std::size_t used =
            Find(i + 1, [&](const FsCall& call) { return Changes(call) && IsIn(Made(call), folder); });
        EXPECT_TRUE(SyncedBetween(tvtest::FolderOf(folder), i + 1, used)) << folder;
        checked.insert(folder);
    }
    EXPECT_EQ(checked, (std::set<std::string>{root + "/backup", root + "/backup/lib", root + "/newdir"}));
}

// The old bytes saved in update/.rollback, and that folder itself, are on the disk before the
// journal that names them is.
TEST_F(InstallDurability, TheSavedOldBytesAreSyncedBeforeTheJournal)
{
    const std::size_t placed = JournalPlaced();
    ASSERT_LT(placed, calls.size());
    const std::size_t made =
        Find(0, [&](const FsCall& call) { return call.kind == Kind::MakeFolder && call.path == rollback; });
    ASSERT_LT(made, placed);
    EXPECT_TRUE(SyncedBetween(updateFolder, made + 1, placed));
    const std::size_t lastSaved =
        Last([&](const FsCall& call) { return call.kind == Kind::Link && IsIn(call.to, rollback); });
    ASSERT_LT(lastSaved, placed);
    EXPECT_TRUE(SyncedBetween(rollback, lastSaved + 1, placed));
}

// The journal is whole on the disk, its name too, before the installation changes at all.
TEST_F(InstallDurability, TheJournalIsSyncedBeforeTheFirstChange)
{
    const std::size_t placed = JournalPlaced();
    ASSERT_LT(placed, calls.size());
    const auto isInstallationChange = [&](const FsCall& call) {
        const std::string made = Made(call);
        return Changes(call) && IsIn(made, root) && !IsIn(made, updateFolder) && made != journal &&
               made != root + "/" + updater::kJournalTempName;
    };
    EXPECT_EQ(Find(0, isInstallationChange, placed), calls.size()) << "a change before the journal";
    const std::size_t firstChange = Find(placed + 1, isInstallationChange);
    ASSERT_LT(firstChange, calls.size());
    EXPECT_TRUE(SyncedBetween(root, placed + 1, firstChange));
}

// The commit record is on the disk before the update folder starts to go, the update folder is
// gone for good before the journal goes, and the journal's removal is synced.
TEST_F(InstallDurability, TheCommitIsSyncedBeforeTheUpdateFolderIsRemoved)
{
    const std::string commit = updater::EncodeCommitRecord();
    const std::size_t committed = Find(
        0, [&](const FsCall& call) { return call.kind == Kind::Write && call.path == journal && call.data == commit; });
    ASSERT_LT(committed, calls.size());
    const std::size_t removing = Find(committed + 1, [&](const FsCall& call) {
        return (call.kind == Kind::Unlink || call.kind == Kind::RemoveFolder) && IsIn(call.path, updateFolder);
    });
    ASSERT_LT(removing, calls.size());
    EXPECT_TRUE(SyncedBetween(journal, committed + 1, removing));

    const std::size_t removed = Find(committed + 1, [&](const FsCall& call) {
        return call.kind == Kind::RemoveFolder && call.path == updateFolder;
    });
    const std::size_t journalRemoved =
        Find(removed, [&](const FsCall& call) { return call.kind == Kind::Unlink && call.path == journal; });
    ASSERT_LT(journalRemoved, calls.size());
    EXPECT_TRUE(SyncedBetween(root, removed + 1, journalRemoved));
    EXPECT_TRUE(SyncedBetween(root, journalRemoved + 1, calls.size()));
}

} // namespace
