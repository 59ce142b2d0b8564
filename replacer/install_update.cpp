// The journaled install of an update folder (installUpdate in update_files.h), in the order
// that platform/updater/install_journal.h sets out.
#include "platform/updater/install_journal.h"
#include "platform/updater/install_tree.h"
#include "replacer/diagnostics.h"
#include "replacer/update_files.h"
#include "replacer/update_tree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

using updater::JournalEntry;

const QStringList kNeverCopied = {"cfg.ini", "update.json"};
const unsigned long kLockRetryMs = 50;

// One planned change: its journal entry and, for a file, where its new bytes come from and
// the mode it gets.
struct Step {
    JournalEntry entry;
    QString source;
    mode_t mode = 0;
};

std::string parentOf(const std::string& relative)
{
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// Plans the install of the update's entries over the installation, before anything changes:
// what a target is now decides whether it is replaced or added, and a folder is added where
// none is. A later entry for the same file replaces the earlier one's source. Refused: a
// target in the update folder, a folder on the way that is a link or no folder, a file where
// the installation (or the update) has a folder, and a folder where it has a file.
class Planner {
public:
    explicit Planner(int root) : root_(root) { }

    bool add(const UpdateTreeEntry& item)
    {
        const std::string target = localPath(item.relative);
        if (!updater::IsJournalTarget(target))
            return refuse(item, "it is no place the update may write");
        return item.folder ? addFolder(item, target) : addFile(item, target);
    }

    std::vector<Step> steps;
    QString error;

private:
    enum class Now { Missing, Folder, Other, Unreachable };

    Now stateOf(const std::string& target, struct stat* status)
    {
        if (newFolders_.count(parentOf(target)) != 0)
            return Now::Missing;
        updater::UniqueFd parent;
        std::string leaf;
        if (!updater::OpenParent(root_, target, &parent, &leaf))
            return Now::Unreachable;
        if (!updater::StatEntry(parent.get(), leaf, status))
            return errno == ENOENT ? Now::Missing : Now::Unreachable;
        return S_ISDIR(status->st_mode) ? Now::Folder : Now::Other;
    }

    bool addFolder(const UpdateTreeEntry& item, const std::string& target)
    {
        if (files_.count(target) != 0)
            return refuse(item, "the update holds a file and a folder of this name");
        if (!folders_.insert(target).second)
            return true;
        struct stat status { };
        switch (stateOf(target, &status)) {
        case Now::Missing:
            newFolders_.insert(target);
            steps.push_back({{JournalEntry::Kind::AddedFolder, 0, target, std::string()}, QString(), 0});
            return true;
        case Now::Folder:
            return true;
        default:
            return refuse(item, "the installation has no plain folder there");
        }
    }

    bool addFile(const UpdateTreeEntry& item, const std::string& target)
    {
        if (folders_.count(target) != 0)
            return refuse(item, "the update holds a file and a folder of this name");
        const auto known = files_.find(target);
        if (known != files_.end()) {
            Step& step = steps[known->second];
            step.source = item.source;
            step.mode = installedMode(item.source, step.entry.mode);
            return true;
        }
        struct stat status { };
        JournalEntry entry{JournalEntry::Kind::Added, 0, target, std::string()};
        switch (stateOf(target, &status)) {
        case Now::Missing:
            break;
        case Now::Other:
            // Recovery restores only regular files, so nothing else is replaced.
            if (!S_ISREG(status.st_mode))
                return refuse(item, "the installation has a link or a special file there");
            entry = {JournalEntry::Kind::Replaced, status.st_mode, target, updater::SavedPathFor(steps.size())};
            break;
        default:
            return refuse(item, "the installation has a folder there, or no plain folder on the way");
        }
        files_[target] = steps.size();
        steps.push_back({entry, item.source, installedMode(item.source, entry.mode)});
        return true;
    }

    bool refuse(const UpdateTreeEntry& item, const char* why)
    {
        error = item.relative + ": " + why;
        return false;
    }

    int root_;
    std::map<std::string, std::size_t> files_; // target -> its step
    std::set<std::string> folders_;            // every folder target
    std::set<std::string> newFolders_;         // the folders the install adds
};

// Carries a plan out under the journal.
class Installer {
public:
    Installer(const updater::InstallLock& lock, std::vector<Step> steps) : lock_(lock), steps_(std::move(steps)) { }

    // Saves the old bytes of every file to be replaced in update/.rollback, and syncs it.
    bool saveOldBytes()
    {
        const int root = lock_.Root();
        const updater::UniqueFd update = updater::OpenSubfolder(root, updater::kUpdateFolderName);
        if (!update.valid() || !updater::RemoveTree(update.get(), updater::kRollbackFolderName) ||
            ::mkdirat(update.get(), updater::kRollbackFolderName, 0700) != 0)
            return false;
        const updater::UniqueFd rollback = updater::OpenSubfolder(update.get(), updater::kRollbackFolderName);
        const auto save = [&](std::size_t i, int parent, const std::string& leaf) {
            return updater::DuplicateEntry(parent, leaf, rollback.get(), std::to_string(i));
        };
        return rollback.valid() && forEachReplaced("save", save) && updater::SyncFd(rollback.get()) &&
               updater::SyncFd(update.get());
    }

    // Writes the journal, the backups, every folder and file in order, then commits and
    // removes the update folder and the journal.
    bool run()
    {
        std::vector<JournalEntry> entries;
        for (const Step& step : steps_)
            entries.push_back(step.entry);
        updater::JournalWriter journal(lock_);
        if (!journal.Start(entries))
            return false;
        updater::TestCheckpoint("journal written");
        if (!backUp())
            return false;
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            if (!place(i) || !journal.Placed(static_cast<std::uint32_t>(i)))
                return false;
            updater::TestCheckpoint("placed " + std::to_string(i) + " " + steps_[i].entry.target);
        }
        if (!journal.Commit())
            return false;
        updater::TestCheckpoint("committed");
        // Committed: from here a recovery finishes the new version, so a failure is not undone.
        updater::FinishCommittedInstall(lock_, [] { updater::TestCheckpoint("removing update"); });
        updater::TestCheckpoint("finished");
        return true;
    }

private:
    // Hands every installed file the plan replaces, in plan order, to `copy` (its step, its open
    // folder and its name), each followed by the checkpoint "<point> <step>"; false at the first
    // that cannot be reached or copied.
    bool forEachReplaced(const char* point, const std::function<bool(std::size_t, int, const std::string&)>& copy)
    {
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            const JournalEntry& entry = steps_[i].entry;
            if (entry.kind != JournalEntry::Kind::Replaced)
                continue;
            updater::UniqueFd parent;
            std::string leaf;
            if (!updater::OpenParent(lock_.Root(), entry.target, &parent, &leaf) || !copy(i, parent.get(), leaf))
                return false;
            updater::TestCheckpoint(std::string(point) + " " + std::to_string(i));
        }
        return true;
    }

    bool backUp()
    {
        if (!makeFolders(lock_.Root(), updater::kBackupFolderName))
            return false;
        const updater::UniqueFd backup = updater::OpenSubfolder(lock_.Root(), updater::kBackupFolderName);
        const auto save = [&](std::size_t i, int parent, const std::string& leaf) {
            return backupFile(parent, leaf, backup.get(), steps_[i].entry.target, i);
        };
        return backup.valid() && forEachReplaced("backup", save);
    }

    bool place(std::size_t i)
    {
        const Step& step = steps_[i];
        updater::UniqueFd parent;
        std::string leaf;
        if (!updater::OpenParent(lock_.Root(), step.entry.target, &parent, &leaf))
            return false;
        if (step.entry.kind == JournalEntry::Kind::AddedFolder)
            return (::mkdirat(parent.get(), leaf.c_str(), 0777) == 0 || errno == EEXIST) &&
                   updater::SyncFd(parent.get());
        return placeFile(step.source, parent.get(), leaf, i, step.mode,
                         [&] { updater::TestCheckpoint("written " + std::to_string(i) + " " + step.entry.target); });
    }

    const updater::InstallLock& lock_;
    std::vector<Step> steps_;
};

using Outcome = updater::RecoveryReport::Outcome;

// Recovers an unfinished install of the locked installation (updater::RecoverInstall), and
// writes what it did to stderr.
Outcome recover(const updater::InstallLock& lock)
{
    const updater::RecoveryReport report = updater::RecoverInstall(lock);
    for (const std::string& note : report.notes)
        writeDiagnostic(note);
    return report.outcome;
}

// Whether the installation is one version after a recovery that ended so.
bool isOneVersion(Outcome outcome) { return outcome != Outcome::Refused && outcome != Outcome::Failed; }

bool planInstall(int root, const QString& from, const QString& staging, const QStringList& archives,
                 std::vector<Step>* steps)
{
    QStringList archiveNames;
    for (const QString& archive : archives)
        archiveNames << QFileInfo(archive).fileName();
    Planner planner(root);
    for (const UpdateTreeEntry& item : listUpdateTree(staging, QStringList()))
        if (!planner.add(item))
            break;
    if (planner.error.isEmpty())
        for (const UpdateTreeEntry& item : listUpdateTree(from, kNeverCopied, archiveNames))
            if (!planner.add(item))
                break;
    if (!planner.error.isEmpty()) {
        writeDiagnostic("nothing installed: " + planner.error.toStdString());
        return false;
    }
    *steps = std::move(planner.steps);
    return true;
}

bool makeStaging(int root)
{
    const updater::UniqueFd update = updater::OpenSubfolder(root, updater::kUpdateFolderName);
    return update.valid() && updater::RemoveTree(update.get(), updater::kStagingFolderName) &&
           ::mkdirat(update.get(), updater::kStagingFolderName, 0700) == 0;
}

} // namespace

updater::InstallLock lockInstallation(const QString& to, int waitMs)
{
    const std::string installation = localPath(QDir::cleanPath(to));
    QElapsedTimer waited;
    waited.start();
    updater::InstallLock lock = updater::InstallLock::TakeOver(installation);
    if (lock.Busy())
        updater::TestCheckpoint("installation busy");
    while (lock.Busy() && !waited.hasExpired(waitMs)) {
        QThread::msleep(kLockRetryMs);
        lock = updater::InstallLock::TakeOver(installation);
    }
    return lock;
}

InstallOutcome installUpdate(const QString& from, const QString& to, const QString& backup)
{
    return installUpdate(updater::InstallLock(localPath(QDir::cleanPath(to))), from, to, backup);
}

InstallOutcome installUpdate(const updater::InstallLock& lock, const QString& from, const QString& to,
                             const QString& backup)
{
    const QString installation = QDir::cleanPath(to);
    if (QDir::cleanPath(from) != installation + '/' + updater::kUpdateFolderName ||
        QDir::cleanPath(backup) != installation + '/' + updater::kBackupFolderName)
        return InstallOutcome::NotInstalled;
    if (!lock.Held()) {
        writeDiagnostic("another install or recovery holds the installation");
        return InstallOutcome::NotInstalled;
    }
    const Outcome recovery = recover(lock);
    if (!isOneVersion(recovery))
        return InstallOutcome::Unfinished;
    if (!QFileInfo(from).isDir()) // a finished install removed it
        return recovery == Outcome::Finished ? InstallOutcome::Installed : InstallOutcome::NotInstalled;

    const QString staging = from + '/' + updater::kStagingFolderName;
    QStringList archives;
    std::vector<Step> steps;
    if (!makeStaging(lock.Root()) || !extractZips(from, staging, &archives) ||
        !planInstall(lock.Root(), from, staging, archives, &steps)) {
        updater::RemoveReplacerFolders(lock.Root());
        return InstallOutcome::NotInstalled;
    }
    Installer installer(lock, std::move(steps));
    if (installer.saveOldBytes() && installer.run())
        return InstallOutcome::Installed;
    // The old version again, and the update folder as it was.
    return isOneVersion(recover(lock)) ? InstallOutcome::NotInstalled : InstallOutcome::Unfinished;
}
