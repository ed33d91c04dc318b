/*
 * Replaces read(). Once a file is armed by its device and inode, reads of it return bytes up to an
 * offset and then fail with EIO. Every other call goes to the next read() found through dlsym.
 */
#include "readfault.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::atomic<bool> armed { false };
dev_t failingDevice = 0;
ino_t failingInode = 0;
off_t failingFrom = 0;

using ReadFunction = ssize_t (*)(int, void *, size_t);

ReadFunction realRead()
{
    static const auto function = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    return function;
}

bool isFailingFile(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && status.st_dev == failingDevice
        && status.st_ino == failingInode;
}
} // namespace

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    if (armed.load() && isFailingFile(fd)) {
        const off_t position = lseek(fd, 0, SEEK_CUR);
        // A read starting at or past the offset fails. One starting before it is shortened to end
        // there: at position 100 with offset 150, a read of 4096 asks for 50.
        if (position >= failingFrom) {
            errno = EIO;
            return -1;
        }
        count = std::min(count, size_t(failingFrom - position));
    }
    return realRead()(fd, buffer, count);
}

void failReadsOf(const QString &path, qint64 fromOffset)
{
    struct stat status;
    // A path that cannot be stat'ed leaves the fault state unchanged.
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return;
    failingDevice = status.st_dev;
    failingInode = status.st_ino;
    failingFrom = off_t(fromOffset);
    armed = true;
}

void stopFailingReads()
{
    armed = false;
}
