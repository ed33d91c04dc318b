/*
 * Measures how far resident memory peaks after construction. The constructor writes the reset
 * command to clear_refs and records VmRSS; read() subtracts that start from VmHWM. A failure
 * during setup is kept as text and returned by every read.
 */
#include "peakmemory.h"

#include <QByteArray>
#include <QFile>

namespace {
constexpr qint64 KiBPerMiB = 1024;
const char ResetPeakCommand[] = "5";
const char StatusPath[] = "/proc/self/status";
const char ClearRefsPath[] = "/proc/self/clear_refs";

// A "Name:   1234 kB" line of /proc/self/status, in KiB; negative when it cannot be read.
qint64 statusKiB(const QByteArray &name)
{
    QFile status { QLatin1String(StatusPath) };
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The first line that begins with the name and a colon wins.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith(name + ':'))
            continue;
        bool read = false;
        // For "VmHWM:   204800 kB", the text after the colon trims to "204800 kB", and its first
        // space-separated field parses to 204800.
        const qint64 kib
            = line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong(&read);
        return read ? kib : -1;
    }
    return -1;
}

QString unreadable(const char *name)
{
    return QStringLiteral("%1 cannot be read from %2")
        .arg(QLatin1String(name), QLatin1String(StatusPath));
}
} // namespace

PeakMemory::PeakMemory()
{
    // Unbuffered, so that a write the kernel refuses shows here.
    QFile clearRefs { QLatin1String(ClearRefsPath) };
    if (!clearRefs.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || clearRefs.write(ResetPeakCommand) != qint64(sizeof ResetPeakCommand - 1)) {
        failure = QStringLiteral("the peak of resident memory cannot be set back through %1: %2")
                      .arg(QLatin1String(ClearRefsPath), clearRefs.errorString());
        return;
    }
    startKiB = statusKiB("VmRSS");
    if (startKiB < 0)
        failure = unreadable("VmRSS");
}

PeakMemory::Reading PeakMemory::read() const
{
    if (!failure.isEmpty())
        return { 0, failure };
    const qint64 peakKiB = statusKiB("VmHWM");
    if (peakKiB < 0)
        return { 0, unreadable("VmHWM") };
    // Integer division truncates: a rise from 1000 to 3047 KiB is 2047 KiB, which reads as 1 MiB.
    return { (peakKiB - startKiB) / KiBPerMiB, QString() };
}
