#pragma once
// The file work of an update: unpacking the update folder's archives and installing folders
// over the installation, each replaced file first saved into the backup folder.
//
// Nothing here loses an installed file: a file is replaced by renaming a complete copy over
// it, only after its backup exists, so a failure at any point leaves either the old or the new
// file in place.
#include <QString>
#include <QStringList>

#include <vector>

// What an installation changed, so that a failure can undo all of it: a copy of every file
// before it is replaced (kept in the journal's own folder), every file added and every
// folder created. Single-threaded.
class InstallJournal {
public:
    explicit InstallJournal(const QString& folder);

    // Starts with an empty journal folder (a link in its place is removed, never followed).
    bool begin();
    // Saves the installed file before it is replaced; false when it cannot be saved.
    bool recordReplaced(const QString& target);
    void recordAdded(const QString& target);
    void recordCreatedFolder(const QString& folder);
    // Undoes every recorded step, newest first: replaced files get their old bytes and
    // permissions back, added files and created folders go. False when a step could not be
    // undone (the others still are).
    bool rollBack();
    // Forgets the steps and removes the journal folder.
    void discard();

private:
    struct Step {
        enum Kind { Replaced, Added, CreatedFolder } kind;
        QString target;
        QString saved;
    };
    QString folder_;
    std::vector<Step> steps_;
};

// Unpacks every top-level file of `from` whose name contains ".zip" (case-sensitive) into `to`,
// which is created when missing. A file that does not open as an archive or holds no file
// entry is not an archive: it stays and is installed like any other file. Archives that
// yielded a file are appended to `extracted`. Entry names without the UTF-8 flag are GBK.
// Returns false when `to` cannot be created, or an archive holds an entry that is absolute,
// a symbolic link or leads outside `to`, or cannot be read completely (nothing further is
// unpacked then).
bool extractZips(const QString& from, const QString& to, QStringList* extracted = nullptr);

// Copies `source` over `destination` recursively (hidden entries are not copied). A file
// present in `destination` is first copied into `backup` (a file already there is kept) and
// then replaced; with `overwrite` off an existing file is an error. A file keeps its source's
// permissions, and one that replaces an executable stays executable. Files whose name is in
// `exclusions` are skipped at every depth. Returns false at the first file that cannot be
// backed up or installed; with a `journal`, every change made so far is recorded in it.
bool copyDirectory(const QString& source, const QString& destination, const QString& backup,
                   const QStringList& exclusions, bool overwrite, InstallJournal* journal = nullptr);

// The whole installation of the update folder `from` into `to`: its archives are unpacked
// into a staging folder inside `from` and installed with backups, then the rest of `from` is
// installed (never "cfg.ini" or "update.json", nor the archives), and `from` is removed.
// All or nothing: on any failure every replaced file gets its old bytes and permissions back
// and every added file goes, so the installation is exactly the old one; `from` is kept as it
// was (for another attempt) and false is returned. The replacer's own folders inside `from`
// are removed and made afresh, never followed when something put a link there.
bool installUpdate(const QString& from, const QString& to, const QString& backup);
