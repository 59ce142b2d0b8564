#pragma once
// The processes a replacer test starts, as /proc shows them.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace tvtest {

// Sends `signal` to the process when there is one. QProcess gives the id 0 once the process has
// ended, and kill() with 0 would signal the whole process group: under ctest every suite's
// programs, whose stopped replacers would go on and whose runner would be killed.
inline void Signal(qint64 pid, int signal)
{
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), signal);
}

// The state letter of a process ('R', 'S', 'T' for stopped, ...); 0 when it does not exist.
inline char ProcessState(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line[close + 2] : 0;
}

// Whether the process runs (or is stopped): it exists and has not ended. Unlike QProcess::state()
// this does not wait for the event loop to notice an end.
inline bool IsAlive(qint64 pid)
{
    const char state = ProcessState(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

// A QProcess whose program runs in a process group of its own, for the replacers a test stops at
// their checkpoints (SIGSTOP). In the group of the test runner, a stopped process is hung up and
// let go by the kernel the moment that group loses its last tie to the rest of its session (the
// shell or runner that started the tests ending: an orphaned process group), so it would run on
// past its point while the test holds it there. In a group of its own the test is that tie: the
// process stays stopped until the test lets it go, and is hung up should the test die first.
class OwnGroupProcess : public QProcess {
protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};

// A process of this user that runs (or is stopped), with its executable as the system names it
// (a file that has been replaced or deleted since the process started ends in " (deleted)").
struct RunningProcess {
    qint64 pid;
    QString program;
};

inline QList<RunningProcess> RunningProcesses()
{
    QList<RunningProcess> running;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString program = QFile::symLinkTarget("/proc/" + pid + "/exe");
        if (!program.isEmpty() && IsAlive(pid.toLongLong()))
            running.append({pid.toLongLong(), program});
    }
    return running;
}

// The executables of this user's running processes that lie below `folder`.
inline QStringList ProgramsRunningFrom(const QString& folder)
{
    QStringList programs;
    for (const RunningProcess& process : RunningProcesses())
        if (process.program.startsWith(folder + '/'))
            programs << process.program;
    return programs;
}

// The ids of this user's running processes whose executable is `program`.
inline QList<qint64> ProcessesRunning(const QString& program)
{
    QList<qint64> pids;
    for (const RunningProcess& process : RunningProcesses())
        if (process.program == program)
            pids << process.pid;
    return pids;
}

// Ends every process of this user whose executable lies below `folder` (replacers that a failed
// test left stopped or running, whether it started them or a program of it did) and waits until
// each has gone (up to 5 s).
inline void EndProgramsRunningFrom(const QString& folder)
{
    QList<qint64> left;
    for (const RunningProcess& process : RunningProcesses())
        if (process.program.startsWith(folder + '/'))
            left << process.pid;
    for (const qint64 pid : left)
        Signal(pid, SIGKILL);
    for (int waited = 0; waited < 500 && std::any_of(left.begin(), left.end(), IsAlive); ++waited)
        ::usleep(10000);
}

} // namespace tvtest
