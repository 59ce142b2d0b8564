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

// Hidden, so that the copy of the update folder's own files never picks them up: the unpacked
// archives, the archives themselves while the rest is installed, and the copies of every
// replaced file that undo a failed installation.
const char kStagingFolder[] = ".staging";
const char kArchivesFolder[] = ".archives";
const char kJournalFolder[] = ".rollback";
const qint64 kCopyChunk = 64 * 1024;
const QFile::Permissions kExecutable = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

QFileInfoList listEntries(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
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

bool installFileAs(const QString& source, const QString& target, QFile::Permissions permissions)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return writeFileAtomically(in, target, permissions);
}

// The source's permissions; a file that replaces an executable stays executable (archives
// made on Windows carry no mode, and the application must still start).
bool installFile(const QString& source, const QString& target)
{
    const QFileInfo installed(target);
    const QFile::Permissions kept = installed.isFile() ? installed.permissions() & kExecutable : QFile::Permissions();
    return installFileAs(source, target, QFileInfo(source).permissions() | kept);
}

// Removes a folder of the replacer's own; when something put a link there, only the link goes.
bool removeOwnFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QFile::remove(path);
    return !info.exists() || QDir(path).removeRecursively();
}

// A fresh, empty folder of the replacer's own (never a link left in its place).
bool makeOwnFolder(const QString& path)
{
    return removeOwnFolder(path) && QDir().mkdir(path) && !QFileInfo(path).isSymLink();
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
    const QFile::Permissions readWrite =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    const bool madeOnUnix = (info.versionCreated >> 8) == 3;
    if (!madeOnUnix || (info.externalAttr >> 16) == 0)
        return readWrite;
    return info.getPermissions() | QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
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

} // namespace

InstallJournal::InstallJournal(const QString& folder) : folder_(folder) { }

bool InstallJournal::begin()
{
    steps_.clear();
    return makeOwnFolder(folder_);
}

bool InstallJournal::recordReplaced(const QString& target)
{
    const QString saved = folder_ + '/' + QString::number(steps_.size());
    if (!installFileAs(target, saved, QFileInfo(target).permissions()))
        return false;
    steps_.push_back({Step::Replaced, target, saved});
    return true;
}

void InstallJournal::recordAdded(const QString& target) { steps_.push_back({Step::Added, target, QString()}); }

void InstallJournal::recordCreatedFolder(const QString& folder)
{
    steps_.push_back({Step::CreatedFolder, folder, QString()});
}

bool InstallJournal::rollBack()
{
    bool all = true;
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
        switch (it->kind) {
        case Step::Replaced:
            all = installFileAs(it->saved, it->target, QFileInfo(it->saved).permissions()) && all;
            break;
        case Step::Added:
            all = (QFile::remove(it->target) || !QFileInfo(it->target).isFile()) && all;
            break;
        case Step::CreatedFolder:
            all = QDir().rmdir(it->target) && all;
            break;
        }
    }
    steps_.clear();
    return all;
}

void InstallJournal::discard()
{
    steps_.clear();
    removeOwnFolder(folder_);
}

namespace {

// Notes in the journal what installing a file at `target` is about to change.
bool journalInstall(InstallJournal& journal, const QFileInfo& installed, const QString& target)
{
    if (installed.isFile())
        return journal.recordReplaced(target);
    journal.recordAdded(target);
    return true;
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
                   const QStringList& exclusions, bool overwrite, InstallJournal* journal)
{
    if (!QFileInfo(destination).isDir()) {
        if (!QDir().mkpath(destination))
            return false;
        if (journal)
            journal->recordCreatedFolder(destination);
    }
    if (!QFileInfo(backup).isDir())
        QDir().mkpath(backup); // a missing backup folder fails the first backup copy instead
    for (const QFileInfo& entry : listEntries(source)) {
        const QString name = entry.fileName();
        const QString target = destination + '/' + name;
        if (entry.isDir()) {
            if (!copyDirectory(entry.filePath(), target, backup + '/' + name, exclusions, overwrite, journal))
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
        if (journal && !journalInstall(*journal, installed, target))
            return false;
        if (!installFile(entry.filePath(), target))
            return false;
    }
    return true;
}

namespace {

// Moves the unpacked archives out of the way of the copy of the rest; back on failure.
bool moveArchives(const QStringList& archives, const QString& from, const QString& to)
{
    bool all = true;
    for (const QString& archive : archives) {
        const QString name = QFileInfo(archive).fileName();
        all = QFile::rename(from + '/' + name, to + '/' + name) && all;
    }
    return all;
}

} // namespace

bool installUpdate(const QString& from, const QString& to, const QString& backup)
{
    const QString staging = from + '/' + kStagingFolder;
    const QString archivesAside = from + '/' + kArchivesFolder;
    InstallJournal journal(from + '/' + kJournalFolder);

    QStringList archives;
    bool ok = makeOwnFolder(staging) && journal.begin() && extractZips(from, staging, &archives) &&
              copyDirectory(staging, to, backup, QStringList(), true, &journal);
    removeOwnFolder(staging);
    const bool aside = ok && makeOwnFolder(archivesAside);
    ok = aside && moveArchives(archives, from, archivesAside) &&
         copyDirectory(from, to, backup, {"cfg.ini", "update.json"}, true, &journal);
    if (ok) {
        journal.discard();
        QDir(from).removeRecursively();
        return true;
    }
    journal.rollBack();
    journal.discard();
    if (aside) {
        moveArchives(archives, archivesAside, from);
        removeOwnFolder(archivesAside);
    }
    return false;
}
