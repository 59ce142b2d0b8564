/*
 * Declares, reads and checks the replacer's command-line options. addReplacerOptions must run on
 * the parser before parsing and readReplacerOptions after it. checkInstallOptions then rewrites
 * to, from, backup and host as canonical paths, or returns the first reason they fail. It resolves
 * to first, because from and backup are compared against to's canonical form.
 */
#include "replacer/command_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

struct OptionText {
    const char* name;
    const char* description;
};

// In the order the parser lists them.
const OptionText kOptions[] = {
    {"from", "from floder"},  {"to", "to floder"},      {"backup", "backup floder"},
    {"host", "host program"}, {"type", "type program"}, {"pid", "process program"},
};

// The canonical form of a path that may not exist yet: its canonical parent plus its name.
QString canonicalPath(const QString& path)
{
    // When the path is missing but its parent exists, the result is the canonical parent plus the
    // name: a missing "/opt/app/backup" under an existing "/opt/app" gives "/opt/app/backup". A
    // missing parent gives an empty text.
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? QString() : parent + '/' + info.fileName();
}

} // namespace

QString checkArgumentText(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // Bytes that are not valid UTF-8, such as a lone 0xFF, are replaced during decoding, so
        // the re-encoded bytes differ. The reported index counts from 1, because argv[0] is
        // skipped.
        if (QString::fromUtf8(argument).toUtf8() != argument)
            return QString("argument %1 is not UTF-8 text").arg(i);
    }
    return QString();
}

void addReplacerOptions(QCommandLineParser& parser)
{
    for (const OptionText& option : kOptions) {
        // The option's name serves as the translation context, and the translated description also
        // becomes the value name shown in help.
        const QString text = QCoreApplication::translate(option.name, option.description);
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.name), text, text));
    }
}

ReplacerOptions readReplacerOptions(const QCommandLineParser& parser)
{
    ReplacerOptions options;
    options.from = parser.value("from");
    options.to = parser.value("to");
    options.backup = parser.value("backup");
    options.host = parser.value("host");
    options.type = parser.value("type");
    if (options.type.isEmpty())
        options.type = "meeting";
    const QString pid = parser.value("pid");
    // Text that is no number reads as 0 through toLongLong; host_process then refuses that pid
    // because it is not above 0.
    options.pid = pid.isEmpty() ? -1 : pid.toLongLong(); // no number: 0
    return options;
}

bool hasInstallOptions(const ReplacerOptions& options)
{
    return !options.from.isEmpty() && !options.to.isEmpty() && !options.host.isEmpty() && !options.backup.isEmpty();
}

QString checkInstallOptions(ReplacerOptions& options)
{
    const QFileInfo to(options.to);
    // A missing or non-folder to fails first, before any other path is resolved against it.
    if (!to.isDir())
        return QString("-to %1 is not a folder").arg(options.to);
    options.to = to.canonicalFilePath();

    const QString from = canonicalPath(options.from);
    // from must already exist as a folder, whereas backup may still be missing as long as its
    // parent resolves. For example, "/opt/app/./update" becomes "/opt/app/update".
    if (from != options.to + "/update" || !QFileInfo(from).isDir())
        return QString("-from %1 is not the existing folder %2/update").arg(options.from, options.to);
    options.from = from;

    const QString backup = canonicalPath(options.backup);
    if (backup != options.to + "/backup")
        return QString("-backup %1 is not %2/backup").arg(options.backup, options.to);
    options.backup = backup;

    const QFileInfo host(options.host);
    // host must be an executable regular file; its canonical path is what isHostProcess compares
    // against /proc/<pid>/exe.
    if (!host.isFile() || !host.isExecutable())
        return QString("-host %1 is not an executable file").arg(options.host);
    options.host = host.canonicalFilePath();
    return QString();
}
