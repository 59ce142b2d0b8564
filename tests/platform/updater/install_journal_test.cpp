// The install journal as outside input: what its bytes say when they are cut short or damaged,
// and that recovery never reaches outside the installation, whatever an entry names.
#include "platform/updater/install_journal.h"
#include "tests/fixtures/fs_trace.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Kind = updater::JournalEntry::Kind;

namespace {

const std::vector<updater::JournalEntry> kPlan = {{Kind::AddedFolder, 0, "new", ""},
                                                  {Kind::Added, 0, "new/a.txt", ""},
                                                  {Kind::Replaced, 0100644, "b.txt", "update/.rollback/2"}};

// Only the last record can be a write cut short; a bad record with more after it, or a plan
// that is not whole, is damage.
TEST(ReadJournal, TellsAWriteCutShortFromDamage)
{
    const std::string start = updater::EncodeJournalStart(kPlan);
    const std::string placed = updater::EncodePlacedRecord(0) + updater::EncodePlacedRecord(1);
    const std::string commit = updater::EncodeCommitRecord();
    const auto flipped = [](std::string bytes, std::size_t at) {
        bytes[at] ^= 1;
        return bytes;
    };
    std::string badPlan = start;
    badPlan[start.size() - 2] ^= 1; // in the last entry's saved path
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t entries;
        std::size_t placed;
        bool committed;
        bool cut;
        bool damaged;
    };
    const Case cases[] = {
        {"whole", start + placed + commit, 3, 2, true, false, false},
        {"no progress yet", start, 3, 0, false, false, false},
        {"cut inside a progress record", start + placed.substr(0, 15), 3, 1, false, true, false},
        {"cut inside the last record's header", start + placed + commit.substr(0, 5), 3, 2, false, true, false},
        {"commit with a bad CRC at the end", start + placed + flipped(commit, 5), 3, 2, false, true, false},
        {"zero bytes after the last record", start + placed + std::string(26, '\0'), 3, 2, false, true, false},
        {"empty", "", 0, 0, false, false, true},
        {"not a journal", "HVJOURN2" + start.substr(8), 0, 0, false, false, true},
        {"cut inside the plan", start.substr(0, start.size() - 3), 2, 0, false, false, true},
        {"a flipped bit in the plan", badPlan + placed + commit, 2, 0, false, false, true},
        {"a bad CRC with records after it", start + flipped(placed, 20) + commit, 3, 1, false, false, true},
        {"a bad length with records after it", start + flipped(placed, 0) + commit, 3, 0, false, false, true},
        {"progress before the plan is complete",
         updater::EncodeJournalStart({kPlan[0]}).substr(0, 8) + start.substr(8, 13) + updater::EncodePlacedRecord(0), 0,
         0, false, true, true},
        {"an index beyond the plan", start + updater::EncodePlacedRecord(3) + commit, 3, 0, false, false, true},
        {"a length beyond any record", start + std::string("\xff\xff\xff\x7f", 4) + commit, 3, 0, false, false, true},
        {"garbage after the commit", start + commit + "garbage!", 3, 0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const updater::Journal journal = updater::ReadJournal(c.bytes);
        EXPECT_EQ(journal.entries.size(), c.entries);
        EXPECT_EQ(journal.placed.size(), c.placed);
        EXPECT_EQ(journal.committed, c.committed);
        EXPECT_EQ(journal.cut, c.cut);
        EXPECT_EQ(!journal.damage.empty(), c.damaged) << journal.damage;
    }
    const updater::Journal whole = updater::ReadJournal(start);
    ASSERT_EQ(whole.entries.size(), 3u);
    EXPECT_EQ(whole.entries[2].target, "b.txt");
    EXPECT_EQ(whole.entries[2].saved, "update/.rollback/2");
    EXPECT_EQ(whole.entries[2].mode, 0100644u);
}

// An installation beside a folder that recovery must never touch, reached in every way a
// journal could try: climbing out, an absolute path, a link inside the installation that
// points out, saved bytes taken from outside; and its backup folder, which it never touches.
class HostileJournalTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = tmp.path();
        inst = root + "/inst";
        fs::create_directories(inst + "/update/.rollback");
        fs::create_directories(root + "/outside");
        tvtest::WriteFile(root + "/outside/precious.txt", "precious");
        fs::permissions(root + "/outside/precious.txt", fs::perms(0644));
        tvtest::WriteFile(inst + "/kept.txt", "kept");
        fs::create_directories(inst + "/backup");
        tvtest::WriteFile(inst + "/backup/kept.txt", "backed up");
        fs::permissions(inst + "/backup/kept.txt", fs::perms(0644));
        fs::create_directory_symlink("../outside", inst + "/link");
    }

    bool journalKept() const { return fs::exists(fs::symlink_status(inst + '/' + updater::kJournalName)); }

    updater::RecoveryReport recoverWith(const std::vector<updater::JournalEntry>& plan)
    {
        tvtest::WriteFile(inst + '/' + updater::kJournalName, updater::EncodeJournalStart(plan));
        const updater::InstallLock lock(inst);
        EXPECT_TRUE(lock.Held());
        return updater::RecoverInstall(lock);
    }

    std::string root, inst;
    tvtest::TempDir tmp;
};

TEST_F(HostileJournalTest, NothingOutsideTheInstallationIsTouched)
{
    const std::string outside = "../outside/precious.txt";
    const std::string absolute = root + "/outside/precious.txt";
    const std::vector<updater::JournalEntry> hostile[] = {
        {{Kind::Added, 0, outside, ""}},
        {{Kind::Added, 0, absolute, ""}},
        {{Kind::Added, 0, "link/precious.txt", ""}},
        {{Kind::AddedFolder, 0, "link/sub", ""}},
        {{Kind::Replaced, 0100777, "link/precious.txt", "update/.rollback/0"}},
        {{Kind::Replaced, 0100644, "kept.txt", outside}},
        {{Kind::Replaced, 0100644, "kept.txt", "update/.rollback/../../../outside/precious.txt"}},
        {{Kind::Replaced, 0100644, "kept.txt", "link/precious.txt"}},
        {{Kind::Added, 0, "./kept.txt", ""}},
        {{Kind::Added, 0, "update/.rollback/0", ""}},
        {{Kind::Added, 0, std::string("kept.txt\0x", 10), ""}},
        {{Kind::Added, 0, updater::kJournalName, ""}},
        {{Kind::Added, 0, "backup/kept.txt", ""}},
        {{Kind::Replaced, 0100777, "backup/kept.txt", "update/.rollback/0"}},
        {{Kind::AddedFolder, 0, "backup", ""}},
    };
    tvtest::WriteFile(inst + "/update/.rollback/0", "saved");
    for (const auto& plan : hostile) {
        SCOPED_TRACE(plan[0].target + " <- " + plan[0].saved);
        recoverWith(plan);
        EXPECT_EQ(tvtest::ReadFile(root + "/outside/precious.txt"), "precious");
        EXPECT_EQ(fs::status(root + "/outside/precious.txt").permissions(), fs::perms(0644));
        EXPECT_EQ(std::distance(fs::directory_iterator(root + "/outside"), fs::directory_iterator()), 1);
        EXPECT_EQ(tvtest::ReadFile(inst + "/kept.txt"), "kept");
        EXPECT_TRUE(fs::is_symlink(inst + "/link"));
        EXPECT_EQ(tvtest::ReadFile(inst + "/backup/kept.txt"), "backed up");
        EXPECT_EQ(fs::status(inst + "/backup/kept.txt").permissions(), fs::perms(0644));
        EXPECT_FALSE(journalKept()) << "a refused entry does not block the next start";
        fs::create_directories(inst + "/update/.rollback");
        tvtest::WriteFile(inst + "/update/.rollback/0", "saved");
    }
}

// Only a regular file no larger than any journal is read; anything else is refused at once
// (a FIFO would block the start, a sparse giant would be read for minutes) and nothing changes.
TEST_F(HostileJournalTest, AJournalThatIsNoRegularFileOrTooLargeIsRefusedAtOnce)
{
    const std::string journal = inst + '/' + updater::kJournalName;
    const std::string plan = updater::EncodeJournalStart({{Kind::Added, 0, "kept.txt", ""}});
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); }},
        {"a link",
         [&] {
             tvtest::WriteFile(root + "/outside/journal", plan);
             fs::create_symlink(root + "/outside/journal", journal);
         }},
        {"a sparse terabyte",
         [&] {
             tvtest::WriteFile(journal, plan);
             ASSERT_EQ(::truncate(journal.c_str(), off_t{1} << 40), 0);
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        make();
        const updater::InstallLock lock(inst);
        const updater::RecoveryReport report = updater::RecoverInstall(lock);
        EXPECT_EQ(report.outcome, updater::RecoveryReport::Outcome::Refused);
        EXPECT_EQ(tvtest::ReadFile(inst + "/kept.txt"), "kept");
        EXPECT_TRUE(fs::is_directory(inst + "/update/.rollback")) << "nothing was changed";
        EXPECT_TRUE(journalKept());
        fs::remove(journal);
    }
}

// A saved copy is restored only when it is a regular file: a link (here to a file outside)
// makes recovery change nothing at all.
TEST_F(HostileJournalTest, ASavedCopyThatIsALinkIsNeverRestored)
{
    fs::create_symlink("../../../outside/precious.txt", inst + "/update/.rollback/0");
    tvtest::WriteFile(inst + "/added.txt", "added");
    const updater::RecoveryReport report =
        recoverWith({{Kind::Replaced, 0100777, "kept.txt", "update/.rollback/0"}, {Kind::Added, 0, "added.txt", ""}});
    EXPECT_EQ(report.outcome, updater::RecoveryReport::Outcome::Refused);
    EXPECT_FALSE(fs::is_symlink(inst + "/kept.txt"));
    EXPECT_EQ(tvtest::ReadFile(inst + "/kept.txt"), "kept");
    EXPECT_EQ(fs::status(root + "/outside/precious.txt").permissions(), fs::perms(0644));
    EXPECT_EQ(tvtest::ReadFile(inst + "/added.txt"), "added") << "nothing was changed";
    EXPECT_TRUE(journalKept());
}

// A journal of a million entries makes a few notes, not one per entry: each note is a record
// of the log, which a flood would roll over.
TEST_F(HostileJournalTest, ManyRefusedOrLeftEntriesMakeAFewNotes)
{
    fs::create_directories(inst + "/sub");
    std::vector<updater::JournalEntry> plan(1000, {Kind::Added, 0, "../outside/precious.txt", ""});
    plan.insert(plan.end(), 100, {Kind::Added, 0, "sub", ""}); // a folder where a file was added: left
    const updater::RecoveryReport report = recoverWith(plan);
    EXPECT_EQ(report.outcome, updater::RecoveryReport::Outcome::RolledBack);
    EXPECT_LT(report.notes.size(), 30u);
    std::string all;
    for (const std::string& note : report.notes)
        all += note + "\n";
    EXPECT_NE(all.find("1000 entries refused"), std::string::npos) << all;
    EXPECT_NE(all.find("80 more notes"), std::string::npos) << all;
    EXPECT_EQ(tvtest::ReadFile(root + "/outside/precious.txt"), "precious");
    EXPECT_TRUE(fs::is_directory(inst + "/sub"));
}

// What recovery removes or changes it syncs: the folder of a temporary file that an install left
// once it is gone, and a restored mode, set through the file's own descriptor, in the file.
TEST_F(HostileJournalTest, WhatRecoveryRemovesOrChangesIsSynced)
{
    fs::create_directories(inst + "/sub");
    tvtest::WriteFile(inst + "/sub/.halvorin-1", "half written"); // entry 1, never renamed
    tvtest::WriteFile(inst + "/update/.rollback/0", "old kept");
    fs::permissions(inst + "/update/.rollback/0", fs::perms(0644));
    std::vector<tvtest::FsCall> calls;
    {
        const tvtest::FsTrace trace;
        const updater::RecoveryReport report = recoverWith(
            {{Kind::Replaced, 0100600, "kept.txt", "update/.rollback/0"}, {Kind::Added, 0, "sub/new.txt", ""}});
        calls = trace.Calls();
        EXPECT_EQ(report.outcome, updater::RecoveryReport::Outcome::RolledBack);
    }
    EXPECT_EQ(tvtest::ReadFile(inst + "/kept.txt"), "old kept");
    EXPECT_EQ(fs::status(inst + "/kept.txt").permissions(), fs::perms(0600));
    EXPECT_FALSE(fs::exists(inst + "/sub/.halvorin-1"));

    using Call = tvtest::FsCall::Kind;
    const std::string folder = fs::canonical(inst).string();
    const std::size_t removed = tvtest::FindCall(calls, Call::Unlink, folder + "/sub/.halvorin-1");
    ASSERT_LT(removed, calls.size());
    EXPECT_LT(tvtest::FindCall(calls, Call::Sync, folder + "/sub", removed), calls.size())
        << "the folder is synced after the removal";
    const std::size_t mode = tvtest::FindCall(calls, Call::ModeByFd, folder + "/kept.txt");
    ASSERT_LT(mode, calls.size()) << "the mode is set through the file's descriptor";
    EXPECT_LT(tvtest::FindCall(calls, Call::Sync, folder + "/kept.txt", mode), calls.size()) << "and synced";
    EXPECT_EQ(tvtest::FindCall(calls, Call::ModeByName, folder + "/kept.txt"), calls.size())
        << "never by its name, which may be a link";
}

TEST_F(HostileJournalTest, ASecondRecoveryWaitsForTheFirst)
{
    const updater::InstallLock first(inst);
    const updater::InstallLock second(inst);
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(second.Held());
}

} // namespace
