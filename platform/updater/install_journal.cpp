#include "platform/updater/install_journal.h"

#include "platform/os/files.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace updater {

namespace {

const char kMagic[] = "HVJOURN1";
const std::size_t kMagicSize = 8;
const std::uint32_t kMaxPayload = 3 * 4096 + 64; // two paths of at most PATH_MAX and the fields
const std::uint32_t kMaxEntries = 1u << 20;      // far above any real update
const std::size_t kMaxJournalBytes = 64u << 20;  // what a journal of kMaxEntries may take
const mode_t kPermissionBits = 0777;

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

// Applies one record to the journal read so far; false when it does not belong there.
bool ApplyRecord(const std::string& payload, Journal* journal)
{
    Fields fields(payload);
    std::uint8_t type = 0;
    if (!fields.U8(&type))
        return false;
    const bool planComplete = journal->begun && journal->entries.size() == journal->planned;
    switch (type) {
    case kBegin:
        if (journal->begun || !fields.U32(&journal->planned) || journal->planned > kMaxEntries)
            return false;
        journal->begun = true;
        break;
    case kEntry: {
        JournalEntry entry;
        if (!journal->begun || planComplete || !ReadEntry(fields, &entry))
            return false;
        journal->entries.push_back(std::move(entry));
        break;
    }
    case kPlaced: {
        std::uint32_t index = 0;
        if (!planComplete || journal->committed || journal->undone || !fields.U32(&index) || index >= journal->planned)
            return false;
        journal->placed.push_back(index);
        break;
    }
    case kCommit:
        if (!planComplete || journal->committed || journal->undone)
            return false;
        journal->committed = true;
        break;
    case kUndone:
        if (!journal->begun || journal->committed || journal->undone)
            return false;
        journal->undone = true;
        break;
    default:
        return false;
    }
    return fields.AtEnd();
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

// Undoes one planned entry; false when it could not be undone.
class Undo {
public:
    Undo(int root, RecoveryReport& report) : root_(root), report_(report) { }

    bool Entry(std::size_t index, const JournalEntry& entry)
    {
        if (!IsValidEntry(entry)) {
            Note("refused entry " + std::to_string(index) + " (a path outside the installation's own files)");
            return true; // nothing it names is touched, so nothing of it is left half-done here
        }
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
        RemoveFile(parent.get(), TempNameFor(index));
        RemoveBackupTemp(index, entry);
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

private:
    void Note(const std::string& text) { report_.notes.push_back(text); }

    bool Restore(int parent, const std::string& leaf, std::size_t index, const JournalEntry& entry)
    {
        UniqueFd savedParent;
        std::string savedLeaf;
        struct stat saved { };
        if (!OpenParent(root_, entry.saved, &savedParent, &savedLeaf) ||
            !StatEntry(savedParent.get(), savedLeaf, &saved)) {
            Note("the old bytes of " + entry.target + " are missing");
            return false;
        }
        if (SameEntry(savedParent.get(), savedLeaf, parent, leaf))
            return true; // never replaced
        if (!RestoreEntry(savedParent.get(), savedLeaf, parent, leaf, TempNameFor(index))) {
            Note("cannot restore " + entry.target);
            return false;
        }
        if (S_ISREG(saved.st_mode) && (saved.st_mode & kPermissionBits) != (entry.mode & kPermissionBits) &&
            ::fchmodat(parent, leaf.c_str(), entry.mode & kPermissionBits, 0) != 0) {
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
    void RemoveBackupTemp(std::size_t index, const JournalEntry& entry)
    {
        UniqueFd parent;
        std::string leaf;
        if (entry.kind == JournalEntry::Kind::Replaced &&
            OpenParent(root_, std::string(kBackupFolderName) + "/" + entry.target, &parent, &leaf))
            RemoveFile(parent.get(), TempNameFor(index));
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

bool ReadWholeFile(int root, const char* name, std::string* bytes, bool* missing)
{
    const UniqueFd file(::openat(root, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    *missing = !file.valid() && errno == ENOENT;
    if (!file.valid())
        return false;
    return ReadChunks(file.get(), [bytes](const char* data, std::size_t size) {
        // What lies past the largest journal cannot be a journal's; it is dropped.
        bytes->append(data, std::min(size, kMaxJournalBytes - std::min(kMaxJournalBytes, bytes->size())));
        return true;
    });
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

// --- test checkpoints ------------------------------------------------------------------------

struct Checkpoints {
    bool enabled = false;
    long stopAt = -1;
    std::string stopName;
    int log = -1;
    long count = 0;
};

Checkpoints& TheCheckpoints()
{
    static Checkpoints checkpoints;
    return checkpoints;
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
        const std::string header = bytes.substr(at, 8);
        Fields head(header);
        std::uint32_t size = 0, crc = 0;
        if (!head.U32(&size) || !head.U32(&crc) || size > kMaxPayload || bytes.size() - at - 8 < size) {
            journal.damage = "cut short at byte " + std::to_string(at);
            break;
        }
        const std::string payload = bytes.substr(at + 8, size);
        if (Crc(payload) != crc || !ApplyRecord(payload, &journal)) {
            journal.damage = "damaged record at byte " + std::to_string(at);
            break;
        }
        at += 8 + size;
        journal.length = at;
    }
    if (journal.damage.empty() && (!journal.begun || journal.entries.size() < journal.planned))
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
    return IsPlainRelativePath(target) && target != kUpdateFolderName &&
           !StartsWith(target, std::string(kUpdateFolderName) + "/") && target != kJournalName &&
           target != kJournalTempName;
}

InstallLock::InstallLock(const std::string& installation) : root_(OpenFolder(installation))
{
    held_ = root_.valid() && ::flock(root_.get(), LOCK_EX | LOCK_NB) == 0;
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
    RemoveFile(root, kJournalTempName); // a journal never finished: nothing was changed yet
    std::string bytes;
    bool missing = false;
    if (!ReadWholeFile(root, kJournalName, &bytes, &missing)) {
        if (missing) {
            RemoveReplacerFolders(root); // left by an install stopped before its journal was written
        } else {
            report.outcome = RecoveryReport::Outcome::Failed;
            report.notes.push_back("the install journal cannot be read");
        }
        return report;
    }
    const Journal journal = ReadJournal(bytes);
    report.notes.push_back(Summary(journal));
    if (!journal.damage.empty())
        report.notes.push_back("the install journal is " + journal.damage);
    if (journal.committed) {
        const bool done = FinishCommittedInstall(lock);
        report.notes.push_back(done ? "finished the new version: removed the update folder"
                                    : "cannot remove the update folder");
        report.outcome = done ? RecoveryReport::Outcome::Finished : RecoveryReport::Outcome::Failed;
        return report;
    }
    report.outcome = RecoveryReport::Outcome::Failed;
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

void EnableTestCheckpoints()
{
    Checkpoints& checkpoints = TheCheckpoints();
    checkpoints.enabled = true;
    if (const char* stop = std::getenv("HALVORIN_TEST_STOP_AT")) {
        char* end = nullptr;
        const long number = std::strtol(stop, &end, 10);
        if (*stop != '\0' && *end == '\0')
            checkpoints.stopAt = number;
        else
            checkpoints.stopName = stop;
    }
    if (const char* log = std::getenv("HALVORIN_TEST_STEP_LOG"))
        checkpoints.log = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void TestCheckpoint(const std::string& name)
{
    Checkpoints& checkpoints = TheCheckpoints();
    if (!checkpoints.enabled)
        return;
    ++checkpoints.count;
    if (checkpoints.log >= 0) {
        const std::string line = std::to_string(checkpoints.count) + " " + name + "\n";
        if (::write(checkpoints.log, line.data(), line.size()) < 0)
            return;
    }
    const bool named = !checkpoints.stopName.empty() &&
                       (name == checkpoints.stopName ||
                        name.compare(0, checkpoints.stopName.size() + 1, checkpoints.stopName + " ") == 0);
    if (checkpoints.count == checkpoints.stopAt || named)
        ::raise(SIGSTOP);
}

} // namespace updater
