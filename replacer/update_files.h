#pragma once
// The file work of an update: unpacking the update folder's archives and installing folders
// over the installation, each replaced file first saved into the backup folder.
//
// Nothing here loses an installed file: a file is replaced by renaming a complete copy over
// it, only after its backup exists, so a failure at any point leaves either the old or the new
// file in place.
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
// then replaced; with `overwrite` off an existing file is an error. Files whose name is in
// `exclusions` are skipped at every depth. Returns false at the first file that cannot be
// backed up or installed.
bool copyDirectory(const QString& source, const QString& destination, const QString& backup,
                   const QStringList& exclusions, bool overwrite);

// The whole installation of the update folder `from` into `to`: its archives are unpacked
// into a staging folder inside `from` and installed with backups, then the archives are
// deleted and the rest of `from` is installed (never "cfg.ini" or "update.json"), and `from` is
// removed. The executable `host` keeps its execute permission. On failure `from` is kept
// (for another attempt) and false is returned.
bool installUpdate(const QString& from, const QString& to, const QString& backup,
                   const QString& host);
