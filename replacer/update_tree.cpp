/*
 * Lists an update folder as a flat depth-first vector and does the per-file work under open folder
 * descriptors. Folders are made with mkdirat and synced into their parent; files are copied
 * through updater::PlaceCopy under a temporary name per index; backups go to a parallel tree below
 * backupRoot. copyDirectory walks the listing in order, calling makeFolders for a folder entry and
 * backupFile then placeFile for a file.
 */
#include "replacer/update_tree.h"

#include "platform/updater/install_journal.h"
#include "platform/updater/install_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>

namespace {

const mode_t kExecuteBits = 0111;
const mode_t kPermissionBits = 0777;

void listInto(const QString& folder, const QString& prefix, const QStringList& exclusions,
              const QStringList& skippedTop, std::vector<UpdateTreeEntry>& out)
{
    for (const QFileInfo& entry : listFolder(folder)) {
        const QString name = entry.fileName();
        const QString relative = prefix.isEmpty() ? name : prefix + '/' + name;
        if (entry.isDir()) {
            out.push_back({relative, entry.filePath(), true});
            // The recursion passes an empty skippedTop, so those names are skipped only at the
            // top, while exclusions apply at every depth; folders are always listed, even empty
            // ones.
            listInto(entry.filePath(), relative, exclusions, QStringList(), out);
        } else if (!exclusions.contains(name) && !skippedTop.contains(name)) {
            out.push_back({relative, entry.filePath(), false});
        }
    }
}

} // namespace

QFileInfoList listFolder(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

std::vector<UpdateTreeEntry> listUpdateTree(const QString& folder, const QStringList& exclusions,
                                            const QStringList& skippedTop)
{
    std::vector<UpdateTreeEntry> entries;
    listInto(folder, QString(), exclusions, skippedTop, entries);
    return entries;
}

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

mode_t installedMode(const QString& source, mode_t replacedMode)
{
    struct stat status { };
    // A source that cannot be stat'ed defaults to 0644. For example, a 0644 source replacing a
    // 0755 regular file gives 0644 | 0111 = 0755.
    const mode_t own = ::stat(localPath(source).c_str(), &status) == 0 ? status.st_mode & kPermissionBits : 0644;
    return own | (S_ISREG(replacedMode) ? replacedMode & kExecuteBits : 0);
}

bool placeFile(const QString& source, int parent, const std::string& leaf, std::size_t index, mode_t mode,
               const std::function<void()>& written)
{
    const updater::UniqueFd in(::open(localPath(source).c_str(), O_RDONLY | O_CLOEXEC));
    return in.valid() && updater::PlaceCopy(parent, leaf, updater::TempNameFor(index), in.get(), mode, true, written);
}

bool makeFolders(int root, const std::string& relative)
{
    if (!updater::IsPlainRelativePath(relative))
        return false;
    // Works on a duplicate, so reassigning folder during the walk never closes the caller's root.
    updater::UniqueFd folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    std::istringstream parts(relative);
    for (std::string name; std::getline(parts, name, '/');) {
        if (!folder.valid())
            return false;
        // Only a newly made folder needs its parent synced; EEXIST means it was already there, and
        // the next step opens it either way.
        if (::mkdirat(folder.get(), name.c_str(), 0777) == 0) {
            if (!updater::SyncFd(folder.get()))
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
        folder = updater::OpenSubfolder(folder.get(), name);
    }
    return folder.valid();
}

bool backupFile(int parent, const std::string& leaf, int backupRoot, const std::string& relative, std::size_t index)
{
    struct stat status { };
    // A missing entry or one that is not a regular file counts as backed up, so the caller goes
    // on.
    if (!updater::StatEntry(parent, leaf, &status) || !S_ISREG(status.st_mode))
        return true;
    // O_NOFOLLOW makes the open fail if a symbolic link took the file's place after the stat.
    const updater::UniqueFd in(::openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const std::size_t slash = relative.rfind('/');
    updater::UniqueFd folder;
    std::string name;
    // A top-level relative path (no slash) needs no folders in the backup tree; the backup keeps
    // the installed file's own mode.
    return in.valid() && (slash == std::string::npos || makeFolders(backupRoot, relative.substr(0, slash))) &&
           updater::OpenParent(backupRoot, relative, &folder, &name) &&
           updater::PlaceCopy(folder.get(), name, updater::TempNameFor(index), in.get(), status.st_mode, false);
}
