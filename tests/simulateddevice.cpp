/*
 * Simulates the device on a pseudo-terminal served by a background thread. The constructor opens
 * the pty and a wake pipe, links the node to the slave side and starts run(). run() polls the
 * master and the pipe, feeds received bytes through take() and handleLine(), and writes queued
 * pieces with pauses between them. Test-thread methods change settings or queue bytes under the
 * mutex, then write to the pipe so the poll returns at once.
 */
#include "simulateddevice.h"

#include "device/portdiscovery.h"
#include "device/queryreply.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

const char StartLine[] = "ZOMGFIRMWARES!";
const char RebootRequest[] = "PLZ2BOOT";
const char NotUnderstood[] = "WAT?\n";
constexpr int ReadChunk = 4096;

struct Outgoing
{
    QByteArray bytes;
    int gapMsAfter = 0;
};
} // namespace

struct SimulatedDevice::State
{
    // Set up once, before the thread starts.
    QString nodePath;
    // The node is a symlink to this path; unplug() and isReady() compare the link's target with
    // it.
    QString slavePath;
    // The read end is polled alongside the master, so another thread can end a blocking poll by
    // writing a byte.
    int wakeRead = -1;
    int wakeWrite = -1;

    mutable std::mutex mutex;
    int master = -1;
    int slave = -1; // kept open so the pty outlives the program's closing of the port
    bool stopping = false;
    bool vanishRequested = false;
    bool vanished = false;

    QList<QByteArray> replyPieces { SimulatedDevice::typicalReply() };
    int replyGapMs = 0;
    bool silent = false;
    bool vanishOnQuery = false;
    qint64 expectedImageSize = -1;
    QList<QByteArray> verdictPieces;
    int verdictGapMs = 0;

    QByteArray received;
    QByteArray pendingLine;
    // Counts how many of the query's questions have arrived in order; reaching their total answers
    // the query.
    int questionsInOrder = 0;
    int queries = 0;
    bool uploading = false;
    QByteArray image;
    QList<int> imageReadSizes;
    int uploads = 0;
    int reboots = 0;

    // Bytes for the program go out front first. sentOfFront is how much of the front piece the pty
    // has taken, and nextWriteAt holds back the next piece until the front's gap has passed.
    std::deque<Outgoing> outgoing;
    int sentOfFront = 0;
    Clock::time_point nextWriteAt = Clock::now();

    std::thread thread;

    void wake() const
    {
        const char byte = 1;
        // The pipe is non-blocking: if it is full the byte is lost, but the bytes already in it
        // still wake the poll.
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
    }

    void queue(const QByteArray &bytes, int gapMsAfter = 0)
    {
        outgoing.push_back({ bytes, gapMsAfter });
    }

    void unplug()
    {
        // Remove the node only while it still leads to this pty: a later device may own it.
        if (QFileInfo(nodePath).symLinkTarget() == slavePath)
            QFile::remove(nodePath);
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        master = slave = -1;
        // Setting vanished stops the destructor from unplugging a second time. With master at -1,
        // run() no longer polls the pty.
        outgoing.clear();
        vanished = true;
    }

    void answerQuery()
    {
        ++queries;
        // Vanishing takes priority over silence, and the query is still counted.
        if (vanishOnQuery) {
            unplug();
            return;
        }
        if (silent)
            return;
        for (const QByteArray &piece : replyPieces)
            queue(piece, replyGapMs);
    }

    void handleLine(const QByteArray &line)
    {
        // DeviceQuery ends with CR, so dropping its last byte and splitting at CR leaves one entry
        // per question, matching a received line without its CR.
        static const QList<QByteArray> questions = QByteArray(DeviceQuery).chopped(1).split('\r');
        if (line == StartLine) {
            uploading = true;
            ++uploads;
            image.clear();
            imageReadSizes.clear();
            questionsInOrder = 0;
            return;
        }
        if (line == RebootRequest) {
            ++reboots;
            return;
        }
        const int index = questions.indexOf(line);
        if (index < 0) {
            questionsInOrder = 0;
            queue(NotUnderstood);
            return;
        }
        // A matching next question advances the count, question 0 restarts it at 1, and any other
        // question resets it to 0. With five questions, the sequence 0,1,0,1,2,3,4 answers once;
        // the second 0 restarts the count at 1.
        questionsInOrder = index == questionsInOrder ? questionsInOrder + 1 : (index == 0 ? 1 : 0);
        if (questionsInOrder == questions.size()) {
            questionsInOrder = 0;
            answerQuery();
        }
    }

    void take(QByteArray bytes)
    {
        received += bytes;
        // The loop stops if a query unplugged the device during handleLine.
        while (!bytes.isEmpty() && master >= 0) {
            if (uploading) {
                // With no expected size, every byte joins the image and the upload never ends.
                // Otherwise only the missing bytes are taken and the rest is parsed as lines. For
                // example, expecting 1000 with 990 held, a 30-byte chunk gives 10 bytes to the
                // image and 20 to the parser.
                qint64 wanted
                    = expectedImageSize < 0 ? bytes.size() : expectedImageSize - image.size();
                const QByteArray part = bytes.left(int(qMin<qint64>(wanted, bytes.size())));
                bytes.remove(0, part.size());
                image += part;
                // Records how each read split the image, so tests can see how the program's writes
                // arrived.
                if (!part.isEmpty())
                    imageReadSizes << part.size();
                if (expectedImageSize >= 0 && image.size() >= expectedImageSize) {
                    uploading = false;
                    for (const QByteArray &piece : verdictPieces)
                        queue(piece, verdictGapMs);
                }
                continue;
            }
            const int cr = bytes.indexOf('\r');
            // Bytes without a CR wait in pendingLine until a later chunk completes the line.
            if (cr < 0) {
                pendingLine += bytes;
                return;
            }
            const QByteArray line = pendingLine + bytes.left(cr);
            pendingLine.clear();
            bytes.remove(0, cr + 1);
            handleLine(line);
        }
    }

    void readFromMaster()
    {
        char buffer[ReadChunk];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            take(QByteArray(buffer, int(n)));
    }

    void writeToMaster()
    {
        Outgoing &front = outgoing.front();
        const ssize_t n = ::write(master, front.bytes.constData() + sentOfFront,
                                  size_t(front.bytes.size() - sentOfFront));
        // A short or refused write loses nothing: sentOfFront advances only by what the pty took,
        // and the rest goes out on a later POLLOUT.
        if (n <= 0)
            return;
        sentOfFront += int(n);
        if (sentOfFront == front.bytes.size()) {
            // The gap starts when the last byte of a piece leaves.
            nextWriteAt = Clock::now() + std::chrono::milliseconds(front.gapMsAfter);
            outgoing.pop_front();
            sentOfFront = 0;
        }
    }

    void run()
    {
        for (;;) {
            // fds[1] stays at -1 while the pty is closed; poll ignores negative descriptors, so
            // only the pipe wakes the thread.
            pollfd fds[2] = { { wakeRead, POLLIN, 0 }, { -1, 0, 0 } };
            int timeoutMs = -1;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping)
                    return;
                if (vanishRequested && !vanished)
                    unplug();
                if (master >= 0) {
                    fds[1] = { master, POLLIN, 0 };
                    if (!outgoing.empty()) {
                        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                            nextWriteAt - Clock::now());
                        // POLLOUT is requested only once the gap has passed. Otherwise poll times
                        // out just after the gap; the +1 covers the millisecond lost when the wait
                        // is truncated.
                        if (wait.count() <= 0)
                            fds[1].events |= POLLOUT;
                        else
                            timeoutMs = int(wait.count()) + 1;
                    }
                }
            }
            // An interrupted or failed poll just goes round again.
            if (::poll(fds, 2, timeoutMs) < 0)
                continue;
            if (fds[0].revents & POLLIN) {
                char drain[64];
                [[maybe_unused]] const ssize_t n = ::read(wakeRead, drain, sizeof drain);
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (master < 0 || fds[1].fd < 0)
                continue;
            if (fds[1].revents & POLLIN)
                readFromMaster();
            // readFromMaster can unplug through a query, so master is checked again before
            // writing.
            if (master >= 0 && (fds[1].revents & POLLOUT) && !outgoing.empty())
                writeToMaster();
        }
    }
};

SimulatedDevice::SimulatedDevice(const QString &nodeName, const QString &folder)
    : d(new State)
{
    const QString where = folder.isEmpty() ? PortDiscovery::deviceFolder() : folder;
    d->nodePath = where + QLatin1Char('/') + nodeName;

    char slaveName[256] = {};
    int pipeFds[2];
    // On failure the thread is never started, so isReady() reports false.
    if (::openpty(&d->master, &d->slave, slaveName, nullptr, nullptr) != 0 || ::pipe(pipeFds) != 0)
        return;
    d->wakeRead = pipeFds[0];
    d->wakeWrite = pipeFds[1];
    // Non-blocking lets run() act only on what poll reported without stalling. Close-on-exec keeps
    // these descriptors out of child processes.
    for (int fd : { d->master, d->wakeRead, d->wakeWrite }) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::fcntl(d->slave, F_SETFD, FD_CLOEXEC);
    // Raw from the start: no echo, no line editing, also when the program restores the
    // settings it found on closing.
    termios raw;
    ::tcgetattr(d->slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(d->slave, TCSANOW, &raw);

    d->slavePath = QString::fromLocal8Bit(slaveName);
    QFile::remove(d->nodePath);
    QFile::link(d->slavePath, d->nodePath);
    // The thread starts only after every field it reads is set.
    d->thread = std::thread([state = d.get()] { state->run(); });
}

SimulatedDevice::~SimulatedDevice()
{
    // Stopping is set under the lock and the pipe is woken, so run() returns at its next check.
    if (d->thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(d->mutex);
            d->stopping = true;
        }
        d->wake();
        d->thread.join();
    }
    // Unplugging waits until after the join, so the pty is never closed under a running thread.
    if (!d->vanished)
        d->unplug();
    for (int fd : { d->wakeRead, d->wakeWrite })
        if (fd >= 0)
            ::close(fd);
}

bool SimulatedDevice::isReady() const
{
    // Ready only while the thread exists and the node still points to this pty.
    return d->thread.joinable() && QFileInfo(d->nodePath).symLinkTarget() == d->slavePath;
}

QString SimulatedDevice::nodeName() const
{
    return QFileInfo(d->nodePath).fileName();
}

QByteArray SimulatedDevice::replyOf(const QStringList &lines)
{
    QByteArray reply;
    for (const QString &line : lines)
        reply += line.toLatin1() + '\n';
    return reply;
}

QByteArray SimulatedDevice::typicalReply(bool writeProtected)
{
    QStringList lines { QStringLiteral("D"), QStringLiteral("1492"), QStringLiteral("101") };
    // The serial goes out as fifteen separate two-digit lines.
    lines << QStringLiteral("01 23 45 67 89 AB CD EF 00 11 22 33 44 55 66").split(QLatin1Char(' '));
    lines << (writeProtected ? QStringLiteral("YUS") : QStringLiteral("NO"));
    return replyOf(lines);
}

QList<QByteArray> SimulatedDevice::piecesOf(const QByteArray &bytes, int pieceSize)
{
    QList<QByteArray> pieces;
    // The last piece holds the remainder: 10 bytes in pieces of 4 give 4, 4 and 2.
    for (int i = 0; i < bytes.size(); i += pieceSize)
        pieces << bytes.mid(i, pieceSize);
    return pieces;
}

void SimulatedDevice::setQueryReply(const QByteArray &reply)
{
    setQueryReplyPieces({ reply }, 0);
}

void SimulatedDevice::setQueryReplyPieces(const QList<QByteArray> &pieces, int gapMs)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->replyPieces = pieces;
    d->replyGapMs = gapMs;
}

void SimulatedDevice::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->silent = silent;
}

void SimulatedDevice::setVanishOnQuery(bool vanish)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->vanishOnQuery = vanish;
}

void SimulatedDevice::setUploadAnswer(qint64 imageSize, const QByteArray &verdict)
{
    // An empty verdict becomes no pieces, so nothing is queued when the image is complete.
    const QList<QByteArray> pieces = verdict.isEmpty() ? QList<QByteArray>() : QList { verdict };
    setUploadAnswerPieces(imageSize, pieces, 0);
}

void SimulatedDevice::setUploadAnswerPieces(qint64 imageSize, const QList<QByteArray> &verdict,
                                            int gapMs)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->expectedImageSize = imageSize;
    d->verdictPieces = verdict;
    d->verdictGapMs = gapMs;
}

void SimulatedDevice::send(const QByteArray &bytes)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->queue(bytes);
    }
    // Waking after releasing the lock lets run() take the lock at once and request POLLOUT.
    d->wake();
}

void SimulatedDevice::dropUnsent()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->outgoing.clear();
    // A partly sent front piece goes too, so the next queued bytes start from their first byte.
    d->sentOfFront = 0;
}

void SimulatedDevice::vanish()
{
    // Without a running thread, the unplug is done here directly.
    if (!d->thread.joinable()) {
        d->unplug();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->vanishRequested = true;
    }
    d->wake();
    // Blocks until run() has unplugged, checking every millisecond.
    while (!hasVanished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool SimulatedDevice::hasVanished() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->vanished;
}

qint64 SimulatedDevice::bytesWaitingToBeSent() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Starting negative subtracts what the pty already took of the front piece: pieces of 100 and
    // 50 with 30 sent give 120.
    qint64 waiting = -d->sentOfFront;
    for (const Outgoing &out : d->outgoing)
        waiting += out.bytes.size();
    return waiting;
}

QByteArray SimulatedDevice::received() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->received;
}

int SimulatedDevice::queriesReceived() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->queries;
}

QByteArray SimulatedDevice::image() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->image;
}

QList<int> SimulatedDevice::imageReadSizes() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->imageReadSizes;
}

int SimulatedDevice::uploadsStarted() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->uploads;
}

int SimulatedDevice::rebootRequests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->reboots;
}

termios SimulatedDevice::lineSettings() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    termios settings {};
    // After an unplug the slave is closed, so zeroed settings are returned.
    if (d->slave >= 0)
        ::tcgetattr(d->slave, &settings);
    return settings;
}
