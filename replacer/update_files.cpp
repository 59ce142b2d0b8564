#include "replacer/update_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextCodec>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <cstdio>

namespace {

// Hidden, so that the copy of the update folder's own files never picks it up.
const char kStagingFolder[] = ".staging";
const qint64 kCopyChunk = 64 * 1024;

QFileInfoList listEntries(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                      QDir::Name | QDir::IgnoreCase);
}

bool copyStream(QIODevice& in, QIODevice& out)
{
    char buffer[kCopyChunk];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (out.write(buffer, n) != n)
            return false;
    }
}

// Writes `in` into a hidden temporary file beside `target` and renames it over `target`, so
// the target is never missing or half written.
bool writeFileAtomically(QIODevice& in, const QString& target, QFile::Permissions permissions)
{
    const QFileInfo info(target);
    QTemporaryFile temp(info.absolutePath() + "/.halvorin-XXXXXX");
    if (!temp.open() || !copyStream(in, temp) || !temp.flush())
        return false;
    if (!temp.setPermissions(permissions))
        return false;
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

bool installFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return writeFileAtomically(in, target, QFileInfo(source).permissions());
}

// Copies the installed file into the backup folder unless a backup of that name exists.
bool backupFile(const QString& installed, const QString& backupPath)
{
    if (QFileInfo::exists(backupPath))
        return true;
    return QFile::copy(installed, backupPath);
}

// The entry name as a path relative to the extraction folder (empty for the folder itself);
// false when the entry is absolute or climbs out of it. Backslashes count as separators
// (archives made on Windows).
bool safeRelativePath(QString name, QString* relative)
{
    name.replace('\\', '/');
    if (name.startsWith('/') || (name.size() >= 2 && name.at(1) == ':'))
        return false;
    QStringList parts;
    for (const QString& part : name.split('/', Qt::SkipEmptyParts)) {
        if (part == "..")
            return false;
        if (part != ".")
            parts << part;
    }
    *relative = parts.join('/');
    return true;
}

QFile::Permissions entryPermissions(const QuaZipFileInfo64& info)
{
    const QFile::Permissions readWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                         | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    const bool madeOnUnix = (info.versionCreated >> 8) == 3;
    if (!madeOnUnix || (info.externalAttr >> 16) == 0)
        return readWrite;
    return info.getPermissions() | QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
           | QFile::WriteUser;
}

enum class ArchiveResult { NotAnArchive, Extracted, Failed };

bool extractEntry(QuaZip& zip, const QuaZipFileInfo64& info, const QString& path)
{
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    const bool written = writeFileAtomically(entry, path, entryPermissions(info));
    entry.close(); // checks the CRC
    return written && entry.getZipError() == UNZ_OK;
}

ArchiveResult extractArchive(const QString& archive, const QString& to)
{
    QuaZip zip(archive);
    zip.setFileNameCodec("GBK"); // names flagged as UTF-8 are decoded as UTF-8 by QuaZip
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
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !extractEntry(zip, info, path))
            return ArchiveResult::Failed;
        ++files;
    }
    if (zip.getZipError() != UNZ_OK)
        return ArchiveResult::Failed;
    return files > 0 ? ArchiveResult::Extracted : ArchiveResult::NotAnArchive;
}

bool removeFiles(const QStringList& files)
{
    bool all = true;
    for (const QString& file : files)
        all = QFile::remove(file) && all;
    return all;
}

// An update may replace the application's own executable from an archive made without Unix
// permissions; the program must stay startable.
void keepExecutable(const QString& host, QFile::Permissions before)
{
    const QFile::Permissions exec = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup
                                    | QFile::ExeOther;
    if ((before & exec) == 0 || !QFileInfo(host).isFile())
        return;
    const QFile::Permissions now = QFile::permissions(host);
    if ((now & exec) != (before & exec))
        QFile::setPermissions(host, now | (before & exec));
}

} // namespace

bool extractZips(const QString& from, const QString& to, QStringList* extracted)
{
    if (!QFileInfo(to).isDir() && !QDir().mkpath(QFileInfo(to).absoluteFilePath()))
        return false;
    for (const QFileInfo& entry : listEntries(from)) {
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
    for (const QFileInfo& entry : listEntries(source)) {
        const QString name = entry.fileName();
        const QString target = destination + '/' + name;
        if (entry.isDir()) {
            if (!copyDirectory(entry.filePath(), target, backup + '/' + name, exclusions,
                               overwrite))
                return false;
            continue;
        }
        if (exclusions.contains(name))
            continue;
        const QFileInfo installed(target);
        if (installed.exists() || installed.isSymLink()) {
            if (!overwrite)
                return false;
            if (installed.isFile() && !backupFile(target, backup + '/' + name))
                return false;
        }
        if (!installFile(entry.filePath(), target))
            return false;
    }
    return true;
}

bool installUpdate(const QString& from, const QString& to, const QString& backup,
                   const QString& host)
{
    const QFile::Permissions hostPermissions = QFile::permissions(host);
    const QString staging = from + '/' + kStagingFolder;
    QDir(staging).removeRecursively(); // left over from an interrupted attempt

    QStringList archives;
    bool ok = extractZips(from, staging, &archives)
              && copyDirectory(staging, to, backup, QStringList(), true);
    QDir(staging).removeRecursively();
    ok = ok && removeFiles(archives)
         && copyDirectory(from, to, backup, {"cfg.ini", "update.json"}, true);
    keepExecutable(host, hostPermissions);
    if (ok)
        QDir(from).removeRecursively();
    return ok;
}
