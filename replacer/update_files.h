#pragma once
// The file work of an update: unpacking the update folder's archives and installing folders
// over the installation, each replaced file first saved into the backup folder.
//
// Nothing here loses an installed file: a file is replaced by renaming a complete, synced copy
// over it, only after its backup exists, and the folder is synced after the rename, so a
// failure or a power cut at any point leaves either the old or the new file in place.
#include "platform/updater/install_journal.h"

#include <QString>
#include <QStringList>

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
// `exclusions` are skipped at every depth. A folder of `destination` on the way that is a link
// is not followed (an error). Returns false at the first file that cannot be backed up or
// installed; what was installed before it stays.
bool copyDirectory(const QString& source, const QString& destination, const QString& backup,
                   const QStringList& exclusions, bool overwrite);

enum class InstallOutcome {
    Installed,    // the new version is in place and `from` is gone
    NotInstalled, // the installation is the old version and `from` is as it was
    Unfinished,   // an install cut short could not be made one version: the program is to be
                  // installed again
};

// The installation folder `to` locked for an install: the lock the application handed over
// (updater::InstallLock::TakeOver), else the installation's lock, tried again every 50 ms for at
// most `waitMs` while another install or a recovery holds it. Each try takes a handed-over
// installation over, so that a lock held elsewhere when the replacer started is taken over once
// it is free (and the sign to the application is given then, not before). The lock that was
// had: Held, or Busy when the time ran out, or neither when the folder cannot be locked.
updater::InstallLock lockInstallation(const QString& to, int waitMs);

// The whole installation of the update folder `from` (which must be `to`/update, with `backup`
// `to`/backup) into `to`, all or nothing, under the install journal
// (platform/updater/install_journal.h), also across a kill or a power cut:
//  - first an unfinished install found in `to` is recovered (the installation is made one
//    version again); when that is refused or fails nothing is installed (Unfinished);
//  - the archives of `from` are unpacked into `from`/.staging; their files are installed with
//    backups, then the rest of `from` (never "cfg.ini" or "update.json", nor the archives);
//    then `from` is removed (Installed). Only regular files are replaced: a link or a special
//    file where the update has a file is refused before anything changes;
//  - on any failure every replaced file gets its old bytes and mode back and every added file
//    and folder goes, so the installation is exactly the old one; `from` is left as it was (for
//    another attempt): NotInstalled, or Unfinished when that undoing fails.
// `lock` is the lock of `to`; when it is not held (another install or a recovery holds the
// installation) nothing is done (NotInstalled). What recovery did is written to stderr.
InstallOutcome installUpdate(const updater::InstallLock& lock, const QString& from, const QString& to,
                             const QString& backup);
// The same with the installation locked here for the install only (not waiting for it).
InstallOutcome installUpdate(const QString& from, const QString& to, const QString& backup);
