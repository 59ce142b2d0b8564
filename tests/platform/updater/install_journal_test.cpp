// The install journal as outside input: what its bytes say when they are cut short or damaged,
// and that recovery never reaches outside the installation, whatever an entry names.
#include "platform/updater/install_journal.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using Kind = updater::JournalEntry::Kind;

namespace {

const std::vector<updater::JournalEntry> kPlan = {{Kind::AddedFolder, 0, "new", ""},
                                                  {Kind::Added, 0, "new/a.txt", ""},
                                                  {Kind::Replaced, 0100644, "b.txt", "update/.rollback/2"}};

TEST(ReadJournal, ReadsUpToTheFirstRecordThatDoesNotHold)
{
    const std::string start = updater::EncodeJournalStart(kPlan);
    const std::string placed = updater::EncodePlacedRecord(0) + updater::EncodePlacedRecord(1);
    const std::string commit = updater::EncodeCommitRecord();
    std::string badCrc = commit;
    badCrc[5] ^= 1;
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t entries;
        std::size_t placed;
        bool committed;
        bool damaged;
    };
    const Case cases[] = {
        {"whole", start + placed + commit, 3, 2, true, false},
        {"no progress yet", start, 3, 0, false, false},
        {"empty", "", 0, 0, false, true},
        {"not a journal", "HVJOURN2" + start.substr(8), 0, 0, false, true},
        {"cut inside the plan", start.substr(0, start.size() - 3), 2, 0, false, true},
        {"cut inside a progress record", start + placed.substr(0, 15), 3, 1, false, true},
        {"commit with a bad CRC", start + placed + badCrc, 3, 2, false, true},
        {"progress before the plan is complete",
         updater::EncodeJournalStart({kPlan[0]}).substr(0, 8) + start.substr(8, 13) + updater::EncodePlacedRecord(0), 0,
         0, false, true},
        {"an index beyond the plan", start + updater::EncodePlacedRecord(3) + commit, 3, 0, false, true},
        {"a length beyond any record", start + std::string("\xff\xff\xff\x7f", 4) + commit, 3, 0, false, true},
        {"garbage after the commit", start + commit + "garbage!", 3, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const updater::Journal journal = updater::ReadJournal(c.bytes);
        EXPECT_EQ(journal.entries.size(), c.entries);
        EXPECT_EQ(journal.placed.size(), c.placed);
        EXPECT_EQ(journal.committed, c.committed);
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
// points out, and saved bytes taken from outside.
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
        fs::create_directory_symlink("../outside", inst + "/link");
    }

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
        EXPECT_FALSE(fs::exists(inst + '/' + updater::kJournalName)) << "a refused entry does not block the next start";
        fs::create_directories(inst + "/update/.rollback");
        tvtest::WriteFile(inst + "/update/.rollback/0", "saved");
    }
}

TEST_F(HostileJournalTest, AJournalThatIsALinkIsNotFollowed)
{
    tvtest::WriteFile(root + "/outside/journal", updater::EncodeJournalStart({{Kind::Added, 0, "kept.txt", ""}}));
    fs::create_symlink(root + "/outside/journal", inst + '/' + updater::kJournalName);
    const updater::InstallLock lock(inst);
    const updater::RecoveryReport report = updater::RecoverInstall(lock);
    EXPECT_EQ(report.outcome, updater::RecoveryReport::Outcome::Failed);
    EXPECT_EQ(tvtest::ReadFile(inst + "/kept.txt"), "kept");
}

TEST_F(HostileJournalTest, ASecondRecoveryWaitsForTheFirst)
{
    const updater::InstallLock first(inst);
    const updater::InstallLock second(inst);
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(second.Held());
}

} // namespace
