#pragma once
// The replacer's command line. It decides what the program deletes, overwrites, ends and
// starts, so the values are checked before anything happens:
//
//   Halvorin -from <to>/update -to <installation> -backup <to>/backup -host <executable>
//            [-pid <process id>] [-type live|...]
//
// Options are long options with a single dash; -help and -version are the parser's own. The
// application writes the command line in UTF-8, the form of the file system's names.
#include <QCommandLineParser>
#include <QString>

struct ReplacerOptions {
    QString from;    // the update folder; removed after a successful installation
    QString to;      // the installation folder
    QString backup;  // receives every replaced file
    QString host;    // the application: ended by -pid, restarted by the dialog's button
    QString type;    // selects the success text; empty is "meeting"
    qint64 pid = -1; // -1: no process to end; text that is no number reads as 0
};

// The reason when an argument is not UTF-8 text (read anyway, its path would name another
// file), else an empty text.
QString checkArgumentText(int argc, const char* const* argv);

// Adds from, to, backup, host, type and pid, each described (and its value named) by its own
// text translated in the option's own context.
void addReplacerOptions(QCommandLineParser& parser);
ReplacerOptions readReplacerOptions(const QCommandLineParser& parser);

// from, to, backup and host are all given; without them the program does nothing.
bool hasInstallOptions(const ReplacerOptions& options);

// Makes the four paths canonical and checks them: `to` is an existing folder, `from` is the
// existing folder `to`/update, `backup` is `to`/backup, `host` is an existing executable file.
// Returns the reason when they do not hold, else an empty text.
QString checkInstallOptions(ReplacerOptions& options);
