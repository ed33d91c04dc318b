#include "peakmemory.h"

#include <QByteArray>
#include <QFile>

namespace {
constexpr qint64 KiBPerMiB = 1024;
const char ResetPeakCommand[] = "5";

// A "Name:   1234 kB" line of /proc/self/status, in KiB; 0 when absent.
qint64 statusKiB(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}
} // namespace

PeakMemory::PeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write(ResetPeakCommand);
    startKiB = statusKiB("VmRSS");
}

qint64 PeakMemory::risenMiB() const
{
    return (statusKiB("VmHWM") - startKiB) / KiBPerMiB;
}
