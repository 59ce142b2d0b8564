/*
 * Checks and ends the host process through Linux's /proc and pidfd calls. isHostProcess compares
 * the target's /proc/<pid>/exe link with host. endHostProcess opens a pidfd first, then checks,
 * then signals through that descriptor.
 */
#include "replacer/host_process.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Refuses ids of 0 or below, ids beyond INT32_MAX, and this process's own id.
bool isCandidate(qint64 pid) { return pid > 0 && pid <= INT32_MAX && pid != static_cast<qint64>(getpid()); }

QString executableOf(qint64 pid) { return QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid)); }

class PidFd {
public:
    explicit PidFd(qint64 pid) : fd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) { }
    ~PidFd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    PidFd(const PidFd&) = delete;
    PidFd& operator=(const PidFd&) = delete;

    bool valid() const { return fd_ >= 0; }
    bool kill() const { return syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0) == 0; }

private:
    int fd_;
};

} // namespace

bool isHostProcess(qint64 pid, const QString& host)
{
    return isCandidate(pid) && !host.isEmpty() && executableOf(pid) == host;
}

bool endHostProcess(qint64 pid, const QString& host)
{
    if (!isCandidate(pid))
        return false;
    const PidFd process(pid);
    // If pidfd_open fails (fd -1), this returns false before /proc is read.
    return process.valid() && isHostProcess(pid, host) && process.kill();
}
