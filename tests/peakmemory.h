#pragma once

#include <QString>

// The peak of this process's resident memory from its making on: the kernel's high-water
// mark is set back to what is resident at that moment.
class PeakMemory
{
public:
    PeakMemory();

    struct Reading
    {
        qint64 risenMiB = 0; // how far the peak rose above what was resident at the start
        QString failure; // why the rise cannot be told; empty when it can
    };
    Reading read() const;

private:
    qint64 startKiB = -1;
    QString failure;
};
