/*
 * Unpacks an update folder's zip archives and copies an update tree over an installation.
 * extractZips hands each top-level name containing ".zip" to extractArchive, which checks every
 * entry's path and type before os::ReplaceFile writes it. copyDirectory walks listUpdateTree's
 * listing, backing up each installed file before placeFile renames a synced copy over it. Both
 * stop at the first failure and keep what was already written.
 */
#include "replacer/update_files.h"

#include "platform/os/durable_file.h"
#include "platform/updater/install_journal.h"
#include "platform/updater/install_tree.h"
#include "replacer/update_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// Bounds the stack buffer each copyStream filler reads into per round.
const qint64 kCopyChunk = 64 * 1024;

// Writes what is left to read of `in` into a new file.
os::FileFiller copyStream(QIODevice& in)
{
    return [&in](int fd) {
        char buffer[kCopyChunk];
        for (;;) {
            // A read of 0 ends the entry and reports success; a negative read makes the filler
            // fail.
            const qint64 n = in.read(buffer, sizeof buffer);
            if (n <= 0)
                return n == 0;
            if (!os::WriteAll(fd, buffer, static_cast<std::size_t>(n)))
                return false;
        }
    };
}

// The entry name as a path relative to the extraction folder (empty for the folder itself);
// false when the entry is absolute or climbs out of it. Backslashes count as separators
// (archives made on Windows).
bool safeRelativePath(QString name, QString* relative)
{
    name.replace('\\', '/');
    // Refuses a leading slash and a drive letter such as "C:x" before splitting.
    if (name.startsWith('/') || (name.size() >= 2 && name.at(1) == ':'))
        return false;
    QStringList parts;
    // Empty parts and "." are dropped, so "a//./b/" gives "a/b", while any ".." is refused rather
    // than resolved.
    for (const QString& part : name.split('/', Qt::SkipEmptyParts)) {
        if (part == "..")
            return false;
        if (part != ".")
            parts << part;
    }
    *relative = parts.join('/');
    return true;
}

// The mode an entry is unpacked with: the one stored by an archiver on Unix, always readable and
// writable by its owner; else (or when none is stored) 0644.
mode_t entryMode(const QuaZipFileInfo64& info)
{
    // A high byte of 3 in versionCreated is taken as Unix, whose mode sits in the upper 16 bits of
    // externalAttr; for example, a stored 0444 becomes 0644 through the | 0600.
    const bool madeOnUnix = (info.versionCreated >> 8) == 3;
    const mode_t stored = static_cast<mode_t>(info.externalAttr >> 16) & 0777;
    if (!madeOnUnix || (info.externalAttr >> 16) == 0)
        return 0644;
    return stored | 0600;
}

enum class ArchiveResult { NotAnArchive, Extracted, Failed };

bool extractEntry(QuaZip& zip, const QuaZipFileInfo64& info, const QString& path)
{
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    const bool written = os::ReplaceFile(localPath(path), copyStream(entry), os::FileMode::Exactly(entryMode(info)));
    entry.close(); // checks the CRC
    // The close's CRC check can fail an entry whose bytes were already put in place, and that
    // still fails the archive.
    return written && entry.getZipError() == UNZ_OK;
}

ArchiveResult extractArchive(const QString& archive, const QString& to)
{
    QuaZip zip(archive);
    zip.setFileNameCodec("GBK"); // names flagged as UTF-8 are decoded as UTF-8 by QuaZip
    // A file that does not open as a zip is reported as not an archive, so extractZips leaves it
    // to be installed as a plain file.
    if (!zip.open(QuaZip::mdUnzip))
        return ArchiveResult::NotAnArchive;
    int files = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info) || info.isSymbolicLink())
            return ArchiveResult::Failed;
        QString relative;
        if (!safeRelativePath(info.name, &relative))
            return ArchiveResult::Failed;
        // Read from the raw name, since safeRelativePath drops a trailing separator.
        const bool isFolder = info.name.endsWith('/') || info.name.endsWith('\\');
        if (relative.isEmpty()) {
            if (isFolder)
                continue; // "./": the extraction folder itself
            return ArchiveResult::Failed;
        }
        const QString path = to + '/' + relative;
        if (isFolder) {
            if (!QDir().mkpath(path))
                return ArchiveResult::Failed;
            continue;
        }
        // Parent folders are made first, as entries can come without folder entries of their own.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !extractEntry(zip, info, path))
            return ArchiveResult::Failed;
        ++files;
        updater::TestCheckpoint("unpack " + relative.toStdString());
    }
    // The loop also ends when goToNextFile hits a read error; the zip error tells that apart from
    // the normal end.
    if (zip.getZipError() != UNZ_OK)
        return ArchiveResult::Failed;
    // An archive holding only folder entries yields NotAnArchive, so it is not listed as extracted
    // although its folders were made.
    return files > 0 ? ArchiveResult::Extracted : ArchiveResult::NotAnArchive;
}

} // namespace

bool extractZips(const QString& from, const QString& to, QStringList* extracted)
{
    if (!QFileInfo(to).isDir() && !QDir().mkpath(QFileInfo(to).absoluteFilePath()))
        return false;
    for (const QFileInfo& entry : listFolder(from)) {
        // A plain substring test, so "a.zip.bak" is tried too.
        if (entry.isDir() || !entry.fileName().contains(".zip"))
            continue;
        switch (extractArchive(entry.absoluteFilePath(), to)) {
        case ArchiveResult::Failed:
            return false;
        case ArchiveResult::Extracted:
            if (extracted)
                extracted->append(entry.absoluteFilePath());
            break;
        case ArchiveResult::NotAnArchive:
            break;
        }
    }
    return true;
}

bool copyDirectory(const QString& source, const QString& destination, const QString& backup,
                   const QStringList& exclusions, bool overwrite)
{
    if (!QFileInfo(destination).isDir() && !QDir().mkpath(destination))
        return false;
    if (!QFileInfo(backup).isDir())
        QDir().mkpath(backup); // a missing backup folder fails the first backup copy instead
    const updater::UniqueFd root = updater::OpenFolder(localPath(destination));
    const updater::UniqueFd backupRoot = updater::OpenFolder(localPath(backup));
    if (!root.valid())
        return false;
    // Folders precede their contents in this list, so makeFolders has made each parent before a
    // file below it is opened.
    const std::vector<UpdateTreeEntry> entries = listUpdateTree(source, exclusions);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string relative = localPath(entries[i].relative);
        if (entries[i].folder) {
            if (!makeFolders(root.get(), relative))
                return false;
            continue;
        }
        updater::UniqueFd parent;
        std::string leaf;
        if (!updater::OpenParent(root.get(), relative, &parent, &leaf))
            return false;
        struct stat installed { };
        const bool exists = updater::StatEntry(parent.get(), leaf, &installed);
        // A folder standing where the update has a file is refused even with overwrite on.
        if (exists && (!overwrite || S_ISDIR(installed.st_mode)))
            return false;
        if (exists && (!backupRoot.valid() || !backupFile(parent.get(), leaf, backupRoot.get(), relative, i)))
            return false;
        // The replaced entry's mode lets installedMode keep its execute bits; 0 for a new file
        // adds none.
        const mode_t replaced = exists ? installed.st_mode : 0;
        // i gives each file its own temporary name through placeFile.
        if (!placeFile(entries[i].source, parent.get(), leaf, i, installedMode(entries[i].source, replaced)))
            return false;
    }
    return true;
}
