#pragma once

#include <QtGlobal>

class QString;

// Disk read errors on demand, for the tests. The library that holds this replaces the C
// library's read() for the whole test process (linked ahead of it, as LD_PRELOAD would):
// every read passes through unchanged, except reads of the one file armed here, which
// return its bytes up to the given offset and then fail with EIO, as a failing disk does.
// The program sees the error where it would see a real one, from read() under QFile.
void failReadsOf(const QString &path, qint64 fromOffset);
// Reads of every file pass again.
void stopFailingReads();
