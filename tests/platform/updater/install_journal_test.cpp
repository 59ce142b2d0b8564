// The install journal as outside input: what its bytes say when they are cut short or damaged,
// and that recovery never reaches outside the installation, whatever an entry names.
#include "platform/updater/install_journal.h"
#include "tests/fixtures/descriptors_set_aside.h"
#include "tests/fixtures/fs_trace.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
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

// An entry that names no file of the installation's own is never written by an install: the
// journal is refused whole, as damage is, and nothing changes. An entry whose folder is a link
// now is left alone (the install makes no link), and the rest of the journal is undone.
TEST_F(HostileJournalTest, NothingOutsideTheInstallationIsTouched)
{
    const std::string outside = "../outside/precious.txt";
    const std::string absolute = root + "/outside/precious.txt";
    const std::pair<updater::JournalEntry, bool> hostile[] = {
        // the entry, and whether it is refused
        {{Kind::Added, 0, outside, ""}, true},
        {{Kind::Added, 0, absolute, ""}, true},
        {{Kind::Added, 0, "link/precious.txt", ""}, false},
        {{Kind::AddedFolder, 0, "link/sub", ""}, false},
        {{Kind::Replaced, 0100777, "link/precious.txt", "update/.rollback/0"}, false},
        {{Kind::Replaced, 0100644, "kept.txt", outside}, true},
        {{Kind::Replaced, 0100644, "kept.txt", "update/.rollback/../../../outside/precious.txt"}, true},
        {{Kind::Replaced, 0100644, "kept.txt", "link/precious.txt"}, true},
        {{Kind::Added, 0, "./kept.txt", ""}, true},
        {{Kind::Added, 0, "update/.rollback/0", ""}, true},
        {{Kind::Added, 0, std::string("kept.txt\0x", 10), ""}, true},
        {{Kind::Added, 0, updater::kJournalName, ""}, true},
        {{Kind::Added, 0, "backup/kept.txt", ""}, true},
        {{Kind::Replaced, 0100777, "backup/kept.txt", "update/.rollback/0"}, true},
        {{Kind::AddedFolder, 0, "backup", ""}, true},
    };
    tvtest::WriteFile(inst + "/update/.rollback/0", "saved");
    for (const auto& [entry, refused] : hostile) {
        SCOPED_TRACE(entry.target + " <- " + entry.saved);
        tvtest::WriteFile(inst + "/added.txt", "added");
        const updater::RecoveryReport report = recoverWith({{Kind::Added, 0, "added.txt", ""}, entry});
        EXPECT_EQ(tvtest::ReadFile(root + "/outside/precious.txt"), "precious");
        EXPECT_EQ(fs::status(root + "/outside/precious.txt").permissions(), fs::perms(0644));
        EXPECT_EQ(std::distance(fs::directory_iterator(root + "/outside"), fs::directory_iterator()), 1);
        EXPECT_EQ(tvtest::ReadFile(inst + "/kept.txt"), "kept");
        EXPECT_TRUE(fs::is_symlink(inst + "/link"));
        EXPECT_EQ(tvtest::ReadFile(inst + "/backup/kept.txt"), "backed up");
        EXPECT_EQ(fs::status(inst + "/backup/kept.txt").permissions(), fs::perms(0644));
        if (refused) {
            EXPECT_EQ(report.outcome, updater::RecoveryReport::Outcome::Refused);
            EXPECT_EQ(tvtest::ReadFile(inst + "/added.txt"), "added") << "nothing was changed";
            EXPECT_EQ(tvtest::ReadFile(inst + "/update/.rollback/0"), "saved");
            EXPECT_TRUE(journalKept());
            fs::remove(inst + '/' + updater::kJournalName);
        } else {
            EXPECT_EQ(report.outcome, updater::RecoveryReport::Outcome::RolledBack);
            EXPECT_FALSE(fs::exists(inst + "/added.txt"));
            EXPECT_FALSE(journalKept());
            fs::create_directories(inst + "/update/.rollback");
            tvtest::WriteFile(inst + "/update/.rollback/0", "saved");
        }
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

// A saved copy is restored only when it is a regular file that no other name shares but the
// target an install had not replaced yet: a link or a hard link to a file outside (whose mode
// restoring would change, and which would become the installed file) makes recovery change
// nothing at all.
TEST_F(HostileJournalTest, ASavedCopyThatIsALinkOrSharedIsNeverRestored)
{
    const std::string precious = root + "/outside/precious.txt", saved = inst + "/update/.rollback/0";
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"a symbolic link to a file outside", [&] { fs::create_symlink("../../../outside/precious.txt", saved); }},
        {"a hard link to a file outside", [&] { fs::create_hard_link(precious, saved); }},
        {"a hard link of the target that a file outside shares",
         [&] {
             fs::create_hard_link(inst + "/kept.txt", saved);
             fs::create_hard_link(inst + "/kept.txt", root + "/outside/kept-too.txt");
         }},
    };
    const std::vector<updater::JournalEntry> plan = {{Kind::Replaced, 0100777, "kept.txt", "update/.rollback/0"},
                                                     {Kind::Added, 0, "added.txt", ""}};
    for (const auto& [what, make] : refused) {
        SCOPED_TRACE(what);
        make();
        tvtest::WriteFile(inst + "/added.txt", "added");
        const updater::RecoveryReport report = recoverWith(plan);
        EXPECT_EQ(report.outcome, updater::RecoveryReport::Outcome::Refused);
        EXPECT_FALSE(fs::is_symlink(inst + "/kept.txt"));
        EXPECT_FALSE(fs::equivalent(inst + "/kept.txt", precious));
        EXPECT_EQ(tvtest::ReadFile(inst + "/kept.txt"), "kept");
        EXPECT_EQ(tvtest::ReadFile(precious), "precious");
        EXPECT_EQ(fs::status(precious).permissions(), fs::perms(0644));
        EXPECT_EQ(fs::status(inst + "/kept.txt").permissions(), fs::perms(0644));
        EXPECT_EQ(tvtest::ReadFile(inst + "/added.txt"), "added") << "nothing was changed";
        EXPECT_TRUE(journalKept());
        fs::remove(saved);
        fs::remove(root + "/outside/kept-too.txt");
    }
    // The old file itself, saved as a hard link by an install stopped before it replaced it.
    fs::permissions(inst + "/kept.txt", fs::perms(0777));
    fs::create_hard_link(inst + "/kept.txt", saved);
    const updater::RecoveryReport report = recoverWith(plan);
    EXPECT_EQ(report.outcome, updater::RecoveryReport::Outcome::RolledBack);
    EXPECT_EQ(tvtest::ReadFile(inst + "/kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(inst + "/added.txt"));
    EXPECT_FALSE(journalKept());
}

// A journal of a million entries makes a few notes, not one per entry: each note is a record
// of the log, which a flood would roll over.
TEST_F(HostileJournalTest, ManyRefusedOrLeftEntriesMakeAFewNotes)
{
    fs::create_directories(inst + "/sub");
    const auto notesOf = [](const updater::RecoveryReport& report) {
        std::string all;
        for (const std::string& note : report.notes)
            all += note + "\n";
        return all;
    };
    const std::vector<updater::JournalEntry> refused(1000, {Kind::Added, 0, "../outside/precious.txt", ""});
    updater::RecoveryReport report = recoverWith(refused);
    EXPECT_EQ(report.outcome, updater::RecoveryReport::Outcome::Refused);
    EXPECT_LT(report.notes.size(), 5u);
    EXPECT_NE(notesOf(report).find("1000 entries"), std::string::npos) << notesOf(report);
    fs::remove(inst + '/' + updater::kJournalName);

    // A folder where a file was added: left, with a note.
    report = recoverWith(std::vector<updater::JournalEntry>(100, {Kind::Added, 0, "sub", ""}));
    EXPECT_EQ(report.outcome, updater::RecoveryReport::Outcome::RolledBack);
    EXPECT_LT(report.notes.size(), 30u);
    EXPECT_NE(notesOf(report).find("80 more notes"), std::string::npos) << notesOf(report);
    EXPECT_EQ(tvtest::ReadFile(root + "/outside/precious.txt"), "precious");
    EXPECT_TRUE(fs::is_directory(inst + "/sub"));
}

// Every change recovery makes is on the disk before the next one: a power cut must never keep a
// later step (the Undone record, the removal of the saved old bytes or of the journal) and lose
// an earlier one, or the next start would take a file that still holds its new bytes for undone.
TEST_F(HostileJournalTest, EveryChangeOfRecoveryIsSyncedBeforeTheNextOne)
{
    fs::create_directories(inst + "/sub");
    fs::create_directories(inst + "/newdir");
    fs::create_directories(inst + "/update/.staging");
    tvtest::WriteFile(inst + "/update/.staging/r.txt", "new r");
    tvtest::WriteFile(inst + "/sub/r.txt", "new r");
    tvtest::WriteFile(inst + "/update/.rollback/0", "old r");
    fs::permissions(inst + "/update/.rollback/0", fs::perms(0644));
    tvtest::WriteFile(inst + "/newdir/n.txt", "n");
    tvtest::WriteFile(inst + "/added.txt", "added");
    tvtest::WriteFile(inst + "/sub/.halvorin-4", "half written"); // entry 4, never renamed
    const std::vector<updater::JournalEntry> plan = {{Kind::Replaced, 0100600, "sub/r.txt", "update/.rollback/0"},
                                                     {Kind::AddedFolder, 0, "newdir", ""},
                                                     {Kind::Added, 0, "newdir/n.txt", ""},
                                                     {Kind::Added, 0, "added.txt", ""},
                                                     {Kind::Added, 0, "sub/late.txt", ""}};
    std::string journal = updater::EncodeJournalStart(plan);
    for (std::uint32_t i = 0; i < 4; ++i)
        journal += updater::EncodePlacedRecord(i);
    tvtest::WriteFile(inst + '/' + updater::kJournalName, journal);
    std::vector<tvtest::FsCall> calls;
    {
        const tvtest::FsTrace trace;
        const updater::InstallLock lock(inst);
        EXPECT_EQ(updater::RecoverInstall(lock).outcome, updater::RecoveryReport::Outcome::RolledBack);
        calls = trace.Calls();
    }
    EXPECT_EQ(tvtest::ReadFile(inst + "/sub/r.txt"), "old r");
    EXPECT_EQ(fs::status(inst + "/sub/r.txt").permissions(), fs::perms(0600));
    EXPECT_FALSE(fs::exists(inst + "/newdir"));
    EXPECT_FALSE(fs::exists(inst + "/sub/.halvorin-4"));

    using Call = tvtest::FsCall::Kind;
    const std::string folder = fs::canonical(inst).string(), journalPath = folder + '/' + updater::kJournalName;
    struct Step {
        const char* what;
        Call kind;
        std::string path; // the entry changed (a rename: its new name)
        std::string synced;
    };
    const Step steps[] = {
        {"a temporary file left by the install", Call::Unlink, folder + "/sub/.halvorin-4", folder + "/sub"},
        {"an added file", Call::Unlink, folder + "/added.txt", folder},
        {"an added file in an added folder", Call::Unlink, folder + "/newdir/n.txt", folder + "/newdir"},
        {"an added folder", Call::RemoveFolder, folder + "/newdir", folder},
        {"a restored file", Call::Rename, folder + "/sub/r.txt", folder + "/sub"},
        {"a restored mode", Call::ModeByFd, folder + "/sub/r.txt", folder + "/sub/r.txt"},
        {"the Undone record", Call::Write, journalPath, journalPath},
        {"the saved old bytes", Call::RemoveFolder, folder + "/update/.rollback", folder + "/update"},
        {"the journal", Call::Unlink, journalPath, folder},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto made = std::find_if(calls.begin(), calls.end(), [&](const tvtest::FsCall& call) {
            return call.kind == step.kind && (call.kind == Call::Rename ? call.to : call.path) == step.path;
        });
        ASSERT_NE(made, calls.end());
        EXPECT_TRUE(tvtest::SyncedBeforeNextChange(calls, static_cast<std::size_t>(made - calls.begin()), step.synced));
    }
    EXPECT_EQ(tvtest::FindCall(calls, Call::ModeByName, folder + "/sub/r.txt"), calls.size())
        << "a mode is never set by the file's name, which may be a link";
}

TEST_F(HostileJournalTest, ASecondRecoveryWaitsForTheFirst)
{
    const updater::InstallLock first(inst);
    const updater::InstallLock second(inst);
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(second.Held());
}

// --- the lock and its hand-over ------------------------------------------------------------------

// The replacer takes over the lock at descriptor 3 only when that is the installation folder
// holding it; anything else there (another folder, a file, a pipe, nothing) is left alone, and the
// installation's own lock is taken instead. Only a lock taken over signs on descriptor 4, and
// closes it.
TEST(InstallLockHandOver, OnlyTheInstallationAtDescriptorThreeIsTakenOver)
{
    tvtest::TempDir tmp;
    const std::string inst = tmp.file("inst");
    const std::string other = tmp.file("other");
    fs::create_directories(inst);
    fs::create_directories(other);
    tvtest::WriteFile(tmp.file("file"), "x");
    struct Case {
        const char* what;
        std::function<int()> open; // what lies at descriptor 3
        bool takenOver;
    };
    int pipeEnds[2] = {-1, -1};
    const Case cases[] = {
        {"the installation", [&] { return ::open(inst.c_str(), O_RDONLY | O_DIRECTORY); }, true},
        {"another folder", [&] { return ::open(other.c_str(), O_RDONLY | O_DIRECTORY); }, false},
        {"a file", [&] { return ::open(tmp.file("file").c_str(), O_RDONLY); }, false},
        {"a pipe", [&] { return ::pipe(pipeEnds) == 0 ? pipeEnds[0] : -1; }, false},
        {"nothing", [] { return -2; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::DescriptorsSetAside handed({3, 4});
        const int at3 = c.open();
        if (at3 == -2)
            ::close(3);
        else
            ASSERT_TRUE(tvtest::DescriptorsSetAside::Place(at3, 3));
        // The application holds the lock of what it hands over, through the same open file.
        const bool handedLock = ::flock(3, LOCK_EX | LOCK_NB) == 0;
        EXPECT_EQ(handedLock, at3 >= 0);
        int sign[2];
        ASSERT_EQ(::pipe2(sign, O_CLOEXEC | O_NONBLOCK), 0); // no sign reads as nothing, at once
        ASSERT_TRUE(tvtest::DescriptorsSetAside::Place(sign[1], 4));

        {
            auto lock = updater::InstallLock::TakeOver(inst);
            ASSERT_TRUE(lock.Held());
            if (at3 >= 0) {
                EXPECT_EQ(lock.Root() == 3, c.takenOver) << "the lock is the one at descriptor 3";
            }
            EXPECT_TRUE(updater::InstallLock(inst).Busy()) << "the installation is held";
            EXPECT_EQ(::fcntl(lock.Root(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
            lock.SignTakenOver();
            char got = 0;
            EXPECT_EQ(::read(sign[0], &got, 1) == 1, c.takenOver) << "the sign";
            EXPECT_EQ(::fcntl(4, F_GETFD) < 0, c.takenOver) << "the sign's pipe is closed once signed";
        }
        if (at3 >= 0 && !c.takenOver) {
            EXPECT_GE(::fcntl(3, F_GETFD), 0) << "what is not taken over is not closed";
        }
        ::close(sign[0]);
        if (pipeEnds[1] >= 0)
            ::close(pipeEnds[1]);
        pipeEnds[0] = pipeEnds[1] = -1;
    }
}

// A start that is refused asks whether the installation is held without holding it afterwards;
// another start's question under way (a shared lock for an instant) is no install to it; and while
// such a question is under way, an install or a recovery that locks the installation waits it out
// instead of taking it for another install.
TEST(InstallLockHandOver, AskingWhetherTheInstallationIsHeldHoldsNothingAndBlocksNoLocker)
{
    tvtest::TempDir tmp;
    const std::string inst = tmp.path();
    EXPECT_FALSE(updater::InstallLock::IsBusy(inst));
    EXPECT_TRUE(updater::InstallLock(inst).Held()) << "nothing is held after the question";
    {
        const updater::InstallLock install(inst);
        ASSERT_TRUE(install.Held());
        EXPECT_TRUE(updater::InstallLock::IsBusy(inst));
        EXPECT_TRUE(updater::InstallLock::IsBusy(inst, std::chrono::milliseconds(100)));
    }
    {
        // Held for a moment only, as a start's own look at the installation holds it: free before
        // the watch is over.
        auto glance = std::make_unique<updater::InstallLock>(inst);
        ASSERT_TRUE(glance->Held());
        std::thread done([&glance] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            glance.reset();
        });
        EXPECT_FALSE(updater::InstallLock::IsBusy(inst, std::chrono::seconds(10)));
        done.join();
    }

    {
        // Starts refused at once ask at once: a question under way (its shared lock) is no install,
        // for a question asked meanwhile, however long that one watches.
        const int other = ::open(inst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
        EXPECT_FALSE(updater::InstallLock::IsBusy(inst));
        EXPECT_FALSE(updater::InstallLock::IsBusy(inst, std::chrono::milliseconds(100)));
        ::close(other);
    }

    // A question under way, from the locker's point of view: a shared lock let go a moment later.
    const int asking = ::open(inst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(asking, LOCK_SH | LOCK_NB), 0);
    std::thread answered([asking] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ::close(asking);
    });
    const updater::InstallLock recovery(inst);
    answered.join();
    EXPECT_TRUE(recovery.Held());
    EXPECT_FALSE(recovery.Busy());
}

} // namespace
