#pragma once
// Ending the application before its files are replaced.
#include <QString>

// True when `pid` may be ended: it is above 0, is not this process, and the process's
// executable is `host` (a canonical path). Any other process is left alone.
bool isHostProcess(qint64 pid, const QString& host);

// Ends the process `pid` (SIGKILL, without waiting for it) when isHostProcess holds. The
// process is held by a pidfd from the check to the signal, so a recycled id is never hit.
// Returns true when the signal was sent.
bool endHostProcess(qint64 pid, const QString& host);
