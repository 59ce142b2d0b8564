#pragma once
// The journal of an update install, kept on disk in the installation so that an install cut
// short by a kill or a power cut is made whole at the next start, by the replacer before it
// installs or by the application before its update check.
//
// Files, relative to the installation folder:
//   .halvorin-journal       the journal (written as .halvorin-journal.new, then renamed)
//   update/.rollback/<n>    the old bytes of the n-th planned file (a hard link when the old file
//                           has no other name, else a copy)
//   update/.staging/        the update's unpacked archives
//   <folder>/.halvorin-<n>  the n-th planned file while it is being written, before its rename
//
// Format: the 8 bytes "HVJOURN1", then records. A record is its payload's length and the
// payload's CRC-32 (both 32-bit little-endian), then the payload, whose first byte is the type:
//   1 Begin   u32 number of planned entries; it is followed by exactly that many Entry records
//   2 Entry   u8 kind (1 replaced, 2 added file, 3 added folder), u32 old mode, text target,
//             text saved (a text is a u32 length and its bytes; paths are relative, '/'-separated)
//   3 Placed  u32 index of the entry just placed
//   4 Commit  every planned entry is placed and synced
//   5 Undone  (written by recovery) every planned entry is undone; only the clean-up is left
//
// Only the last record can be cut short by a kill or a power cut: the plan (magic, Begin and
// every Entry) is synced before the journal gets its name, and progress is only ever appended.
// So a record that is cut short, does not match its CRC, or does not belong where it stands is
// a cut write when it is the last thing in the file (its header is incomplete, or it is no
// longer than a progress record and reaches the end of the file) or only zero bytes follow its
// start (a file system may extend a file before the appended bytes reach it). Anything else is
// damage: a plan that is not complete, or a bad record with more bytes after it.
//
// The install (the replacer) keeps this order:
//   1. the old bytes of every file to be replaced are saved in update/.rollback, which is synced;
//   2. the journal with Begin and every Entry is written, synced, renamed, the folder synced;
//   3. folders are made and files placed in the order of the entries, each file synced before
//      its rename and its folder after; a Placed record follows each;
//   4. Commit is appended and synced; the update folder is removed; the journal is removed.
// So the journal is complete before the first change, and Commit is durable only once the new
// version is. Recovery (RecoverInstall) therefore makes the installation exactly one version,
// and only when it can finish: a journal that is damaged, is no regular file or is larger than
// any journal, that names an entry the install never writes (below), or that needs a saved copy
// that is missing, no regular file or a file with another name (other than the target an
// install stopped before replacing), makes it change nothing (the journal stays, and the
// installation is as the interrupted install left it).
// Otherwise:
//   - without Commit, the old one: every planned entry is undone, newest first (replaced files
//     get their saved bytes and mode back, added files and folders go), then the replacer's
//     own folders in update/ go, which leaves the update folder as it was;
//   - with Commit, the new one: the update folder goes.
// Undoing is idempotent, so a recovery that is itself cut short is done again at the next
// start; once everything is undone it appends Undone, then removes the saved bytes and the
// journal. backup/ is never touched.
//
// The journal is outside input: an entry whose target is not a plain relative path inside the
// installation (outside update/ and backup/, and not the journal), or whose saved bytes are not
// in update/.rollback, is refused, and one refused entry makes the whole journal refused, as
// damage is; every path is walked without following links (install_tree.h), and only a regular
// file that no name outside the installation shares is ever restored.
#include "platform/os/process.h"
#include "platform/updater/install_tree.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace updater {

inline constexpr char kJournalName[] = ".halvorin-journal";
inline constexpr char kJournalTempName[] = ".halvorin-journal.new";
inline constexpr char kUpdateFolderName[] = "update";
inline constexpr char kBackupFolderName[] = "backup";
inline constexpr char kRollbackFolderName[] = ".rollback"; // inside the update folder
inline constexpr char kStagingFolderName[] = ".staging";   // inside the update folder

struct JournalEntry {
    enum class Kind : std::uint8_t { Replaced = 1, Added = 2, AddedFolder = 3 };
    Kind kind = Kind::Added;
    std::uint32_t mode = 0; // Replaced: the old file's mode
    std::string target;     // relative to the installation
    std::string saved;      // Replaced: the saved old bytes, relative to the installation
};

// What a journal's bytes say.
struct Journal {
    bool begun = false;        // the magic and the Begin record read
    std::uint32_t planned = 0; // the entries Begin announced
    std::vector<JournalEntry> entries;
    std::vector<std::uint32_t> placed;
    bool committed = false;
    bool undone = false;
    std::size_t length = 0; // bytes up to the end of the last record read
    bool cut = false;       // a write cut short follows the last record read
    std::string damage;     // empty, or why the journal cannot be trusted
};

Journal ReadJournal(const std::string& bytes);

// The journal as written before the first change: magic, Begin and the entries.
std::string EncodeJournalStart(const std::vector<JournalEntry>& entries);
std::string EncodePlacedRecord(std::uint32_t index);
std::string EncodeCommitRecord();

// The saved old bytes of entry `index`, relative to the installation.
std::string SavedPathFor(std::size_t index);
// The temporary name of entry `index` in its folder while it is written.
std::string TempNameFor(std::size_t index);
// A target the journal may name: a plain relative path, not in the update or the backup
// folder, not the journal.
bool IsJournalTarget(const std::string& target);

// The installation folder, opened and locked (an flock on the folder) while an install or a
// recovery runs in it; the lock goes with the process, also when it is killed.
//
// Handing the lock over: the application starts the replacer with the descriptor of its held lock
// at os::kHandedDescriptor and the write end of a pipe at kTakenOverDescriptor
// (os::StartAndAwaitSign), and the replacer takes the lock over (TakeOver). Both descriptors of
// the lock are one open folder, so the lock is held without a gap from before the replacer
// starts, also after the application has ended, until the replacer lets it go. Once it holds the
// installation, before it ends the application, the replacer signs on the pipe (SignTakenOver);
// the application ends only on that sign.
//
// A start that holds nothing of the installation and is not going to (one that is being refused)
// asks IsBusy. That takes a shared lock for an instant; a locker that meets only shared locks
// waits them out (a second at most) rather than take them for an install or a recovery.
inline constexpr int kTakenOverDescriptor = os::kHandedDescriptor + 1;

class InstallLock {
public:
    explicit InstallLock(const std::string& installation);
    // The lock handed over at os::kHandedDescriptor when that descriptor is the installation
    // folder (it is then this lock's, closed on exec and with the lock); otherwise the lock taken
    // as the constructor takes it.
    static InstallLock TakeOver(const std::string& installation);
    // Whether an install or a recovery holds the installation: now, or with `throughout`, for
    // that whole time (a start's own look at the installation lets it go within milliseconds, an
    // install holds it for seconds). Returns as soon as it is free, and holds nothing when it
    // returns.
    static bool IsBusy(const std::string& installation,
                       std::chrono::milliseconds throughout = std::chrono::milliseconds(0));
    bool Held() const { return held_; }
    // Another process (an install or a recovery) holds the lock.
    bool Busy() const { return busy_; }
    int Root() const { return root_.get(); }
    // For a lock handed over by the application (TakeOver): writes one byte to the pipe at
    // kTakenOverDescriptor and closes it, which tells the application that the installation is
    // held and that it may end. Nothing for a lock taken otherwise.
    void SignTakenOver();

private:
    InstallLock() = default;

    UniqueFd root_;
    bool held_ = false;
    bool busy_ = false;
    bool handedOver_ = false;
};

// Writes the journal in the order above. Single-threaded.
class JournalWriter {
public:
    explicit JournalWriter(const InstallLock& lock) : root_(lock.Root()) { }
    bool Start(const std::vector<JournalEntry>& entries);
    bool Placed(std::uint32_t index);
    bool Commit();

private:
    int root_;
    UniqueFd file_;
};

struct RecoveryReport {
    enum class Outcome {
        NoJournal,  // nothing to recover
        RolledBack, // the old version is installed again
        Finished,   // the new version was complete; its leftovers are gone
        Refused,    // the journal is damaged or recovery could not finish: nothing was changed
        Failed,     // something could not be undone; the journal stays for the next start
    };
    Outcome outcome = Outcome::NoJournal;
    std::vector<std::string> notes; // what was done and what was refused, one line each
};

// Recovers an unfinished install of the locked installation (see above). Without a journal it
// only removes what an install stopped before writing its journal left in the update folder.
RecoveryReport RecoverInstall(const InstallLock& lock);

// Removes the replacer's own folders (update/.staging and update/.rollback), which leaves the
// update folder as it was. True when they are gone.
bool RemoveReplacerFolders(int root);

// The last step of a committed install: removes the update folder (`removed` is called after
// each entry of it that went), then the journal. True when both are gone.
bool FinishCommittedInstall(const InstallLock& lock, const std::function<void()>& removed = {});

// The path the running program was started from, also once a file renamed over it has
// replaced it there (the system then names it "<path> (deleted)").
std::string RunningProgramPath();
// True when the file at `path` is the running program's own executable, not a copy of it or a
// file that has replaced it.
bool IsRunningProgram(const std::string& path);

// Named points of the install and of its recovery, for tests that stop the replacer at a
// chosen point. They do nothing until a handler is set, which only a test build of the
// replacer does: the installed program has none.
using CheckpointHandler = std::function<void(const std::string& name)>;
void SetTestCheckpointHandler(CheckpointHandler handler);
void TestCheckpoint(const std::string& name);

} // namespace updater
