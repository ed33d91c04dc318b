/*
 * Runs the window against a simulated device and a local test repository, with a BoxDriver
 * answering its boxes. The constructor brings the window to idle with the device's port chosen;
 * the free functions click Get Info or Apply Update and wait, write and pick local image files,
 * and sum up the outcome for failure messages.
 */
#include "devicebench.h"

#include "device/serialportcare.h"
#include "shell/siteaddresses.h"
#include "testenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {
constexpr int LateListAnswerMs = 60000;
// Long enough for megabytes to come over a pty that is read.
constexpr int MoreTalkMs = 250;
// Enough to tell a query from an update's start line and the image's first bytes.
constexpr int ShownDeviceBytes = 48;

// QTest's own quoting for its messages, with control characters escaped.
QString quoted(char *pretty)
{
    // QTest's toPretty functions return a buffer made with new[] for the caller to free; the
    // unique_ptr frees it with delete[].
    const std::unique_ptr<char[]> owned(pretty);
    return QString::fromLatin1(owned.get());
}
} // namespace

void okNextBoxNotingState(BoxDriver &boxes, const MainWindowProbe &probe,
                          MainWindowProbe::State &stateUnderBox)
{
    // Both references must outlive the box; the state is read while the box is still up.
    boxes.handleNext([&probe, &stateUnderBox](QWidget *box) {
        stateUnderBox = probe.current();
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });
}

QByteArray testImage(int size)
{
    QByteArray image(size, Qt::Uninitialized);
    // i*7 + i/251 varies from byte to byte and does not repeat every 256 bytes: byte 3 is 21, byte
    // 251 is 1758, stored as 222.
    for (int i = 0; i < size; ++i)
        image[i] = char(i * 7 + i / 251);
    // The first two bytes are fixed values; the guards keep sizes 0 and 1 in range.
    if (size > 0)
        image[0] = 1;
    if (size > 1)
        image[1] = 44;
    return image;
}

DeviceBench::DeviceBench()
    : device(new SimulatedDevice)
    , probe(window)
{
    TestRepository::Answer late;
    late.body = "<releases/>";
    // The list answer comes only after 60 s, so the start's refresh stays pending and the test
    // decides when it ends.
    late.delayMs = LateListAnswerMs;
    repository.put(TestRepository::ListPath, late);
    overrideRepositoryBaseUrl(repository.baseUrl());

    probe.serialTimeoutTimer()->setInterval(ShortTimeoutMs);
    // The start's list request is left waiting for the whole test, and tests of the largest
    // image run past the usual transfer time-out, whose network box would come in between.
    const int usualTransferTimeoutMs = repositoryTransferTimeoutMs();
    overrideRepositoryTransferTimeout(2 * LateListAnswerMs);
    window.show();
    probe.waitForStart();
    overrideRepositoryTransferTimeout(usualTransferTimeoutMs);
    // Ends refreshing by hand: the window enters idle, and leaving refreshing ends the list
    // request that is still waiting.
    probe.emitSignal(MainWindowProbe::refreshComplete);
    // Waits until the chooser shows the device's node name.
    waitForChosenPort(device->nodeName());
}

bool DeviceBench::getInfo(int timeoutMs)
{
    // Refuses rather than clicking a control that would be ignored: Get Info works only in idle
    // with the button enabled.
    if (probe.current() != MainWindowProbe::State::Idle || !probe.ui().btnGetInfo->isEnabled())
        return false;
    probe.ui().btnGetInfo->click();
    return probe.waitForState(MainWindowProbe::State::Idle, timeoutMs);
}

bool DeviceBench::waitForChosenPort(const QString &name, int timeoutMs) const
{
    return waitUntil([&] { return probe.ui().comboBoxSerialPort->currentText() == name; },
                     timeoutMs);
}

QString DeviceBench::writeLocalFile(const QString &name, const QByteArray &bytes) const
{
    const QString path = QDir(files.path()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // An empty path reports a file that could not be opened or was written short.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void DeviceBench::chooseLocalFile(const QString &path)
{
    // The answer is queued first, so it is already waiting when a dialog opens from the click.
    boxes.chooseFile(path);
    probe.ui().btnBrowse->click();
}

bool applyUpdate(const MainWindowProbe &probe, int timeoutMs)
{
    if (probe.current() != MainWindowProbe::State::Idle || !probe.ui().btnUpdate->isEnabled())
        return false;
    probe.ui().btnUpdate->click();
    // Done means idle with no box left up, so a box still open in idle does not count as done.
    return waitForIdleWithoutBox(probe, timeoutMs);
}

bool waitForIdleWithoutBox(const MainWindowProbe &probe, int timeoutMs)
{
    return waitUntil(
        [&probe] {
            return probe.current() == MainWindowProbe::State::Idle
                && !QApplication::activeModalWidget();
        },
        timeoutMs);
}

QString whatHappened(const DeviceBench &bench)
{
    const QByteArray received = bench.device ? bench.device->received() : QByteArray();
    const int imageBytes = bench.device ? bench.device->image().size() : 0;
    QString words = QStringLiteral("state %1; the device got %2 bytes, %3 of them as an image")
                        .arg(QLatin1String(stateName(bench.probe.current())))
                        .arg(received.size())
                        .arg(imageBytes);
    if (!received.isEmpty()) {
        const QByteArray start = received.left(ShownDeviceBytes);
        words += QStringLiteral(", starting ")
            + quoted(QTest::toPrettyCString(start.constData(), start.size()));
    }
    words += QStringLiteral("; %1 boxes").arg(bench.boxes.boxes().size());
    for (const BoxDriver::Box &box : bench.boxes.boxes())
        words += QStringLiteral("; %1: %2")
                     .arg(quoted(QTest::toPrettyUnicode(box.title)),
                          quoted(QTest::toPrettyUnicode(box.text)));
    return words;
}

bool DeviceBench::applyUpdate(int timeoutMs)
{
    return ::applyUpdate(probe, timeoutMs);
}

void talkUnderNextBox(DeviceBench &bench, QMessageBox::StandardButton button, TalkUnderBox &noted)
{
    bench.boxes.handleNext([&bench, button, &noted](QWidget *box) {
        const QSerialPort *port = bench.probe.serialPort();
        // While the box holds the window, the device sends UnderBoxTalkBytes bytes; the handler
        // waits for the port to hold SerialReadBufferSize, lets more come for 250 ms, then notes
        // what the port holds and what the device could not send, drops the rest and closes the
        // box.
        bench.device->send(QByteArray(int(UnderBoxTalkBytes), 'x'));
        waitUntil([port] { return port->bytesAvailable() >= SerialReadBufferSize; });
        QTest::qWait(MoreTalkMs);
        noted.heldByPort = port->bytesAvailable();
        noted.leftInDevice = bench.device->bytesWaitingToBeSent();
        bench.device->dropUnsent();
        static_cast<QMessageBox *>(box)->button(button)->click();
    });
}
