#include "platform/updater/install_journal.h"

#include "platform/os/files.h"
#include "platform/os/process.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace updater {

namespace {

const char kMagic[] = "HVJOURN1";
const std::size_t kMagicSize = 8;
const std::size_t kHeaderSize = 8;               // a record's length and CRC
const std::uint32_t kMaxPayload = 3 * 4096 + 64; // two paths of at most PATH_MAX and the fields
const std::uint32_t kMaxProgressPayload = 5;     // Placed: the type and an index
const std::uint32_t kMaxEntries = 1u << 20;      // far above any real update
const std::size_t kMaxJournalBytes = 64u << 20;  // what a journal of kMaxEntries may take
const mode_t kPermissionBits = 0777;
const std::size_t kMaxEntryNotes = 20; // notes on single entries; more are only counted

enum RecordType : std::uint8_t { kBegin = 1, kEntry = 2, kPlaced = 3, kCommit = 4, kUndone = 5 };

// --- encoding --------------------------------------------------------------------------------

void PutU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void PutText(std::string& out, const std::string& text)
{
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

std::uint32_t Crc(const std::string& payload)
{
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size())));
}

std::string Record(const std::string& payload)
{
    std::string out;
    PutU32(out, static_cast<std::uint32_t>(payload.size()));
    PutU32(out, Crc(payload));
    return out + payload;
}

// --- decoding --------------------------------------------------------------------------------

// Reads fields from one payload; every read fails once the payload is used up.
class Fields {
public:
    explicit Fields(const std::string& data) : data_(data) { }
    bool U8(std::uint8_t* value)
    {
        if (data_.size() - at_ < 1)
            return false;
        *value = static_cast<std::uint8_t>(data_[at_++]);
        return true;
    }
    bool U32(std::uint32_t* value)
    {
        if (data_.size() - at_ < 4)
            return false;
        *value = 0;
        for (int i = 0; i < 4; ++i)
            *value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(data_[at_ + i])) << (8 * i);
        at_ += 4;
        return true;
    }
    bool Text(std::string* text)
    {
        std::uint32_t size = 0;
        if (!U32(&size) || data_.size() - at_ < size)
            return false;
        *text = data_.substr(at_, size);
        at_ += size;
        return true;
    }
    bool AtEnd() const { return at_ == data_.size(); }

private:
    const std::string& data_;
    std::size_t at_ = 0;
};

bool ReadEntry(Fields& fields, JournalEntry* entry)
{
    std::uint8_t kind = 0;
    if (!fields.U8(&kind) || kind < 1 || kind > 3)
        return false;
    entry->kind = static_cast<JournalEntry::Kind>(kind);
    return fields.U32(&entry->mode) && fields.Text(&entry->target) && fields.Text(&entry->saved);
}

bool PlanComplete(const Journal& journal) { return journal.begun && journal.entries.size() == journal.planned; }

// Applies one record to the journal read so far; false (and the journal unchanged) when it
// does not belong there.
bool ApplyRecord(const std::string& payload, Journal* journal)
{
    Fields fields(payload);
    std::uint8_t type = 0;
    if (!fields.U8(&type))
        return false;
    const bool planComplete = PlanComplete(*journal);
    const bool inProgress = planComplete && !journal->committed && !journal->undone;
    switch (type) {
    case kBegin: {
        std::uint32_t planned = 0;
        if (journal->begun || !fields.U32(&planned) || planned > kMaxEntries || !fields.AtEnd())
            return false;
        journal->begun = true;
        journal->planned = planned;
        return true;
    }
    case kEntry: {
        JournalEntry entry;
        if (!journal->begun || planComplete || !ReadEntry(fields, &entry) || !fields.AtEnd())
            return false;
        journal->entries.push_back(std::move(entry));
        return true;
    }
    case kPlaced: {
        std::uint32_t index = 0;
        if (!inProgress || !fields.U32(&index) || index >= journal->planned || !fields.AtEnd())
            return false;
        journal->placed.push_back(index);
        return true;
    }
    case kCommit:
    case kUndone:
        if (!inProgress || !fields.AtEnd())
            return false;
        (type == kCommit ? journal->committed : journal->undone) = true;
        return true;
    default:
        return false;
    }
}

// Whether the record at `at` that does not hold (its header says `size`) is the tail of a
// write cut short rather than damage: nothing follows it, or only zero bytes.
bool IsCutWrite(const std::string& bytes, std::size_t at, std::uint32_t size)
{
    const std::size_t rest = bytes.size() - at;
    if (rest < kHeaderSize || (size <= kMaxProgressPayload && rest <= kHeaderSize + size))
        return true;
    return bytes.find_first_not_of('\0', at) == std::string::npos;
}

// --- recovery --------------------------------------------------------------------------------

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string RollbackFolder() { return std::string(kUpdateFolderName) + "/" + kRollbackFolderName; }

bool IsSavedPath(const std::string& saved)
{
    const std::string folder = RollbackFolder() + "/";
    return StartsWith(saved, folder) && IsPlainRelativePath(saved) &&
           saved.find('/', folder.size()) == std::string::npos;
}

bool IsValidEntry(const JournalEntry& entry)
{
    if (!IsJournalTarget(entry.target))
        return false;
    return entry.kind != JournalEntry::Kind::Replaced || IsSavedPath(entry.saved);
}

bool SameEntry(int parentA, const std::string& leafA, int parentB, const std::string& leafB)
{
    struct stat a {
    }, b{};
    return StatEntry(parentA, leafA, &a) && StatEntry(parentB, leafB, &b) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Whether the saved copy of `entry` may be restored: a regular file that no other name shares,
// or whose only other name is the target itself (an install stopped before it replaced the file
// saves it as a hard link). Restoring a file that something else names, perhaps outside the
// installation, would put that file in the installation and give it the entry's mode.
bool IsSavedCopy(int root, int rollback, const JournalEntry& entry)
{
    const std::string leaf = entry.saved.substr(RollbackFolder().size() + 1);
    struct stat status { };
    if (!StatEntry(rollback, leaf, &status) || !S_ISREG(status.st_mode))
        return false;
    if (status.st_nlink == 1)
        return true;
    UniqueFd parent;
    std::string targetLeaf;
    return status.st_nlink == 2 && OpenParent(root, entry.target, &parent, &targetLeaf) &&
           SameEntry(rollback, leaf, parent.get(), targetLeaf);
}

// Why recovery must not act on the journal's entries, or empty: an entry names a path that is
// no file of the installation's own (the install writes none, so the journal is not what it
// wrote), or a saved copy it would restore is missing, no regular file or shared with another
// name. Checked before anything is changed.
std::string UnusableEntry(int root, const Journal& journal)
{
    const auto isRefused = [](const JournalEntry& entry) { return !IsValidEntry(entry); };
    const auto refused = std::find_if(journal.entries.begin(), journal.entries.end(), isRefused);
    if (refused != journal.entries.end())
        return "the install journal names " + std::to_string(std::count_if(refused, journal.entries.end(), isRefused)) +
               " entries that are no files of the installation's own, the first entry " +
               std::to_string(refused - journal.entries.begin()) + " (" + refused->target + ")";
    if (journal.committed || journal.undone)
        return std::string();
    const UniqueFd update = OpenSubfolder(root, kUpdateFolderName);
    const UniqueFd rollback = update.valid() ? OpenSubfolder(update.get(), kRollbackFolderName) : UniqueFd();
    for (std::size_t i = 0; i < journal.entries.size(); ++i) {
        const JournalEntry& entry = journal.entries[i];
        if (entry.kind == JournalEntry::Kind::Replaced &&
            !(rollback.valid() && IsSavedCopy(root, rollback.get(), entry)))
            return "the saved copy of entry " + std::to_string(i) +
                   " is missing, no regular file, or a file with another name";
    }
    return std::string();
}

// Removes a temporary file that an install or a recovery left in `parent` and syncs the
// folder when one went; a folder of that name is not theirs and stays.
bool RemoveTemp(int parent, const std::string& name)
{
    if (::unlinkat(parent, name.c_str(), 0) == 0)
        return SyncFd(parent);
    return errno == ENOENT || errno == EISDIR;
}

// Gives the regular file `leaf` the permission bits of `mode` through its own descriptor (a
// link is never followed) and syncs it.
bool RestoreMode(int parent, const std::string& leaf, mode_t mode)
{
    struct stat status { };
    if (StatEntry(parent, leaf, &status) && S_ISREG(status.st_mode) &&
        (status.st_mode & kPermissionBits) == (mode & kPermissionBits))
        return true;
    const UniqueFd file(::openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return file.valid() && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::fchmod(file.get(), mode & kPermissionBits) == 0 && SyncFd(file.get());
}

// Undoes one planned entry; false when it could not be undone.
class Undo {
public:
    Undo(int root, RecoveryReport& report) : root_(root), report_(report) { }

    // `entry` is valid (UnusableEntry has checked every entry).
    bool Entry(std::size_t index, const JournalEntry& entry)
    {
        UniqueFd parent;
        std::string leaf;
        if (!OpenParent(root_, entry.target, &parent, &leaf)) {
            // The install makes no link and removes no folder: an entry behind one is not the
            // install's, and a folder that went holds nothing of it any more.
            if (errno == ENOENT)
                return true; // a folder the install had not made yet
            const bool notOurs = errno == ELOOP || errno == ENOTDIR;
            Note((notOurs ? "left " : "cannot reach ") + entry.target + ": a folder on its way is a link or no folder");
            return notOurs;
        }
        if (!RemoveTemp(parent.get(), TempNameFor(index)) || !RemoveBackupTemp(index, entry)) {
            Note("cannot remove a temporary file of " + entry.target);
            return false;
        }
        switch (entry.kind) {
        case JournalEntry::Kind::Replaced:
            return Restore(parent.get(), leaf, index, entry);
        case JournalEntry::Kind::Added:
            return RemoveAdded(parent.get(), leaf, entry);
        case JournalEntry::Kind::AddedFolder:
            return RemoveAddedFolder(parent.get(), leaf, entry);
        }
        return false;
    }

    int restored = 0, removed = 0;
    std::size_t notes = 0; // notes on single entries, also those past kMaxEntryNotes

private:
    void Note(const std::string& text)
    {
        if (notes++ < kMaxEntryNotes)
            report_.notes.push_back(text);
    }

    bool Restore(int parent, const std::string& leaf, std::size_t index, const JournalEntry& entry)
    {
        // The saved copy is a regular file of its own (UnusableEntry has checked it).
        UniqueFd savedParent;
        std::string savedLeaf;
        if (!OpenParent(root_, entry.saved, &savedParent, &savedLeaf)) {
            Note("the old bytes of " + entry.target + " are missing");
            return false;
        }
        if (SameEntry(savedParent.get(), savedLeaf, parent, leaf))
            return true; // never replaced
        if (!RestoreEntry(savedParent.get(), savedLeaf, parent, leaf, TempNameFor(index))) {
            Note("cannot restore " + entry.target);
            return false;
        }
        if (!RestoreMode(parent, leaf, entry.mode)) {
            Note("cannot restore the mode of " + entry.target);
            return false;
        }
        ++restored;
        return true;
    }

    bool RemoveAdded(int parent, const std::string& leaf, const JournalEntry& entry)
    {
        struct stat status { };
        if (!StatEntry(parent, leaf, &status))
            return true;
        if (S_ISDIR(status.st_mode)) {
            Note("left " + entry.target + ": a folder where the update added a file");
            return true;
        }
        if (!RemoveFile(parent, leaf) || !SyncFd(parent)) {
            Note("cannot remove " + entry.target);
            return false;
        }
        ++removed;
        return true;
    }

    bool RemoveAddedFolder(int parent, const std::string& leaf, const JournalEntry& entry)
    {
        if (::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) == 0) {
            ++removed;
            return SyncFd(parent);
        }
        if (errno == ENOENT)
            return true;
        if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR) {
            Note("left " + entry.target + ": it holds files that are not the update's");
            return true;
        }
        Note("cannot remove the folder " + entry.target);
        return false;
    }

    // A backup being written when the install stopped.
    bool RemoveBackupTemp(std::size_t index, const JournalEntry& entry)
    {
        UniqueFd parent;
        std::string leaf;
        return entry.kind != JournalEntry::Kind::Replaced ||
               !OpenParent(root_, std::string(kBackupFolderName) + "/" + entry.target, &parent, &leaf) ||
               RemoveTemp(parent.get(), TempNameFor(index));
    }

    int root_;
    RecoveryReport& report_;
};

} // namespace

bool RemoveReplacerFolders(int root)
{
    const UniqueFd update = OpenSubfolder(root, kUpdateFolderName);
    if (!update.valid())
        return errno == ENOENT;
    return RemoveTree(update.get(), kStagingFolderName) && RemoveTree(update.get(), kRollbackFolderName) &&
           SyncFd(update.get());
}

namespace {

bool RemoveJournal(int root) { return RemoveFile(root, kJournalName) && SyncFd(root); }

// Reads the journal's bytes. Only a regular file no larger than any journal is one: it is
// opened without following a link and without blocking (a FIFO would hold the start for ever),
// and its size is checked before anything is read. Empty `why` with no bytes: there is none.
bool ReadJournalFile(int root, std::string* bytes, std::string* why)
{
    const UniqueFd file(::openat(root, kJournalName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        if (errno != ENOENT)
            *why = errno == ELOOP ? "a link" : "not readable";
        return false;
    }
    struct stat status { };
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        *why = "no regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(status.st_size) > kMaxJournalBytes) {
        *why = "larger than any journal (" + std::to_string(status.st_size) + " bytes)";
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    bytes->reserve(size);
    const bool read = ReadChunks(file.get(), [bytes, size](const char* data, std::size_t n) {
        bytes->append(data, std::min(n, size - bytes->size()));
        return bytes->size() < size; // what was appended since fstat is no journal's
    });
    if (!read && bytes->size() < size) {
        *why = "not readable";
        return false;
    }
    return true;
}

std::string Summary(const Journal& journal)
{
    return "install journal: " + std::to_string(journal.entries.size()) + " of " + std::to_string(journal.planned) +
           " planned entries, " + std::to_string(journal.placed.size()) + " placed, " +
           (journal.committed ? "committed" : "not committed");
}

// Undoes every planned entry, newest first; false when one could not be undone.
bool UndoEntries(int root, const Journal& journal, RecoveryReport& report)
{
    Undo undo(root, report);
    bool all = true;
    for (std::size_t i = journal.entries.size(); i-- > 0;) {
        all = undo.Entry(i, journal.entries[i]) && all;
        TestCheckpoint("undo " + std::to_string(i));
    }
    if (undo.notes > kMaxEntryNotes)
        report.notes.push_back("and " + std::to_string(undo.notes - kMaxEntryNotes) + " more notes on single entries");
    report.notes.push_back("undid the install: " + std::to_string(undo.restored) + " files restored, " +
                           std::to_string(undo.removed) + " added files and folders removed");
    return all;
}

// Appends Undone to the journal's readable part and syncs it, so that a recovery cut short
// after this point does not look for the saved old bytes again.
bool MarkUndone(int root, const Journal& journal)
{
    const UniqueFd file(::openat(root, kJournalName, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    const std::string record = Record(std::string(1, static_cast<char>(kUndone)));
    return file.valid() && ::ftruncate(file.get(), static_cast<off_t>(journal.length)) == 0 &&
           ::pwrite(file.get(), record.data(), record.size(), static_cast<off_t>(journal.length)) ==
               static_cast<ssize_t>(record.size()) &&
           SyncFd(file.get());
}

CheckpointHandler& TheCheckpointHandler()
{
    static CheckpointHandler handler;
    return handler;
}

} // namespace

Journal ReadJournal(const std::string& bytes)
{
    Journal journal;
    if (bytes.size() < kMagicSize || bytes.compare(0, kMagicSize, kMagic) != 0) {
        journal.damage = "no journal header";
        return journal;
    }
    std::size_t at = kMagicSize;
    journal.length = at;
    while (at < bytes.size()) {
        const std::string header = bytes.substr(at, kHeaderSize);
        Fields head(header);
        std::uint32_t size = 0, crc = 0;
        const bool whole =
            head.U32(&size) && head.U32(&crc) && size <= kMaxPayload && bytes.size() - at - kHeaderSize >= size;
        const std::string payload = whole ? bytes.substr(at + kHeaderSize, size) : std::string();
        if (!whole || Crc(payload) != crc || !ApplyRecord(payload, &journal)) {
            if (IsCutWrite(bytes, at, size))
                journal.cut = true;
            else
                journal.damage = "damaged at byte " + std::to_string(at) + ", with more after it";
            break;
        }
        at += kHeaderSize + size;
        journal.length = at;
    }
    if (journal.damage.empty() && !PlanComplete(journal))
        journal.damage = "cut short in its plan";
    return journal;
}

std::string EncodeJournalStart(const std::vector<JournalEntry>& entries)
{
    std::string out(kMagic, kMagicSize);
    std::string begin(1, static_cast<char>(kBegin));
    PutU32(begin, static_cast<std::uint32_t>(entries.size()));
    out += Record(begin);
    for (const JournalEntry& entry : entries) {
        std::string payload(1, static_cast<char>(kEntry));
        payload.push_back(static_cast<char>(entry.kind));
        PutU32(payload, entry.mode);
        PutText(payload, entry.target);
        PutText(payload, entry.saved);
        out += Record(payload);
    }
    return out;
}

std::string EncodePlacedRecord(std::uint32_t index)
{
    std::string payload(1, static_cast<char>(kPlaced));
    PutU32(payload, index);
    return Record(payload);
}

std::string EncodeCommitRecord() { return Record(std::string(1, static_cast<char>(kCommit))); }

std::string SavedPathFor(std::size_t index) { return RollbackFolder() + "/" + std::to_string(index); }

std::string TempNameFor(std::size_t index) { return ".halvorin-" + std::to_string(index); }

bool IsJournalTarget(const std::string& target)
{
    const auto inFolder = [&target](const char* folder) {
        return target == folder || StartsWith(target, std::string(folder) + "/");
    };
    return IsPlainRelativePath(target) && !inFolder(kUpdateFolderName) && !inFolder(kBackupFolderName) &&
           target != kJournalName && target != kJournalTempName;
}

namespace {

// How long a locker waits out shared locks (InstallLock::IsBusy's instant) when no exclusive
// holder is there.
const auto kProbeWait = std::chrono::seconds(1);

// Takes the exclusive lock of the open folder `fd`: 0, or the errno of the refusal (EWOULDBLOCK
// when an install or a recovery holds it). Shared locks alone are probes of starts being refused:
// they go within an instant, and are waited out.
int LockExclusively(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + kProbeWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK)
            return errno;
        // Only an exclusive holder refuses a shared lock.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
            return errno;
        ::flock(fd, LOCK_UN);
        if (std::chrono::steady_clock::now() >= deadline)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

InstallLock::InstallLock(const std::string& installation) : root_(OpenFolder(installation))
{
    const int error = root_.valid() ? LockExclusively(root_.get()) : EBADF;
    held_ = root_.valid() && error == 0;
    busy_ = error == EWOULDBLOCK;
}

InstallLock InstallLock::TakeOver(const std::string& installation)
{
    const int handed = os::kHandedDescriptor;
    struct stat given { };
    struct stat folder { };
    const UniqueFd root = OpenFolder(installation);
    const bool isInstallation = root.valid() && ::fstat(handed, &given) == 0 && S_ISDIR(given.st_mode) &&
                                ::fstat(root.get(), &folder) == 0 && given.st_dev == folder.st_dev &&
                                given.st_ino == folder.st_ino;
    // flock on the open folder that already holds the lock keeps it (and takes a free one).
    if (!isInstallation || ::fcntl(handed, F_SETFD, FD_CLOEXEC) != 0 || ::flock(handed, LOCK_EX | LOCK_NB) != 0)
        return InstallLock(installation);
    InstallLock lock;
    lock.root_ = UniqueFd(handed);
    lock.held_ = true;
    lock.handedOver_ = true;
    return lock;
}

bool InstallLock::IsBusy(const std::string& installation, std::chrono::milliseconds throughout)
{
    const UniqueFd root = OpenFolder(installation);
    if (!root.valid())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + throughout;
    // Refused only by an exclusive holder; a shared lock taken is let go at once, so that a
    // locker meanwhile waits out no more than an instant.
    while (::flock(root.get(), LOCK_SH | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::flock(root.get(), LOCK_UN);
    return false;
}

void InstallLock::SignTakenOver()
{
    struct stat pipeEnd { };
    if (!handedOver_ || ::fstat(kTakenOverDescriptor, &pipeEnd) != 0 || !S_ISFIFO(pipeEnd.st_mode))
        return;
    const char sign = 1;
    (void)!::write(kTakenOverDescriptor, &sign, 1);
    ::close(kTakenOverDescriptor);
    handedOver_ = false;
}

bool JournalWriter::Start(const std::vector<JournalEntry>& entries)
{
    const std::string bytes = EncodeJournalStart(entries);
    os::ReplaceOptions options;
    options.mode = os::FileMode::KeepOld(0644);
    options.temp = kJournalTempName;
    if (!os::ReplaceFileAt(root_, kJournalName, os::FillWith(bytes), options))
        return false;
    file_ = UniqueFd(::openat(root_, kJournalName, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    return file_.valid();
}

bool JournalWriter::Placed(std::uint32_t index)
{
    const std::string record = EncodePlacedRecord(index);
    return os::WriteAll(file_.get(), record.data(), record.size());
}

bool JournalWriter::Commit()
{
    const std::string record = EncodeCommitRecord();
    return os::WriteAll(file_.get(), record.data(), record.size()) && SyncFd(file_.get());
}

bool FinishCommittedInstall(const InstallLock& lock, const std::function<void()>& removed)
{
    return RemoveTree(lock.Root(), kUpdateFolderName, removed) && SyncFd(lock.Root()) && RemoveJournal(lock.Root());
}

RecoveryReport RecoverInstall(const InstallLock& lock)
{
    RecoveryReport report;
    const int root = lock.Root();
    std::string bytes, why;
    if (!ReadJournalFile(root, &bytes, &why)) {
        if (why.empty()) { // no journal: what an install stopped before writing it left goes
            RemoveTemp(root, kJournalTempName);
            RemoveReplacerFolders(root);
        } else {
            report.outcome = RecoveryReport::Outcome::Refused;
            report.notes.push_back("the install journal is " + why + "; nothing was changed");
        }
        return report;
    }
    const Journal journal = ReadJournal(bytes);
    report.notes.push_back(Summary(journal));
    const std::string obstacle =
        journal.damage.empty() ? UnusableEntry(root, journal) : "the install journal is " + journal.damage;
    if (!obstacle.empty()) {
        report.outcome = RecoveryReport::Outcome::Refused;
        report.notes.push_back(obstacle + "; nothing was changed");
        return report;
    }
    if (journal.cut)
        report.notes.push_back("the install journal ends in a write cut short at byte " +
                               std::to_string(journal.length));
    report.outcome = RecoveryReport::Outcome::Failed;
    if (!RemoveTemp(root, kJournalTempName)) { // a journal written again, never finished
        report.notes.push_back("cannot remove " + std::string(kJournalTempName));
        return report;
    }
    if (journal.committed) {
        const bool done = FinishCommittedInstall(lock);
        report.notes.push_back(done ? "finished the new version: removed the update folder"
                                    : "cannot remove the update folder");
        report.outcome = done ? RecoveryReport::Outcome::Finished : RecoveryReport::Outcome::Failed;
        return report;
    }
    if (!journal.undone) {
        if (!UndoEntries(root, journal, report) || !MarkUndone(root, journal))
            return report;
        TestCheckpoint("undone");
    }
    if (!RemoveReplacerFolders(root) || !RemoveJournal(root)) {
        report.notes.push_back("cannot remove the replacer's folders in the update folder or the journal");
        return report;
    }
    report.notes.push_back("the old version is installed again; the update folder is as it was");
    report.outcome = RecoveryReport::Outcome::RolledBack;
    return report;
}

std::string RunningProgramPath()
{
    std::string path = os::GetExecutablePath();
    const std::string replaced = " (deleted)";
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0 && path.size() > replaced.size() &&
        path.compare(path.size() - replaced.size(), replaced.size(), replaced) == 0)
        path.erase(path.size() - replaced.size());
    return path;
}

bool IsRunningProgram(const std::string& path)
{
    struct stat running {
    }, installed{};
    return ::stat("/proc/self/exe", &running) == 0 && ::stat(path.c_str(), &installed) == 0 &&
           running.st_dev == installed.st_dev && running.st_ino == installed.st_ino;
}

void SetTestCheckpointHandler(CheckpointHandler handler) { TheCheckpointHandler() = std::move(handler); }

void TestCheckpoint(const std::string& name)
{
    if (const CheckpointHandler& handler = TheCheckpointHandler())
        handler(name);
}

} // namespace updater
