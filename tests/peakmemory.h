#pragma once

#include <QtGlobal>

// The peak of this process's resident memory from its making on: the kernel's high-water
// mark is set back to what is resident at that moment.
class PeakMemory
{
public:
    PeakMemory();
    // How far the peak has risen above what was resident at the start, in MiB.
    qint64 risenMiB() const;

private:
    qint64 startKiB = 0;
};
