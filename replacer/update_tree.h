#pragma once
// What the two ways of installing files share (copyDirectory in update_files.cpp, the
// journaled installUpdate in install_update.cpp): the listing of an update folder in install
// order, and the durable placing and backing up of one file inside an open folder tree
// (platform/updater/install_tree.h).
#include <QFileInfoList>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct UpdateTreeEntry {
    QString relative; // below the listed folder, '/'-separated
    QString source;   // full path
    bool folder = false;
};

// The entries of `folder` with the directory defaults: files and folders, no hidden or system
// entries, sorted by name ignoring case.
QFileInfoList listFolder(const QString& folder);

// Every entry below `folder` that is installed, folders before what they hold, names in
// case-insensitive order: never hidden entries, nor files named in `exclusions` at any depth,
// nor the top-level files named in `skippedTop`.
std::vector<UpdateTreeEntry> listUpdateTree(const QString& folder, const QStringList& exclusions,
                                            const QStringList& skippedTop = QStringList());

// A path as the file system takes it.
std::string localPath(const QString& path);

// The mode of a file installed from `source`: the source's permission bits, and the execute
// bits of `replacedMode` when that is a regular file's (the entry it replaces; 0 for none), so
// that a file that replaces an executable stays executable (archives made on Windows carry no
// mode).
mode_t installedMode(const QString& source, mode_t replacedMode);

// Places a copy of `source` as `leaf` in `parent`, durably, through the temporary name of
// entry `index`; `written` is called once the copy is synced, before its rename.
bool placeFile(const QString& source, int parent, const std::string& leaf, std::size_t index, mode_t mode,
               const std::function<void()>& written = {});

// Creates the folders of `relative` (a plain relative path) below `root` that are missing, each
// synced into its parent. A link on the way is not followed (false).
bool makeFolders(int root, const std::string& relative);

// Copies the regular file `leaf` in `parent` to `relative` in the backup tree `backupRoot`
// (its folders made as needed) unless a backup of that name exists, which is never
// overwritten. A link is not backed up (nothing is read through it).
bool backupFile(int parent, const std::string& leaf, int backupRoot, const std::string& relative, std::size_t index);
