#pragma once
// The processes a replacer test starts, as /proc shows them.
#include <QFile>
#include <QString>

namespace tvtest {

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

} // namespace tvtest
