#pragma once
// The memory a piece of work takes: the high-water mark of the resident set while it ran,
// above what the process held before.

#include <QByteArray>
#include <QFile>

#include <malloc.h>

inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray wanted(field);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The most memory the process held while `load` ran, above what it held before, in bytes.
template<class Load>
qint64 peakAbove(Load load)
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");   // resets the high-water mark of the resident set
    clear.close();
    const qint64 before = statusKiB("VmRSS:");
    load();
    return (statusKiB("VmHWM:") - before) * 1024;
}
