/*
 * Drives the main window's device query against a simulated serial device and checks what the
 * window shows, sends and keeps afterwards. Each test builds its own DeviceBench, which joins a
 * window probe, the simulated device and a message-box driver. The test then changes the device's
 * reply, timing or presence before calling getInfo or clicking the Get Info button. Outcomes are
 * read from the service-code label, the boxes the driver recorded, signal spies on the window and
 * port, and the probe's state. Each data-driven test pairs a _data slot that fills named columns
 * with a slot that fetches them row by row.
 */
#include "device/queryreply.h"
#include "device/serialportcare.h"
#include "devicebench.h"
#include "messagecounter.h"
#include "shell/siteaddresses.h"
#include "testenvironment.h"

#include <QApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <memory>

using State = MainWindowProbe::State;
// Registers State with the Qt meta-type system so it can be a QTest data column read by QFETCH;
// the next line does the same for the box answer.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {
// Label text expected after the unchanged typical reply; the next constant is the label for the
// write-protected variant of that reply.
const QString TypicalCode = QStringLiteral("9837-60F8-7E69-A7B4");
const QString WriteProtectedCode = QStringLiteral("1837-60F8-7E69-A734");
// Marker outcome for replyShapes rows: instead of a code, the row expects the time-out box and the
// label left at unknown.
const QString TimedOut = QStringLiteral("time-out");

// Replaces one line of the typical reply, counting from zero, so a test can spoil a single field.
// An empty text empties the line but keeps its line feed, so replyWith(0, QString()) leaves every
// later line in its place.
QByteArray replyWith(int line, const QString &text)
{
    QList<QByteArray> lines = SimulatedDevice::typicalReply().split('\n');
    lines[line] = text.toLatin1();
    return lines.join('\n');
}

// Builds the mailto prefix that the time-out and unplugged boxes embed. The caller passes subject
// and code already percent-encoded. Tests match it as a fragment because the rest of each box's
// link differs.
QString supportLinkFragment(const QString &subject, const QString &code)
{
    return QStringLiteral("mailto:") + supportEmail() + QStringLiteral("?subject=") + subject
        + QStringLiteral("&body=Service%20Code:%20") + code + QStringLiteral("%0A%0A");
}
} // namespace

// QtTest runs the private slots in declaration order, initTestCase first; each data-driven slot
// follows its _data slot.
class TestDeviceQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void getInfoShowsServiceCodeWithDeviceLineSettings();
    void replyShapes_data();
    void replyShapes();
    void invalidReplyIsReported_data();
    void invalidReplyIsReported();
    void talkativeDeviceIsCutOffAsAnInvalidReply_data();
    void talkativeDeviceIsCutOffAsAnInvalidReply();
    void factsTraceWithoutHardwareLetterKeepsAllLines();
    void bytesUnderTheOldVersionBoxMissTheNextQuery();
    void deviceTalkingUnderTheOldVersionBoxIsHeldBack();
    void unknownBootloaderAsksFirst_data();
    void unknownBootloaderAsksFirst();
    void silentDeviceTimesOut();
    void vanishingDeviceEndsTheQuery();
    void hangUpClosesThePortAfterFewErrors();
    void bytesOutsideAQuery_data();
    void bytesOutsideAQuery();
    void randomFloodKeepsTheWindowResponsive();
};

void TestDeviceQuery::initTestCase()
{
    // The port's errorOccurred signal carries a SerialPortError, and QSignalSpy needs the type
    // registered to record that argument.
    qRegisterMetaType<QSerialPort::SerialPortError>();
}

// Checks the normal query: one request sent, the code shown, the parsed fields traced, the reply
// buffer emptied and the time-out stopped. It then checks the line settings the program applied to
// the port.
void TestDeviceQuery::getInfoShowsServiceCodeWithDeviceLineSettings()
{
    DeviceBench bench;
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), QStringLiteral("unknown"));
    QSignalSpy gotInfo(&bench.window, &MainWindow::gotDeviceInfo);

    // ignoreMessage swallows these debug lines, and the test fails if any of them is never
    // printed.
    QTest::ignoreMessage(QtDebugMsg, "\"60019410123db00\"");
    QTest::ignoreMessage(QtDebugMsg, "\"5f\"");
    QTest::ignoreMessage(QtDebugMsg,
                         "  HW Rev:  D \nBoot Rev:  1492 \n  FW Rev:  101 \n      WP:  "
                         "false \n  Serial:  \"0123456789ABCDEF00112233445566\"");
    QVERIFY(bench.getInfo());

    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);
    QCOMPARE(gotInfo.count(), 1);
    QCOMPARE(bench.device->received(), QByteArray(DeviceQuery));
    QVERIFY(bench.probe.queryReply().text().isEmpty());
    QVERIFY(!bench.probe.serialTimeoutTimer()->isActive());
    // The query leaves the port open for the update that may follow.
    QVERIFY(bench.probe.serialPort()->isOpen());

    // Reads the termios applied to the simulated pty: 9600 baud both ways, software flow control
    // in both directions, no hardware flow control, no parity, eight data bits and one stop bit.
    const termios line = bench.device->lineSettings();
    QCOMPARE(cfgetospeed(&line), speed_t(B9600));
    QCOMPARE(cfgetispeed(&line), speed_t(B9600));
    QVERIFY(line.c_iflag & IXON);
    QVERIFY(line.c_iflag & IXOFF);
    QVERIFY(!(line.c_cflag & CRTSCTS));
    QVERIFY(!(line.c_cflag & PARENB));
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    QVERIFY(!(line.c_cflag & CSTOPB));

    // A second query finds the port open and asks again.
    QVERIFY(bench.getInfo());
    // Both queries reached the device, and neither raised a box.
    QCOMPARE(bench.device->queriesReceived(), 2);
    QCOMPARE(bench.boxes.boxes().size(), 0);
}

void TestDeviceQuery::replyShapes_data()
{
    // Each row gives the reply as the device's separate writes, the pause in milliseconds between
    // them, and either the expected code or TimedOut.
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QString>("outcome");

    const QByteArray typical = SimulatedDevice::typicalReply();
    QTest::newRow("one read") << QList<QByteArray> { typical } << 0 << TypicalCode;
    // Together the pauses last longer than the time-out: each read must start it afresh.
    QTest::newRow("many small reads, each restarting the time-out")
        << SimulatedDevice::piecesOf(typical, 4) << DeviceBench::ShortTimeoutMs / 4 << TypicalCode;
    // The first read holds a NUL after the third line feed, and its trailing bytes are dropped.
    // The prefix "D\n1492\n101\n" is 2+5+4 = 11 bytes, so the second read resumes at offset 11 of
    // the typical reply and the joined text is whole again.
    QTest::newRow("NUL drops the rest of its read only")
        << QList<QByteArray> { QByteArray("D\n1492\n101\n\0ZZ\n\n", 16), typical.mid(11) } << 50
        << TypicalCode;
    // Here everything after the NUL at offset 20 is lost and no later read supplies it, so
    // nineteen line feeds never arrive and the query times out.
    QTest::newRow("NUL inside a single read leaves the reply short")
        << QList<QByteArray> { typical.left(20) + '\0' + typical.mid(20) } << 0 << TimedOut;
    QTest::newRow("a twentieth line in the same read is left out")
        << QList<QByteArray> { typical + "NO\n" } << 0 << TypicalCode;
    QTest::newRow("text after the nineteenth line feed is left out")
        << QList<QByteArray> { typical + "YUSx" } << 0 << TypicalCode;
    // With write protection set the code differs; the trailing NOx must not be taken as the
    // write-protection answer.
    QTest::newRow("write protection is read before the text that follows")
        << QList<QByteArray> { SimulatedDevice::typicalReply(true) + "NOx" } << 0
        << WriteProtectedCode;
}

void TestDeviceQuery::replyShapes()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, gapMs);
    QFETCH(QString, outcome);

    DeviceBench bench;
    // The device answers the query with these pieces, pausing gapMs between them.
    bench.device->setQueryReplyPieces(pieces, gapMs);
    QSignalSpy reads(bench.probe.serialPort(), &QSerialPort::readyRead);
    QVERIFY(bench.getInfo());

    if (outcome == TimedOut) {
        // The short reply ends only by time-out, so the test waits for that box to appear.
        QVERIFY(bench.boxes.waitForBoxes(1));
        QCOMPARE(bench.boxes.last().title, QStringLiteral("Timeout occurred"));
        QCOMPARE(bench.probe.ui().lblServiceCode->text(), QStringLiteral("unknown"));
    } else {
        QCOMPARE(bench.probe.ui().lblServiceCode->text(), outcome);
        QCOMPARE(bench.boxes.boxes().size(), 0);
        QVERIFY(bench.probe.queryReply().text().isEmpty());
    }
    // At least one readyRead per piece shows the reply really arrived in separate reads; more are
    // allowed, since the port may split a piece further.
    QVERIFY(reads.count() >= pieces.size());
}

void TestDeviceQuery::invalidReplyIsReported_data()
{
    // Each row spoils one line of the typical reply: index 0 is the hardware letter, 9 one of the
    // serial lines, 18 the write protection.
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("two-letter hardware") << replyWith(0, QStringLiteral("DX"));
    QTest::newRow("WAT? among the serial lines") << replyWith(9, QStringLiteral("WAT?"));
    QTest::newRow("WAT? as the write protection") << replyWith(18, QStringLiteral("WAT?"));
}

void TestDeviceQuery::invalidReplyIsReported()
{
    QFETCH(QByteArray, reply);

    DeviceBench bench;
    // A good query first sets the label, so the test can show that a later invalid reply leaves it
    // unchanged.
    QVERIFY(bench.getInfo());
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);

    bench.device->setQueryReply(reply);
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);
    QVERIFY(bench.getInfo());

    QCOMPARE(bench.boxes.boxes().size(), 1);
    const BoxDriver::Box box = bench.boxes.last();
    QCOMPARE(box.title, QStringLiteral("Invalid query"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.textFormat, Qt::RichText);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.text,
             QStringLiteral("The tarnvale didn't understand the request.<br>This probably "
                            "means you need a newer version of this program.<br>Please "
                            "check <a href=\"%1\">%1</a> for updates.")
                 .arg(websiteUrl()));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);
    // The raw invalid reply stays in the probe's buffer, unlike after a good query, where the
    // buffer is emptied.
    QCOMPARE(bench.probe.queryReply().text(), QString::fromLatin1(reply));
    QVERIFY(bench.probe.serialPort()->isOpen());
}

void TestDeviceQuery::talkativeDeviceIsCutOffAsAnInvalidReply_data()
{
    QTest::addColumn<QByteArray>("write");
    // Each write restarts the time-out, so without a cut-off the query would last as long as
    // the device talks.
    QTest::newRow("two line feeds per write, past the nineteenth") << QByteArray("hello\nthere\n");
    // One row ends the reply by line count, the other by size. Each write here is a sixth of
    // QueryReplyLimit plus one byte, so the limit is passed by about the sixth write, with only
    // six line feeds sent.
    QTest::newRow("long lines, past the limit before nineteen line feeds")
        << QByteArray(QueryReplyLimit / 6, 'x') + '\n';
}

void TestDeviceQuery::talkativeDeviceIsCutOffAsAnInvalidReply()
{
    QFETCH(QByteArray, write);

    DeviceBench bench;
    // Sixty writes 50 ms apart keep the device talking for about 3000 ms, well past the tenth
    // write, which carries the nineteenth line feed in the first row.
    constexpr int Writes = 60;
    constexpr int GapMs = 50;
    bench.device->setQueryReplyPieces(
        QList<QByteArray>() << QVector<QByteArray>(Writes, write).toList(), GapMs);
    bool stillTalking = false;
    // Notes whether the device still had bytes left to send when the box appeared, then dismisses
    // it.
    bench.boxes.handleNext([&](QWidget *box) {
        stillTalking = bench.device->bytesWaitingToBeSent() > 0;
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });
    // Bytes arriving after the query ends would be traced as unexpected; this counts those
    // messages instead of printing them.
    const MessageCounter unexpected(QStringLiteral("Got unexpected data:"));

    bench.probe.ui().btnGetInfo->click();
    QVERIFY(bench.boxes.waitForBoxes(1));
    QVERIFY(bench.probe.waitForState(State::Idle));

    QCOMPARE(bench.boxes.last().title, QStringLiteral("Invalid query"));
    // Cut off at the nineteenth line feed or the limit, not when the device fell silent.
    QVERIFY(stillTalking);
    // Whatever was read before the cut-off never exceeds the limit.
    QVERIFY(bench.probe.queryReply().text().size() <= QueryReplyLimit);
    QVERIFY(bench.probe.ui().btnGetInfo->isEnabled());
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), QStringLiteral("unknown"));
    QCOMPARE(bench.boxes.boxes().size(), 1);
}

void TestDeviceQuery::factsTraceWithoutHardwareLetterKeepsAllLines()
{
    DeviceBench bench;
    // An empty first line must be traced as an empty hardware field with the other fields in
    // place, and unlike a two-letter hardware field it is not invalid.
    bench.device->setQueryReply(replyWith(0, QString()));
    QTest::ignoreMessage(QtDebugMsg,
                         "  HW Rev:   \nBoot Rev:  1492 \n  FW Rev:  101 \n      WP:  "
                         "false \n  Serial:  \"0123456789ABCDEF00112233445566\"");
    QVERIFY(bench.getInfo());
    QCOMPARE(bench.boxes.boxes().size(), 0);
}

void TestDeviceQuery::bytesUnderTheOldVersionBoxMissTheNextQuery()
{
    DeviceBench bench;
    // Bootloader 1493 raises the Old version box. While it is shown, the device sends these six
    // bytes and the test waits until all six are waiting in the port before it answers No.
    bench.device->setQueryReply(replyWith(1, QStringLiteral("1493")));
    // Three lines that, read in front of the next reply, would become its first three.
    const QByteArray stale = "E\n7\n9\n";
    bool staleWaiting = false;
    bench.boxes.handleNext([&](QWidget *box) {
        bench.device->send(stale);
        staleWaiting
            = waitUntil([&] { return bench.probe.serialPort()->bytesAvailable() == stale.size(); });
        static_cast<QMessageBox *>(box)->button(QMessageBox::No)->click();
    });
    QVERIFY(bench.getInfo());
    QVERIFY(staleWaiting);
    QCOMPARE(bench.boxes.last().title, QStringLiteral("Old version"));

    // The next query must not prepend the six stale bytes, or its code would differ from
    // TypicalCode.
    bench.device->setQueryReply(SimulatedDevice::typicalReply());
    QVERIFY(bench.getInfo());
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);
    QCOMPARE(bench.boxes.boxes().size(), 1);
}

void TestDeviceQuery::deviceTalkingUnderTheOldVersionBoxIsHeldBack()
{
    // The port stays open after the box: it holds a bounded amount, and once full it must
    // still read the next reply.
    DeviceBench bench;
    bench.device->setQueryReply(replyWith(1, QStringLiteral("1493")));
    // After the box, noted holds how much the port had buffered and how much stayed unsent in the
    // device.
    TalkUnderBox noted;
    talkUnderNextBox(bench, QMessageBox::No, noted);
    QVERIFY(bench.getInfo());
    // What the port held must not exceed its read buffer size, and what stayed in the device must
    // be at least UnderBoxTalkBytes less HeldBackDeviceSends.
    QVERIFY2(noted.heldByPort <= SerialReadBufferSize,
             qPrintable(QString::number(noted.heldByPort)));
    QVERIFY2(noted.leftInDevice >= UnderBoxTalkBytes - HeldBackDeviceSends,
             qPrintable(QString::number(noted.leftInDevice)));
    QVERIFY(bench.probe.serialPort()->isOpen());

    bench.device->setQueryReply(SimulatedDevice::typicalReply());
    QVERIFY(bench.getInfo());
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);
    QCOMPARE(bench.boxes.boxes().size(), 1);
}

void TestDeviceQuery::unknownBootloaderAsksFirst_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("label");
    // Yes lets the query finish and show a code; No fails it and leaves the label at unknown.
    QTest::newRow("Yes goes on with the flag set")
        << QMessageBox::Yes << QStringLiteral("9837-60F8-7E69-A7B4");
    QTest::newRow("No fails the query") << QMessageBox::No << QStringLiteral("unknown");
}

void TestDeviceQuery::unknownBootloaderAsksFirst()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, label);

    DeviceBench bench;
    bench.device->setQueryReply(replyWith(1, QStringLiteral("1493")));
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);
    QSignalSpy gotInfo(&bench.window, &MainWindow::gotDeviceInfo);
    bench.boxes.answer(answer);
    QVERIFY(bench.getInfo());

    QCOMPARE(bench.boxes.boxes().size(), 1);
    const BoxDriver::Box box = bench.boxes.last();
    QCOMPARE(box.title, QStringLiteral("Old version"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.textFormat, Qt::RichText);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default button, so pressing Enter declines the update.
    QCOMPARE(box.defaultButton, QMessageBox::No);
    QCOMPARE(box.text,
             QStringLiteral("I don't recognize the bootloader this tarnvale is using.<br>"
                            "You should check <a href=\"%1\">%1</a> for<br>an updated "
                            "version of this application.<br><br>Do you want to try to "
                            "update anyway?")
                 .arg(websiteUrl()));
    // Bootloaders 1492 and 1493 both set the flag: the code is the worked example's.
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), label);
    // Exactly one of gotDeviceInfo and updateFailed fires, chosen by the answer.
    QCOMPARE(gotInfo.count(), answer == QMessageBox::Yes ? 1 : 0);
    QCOMPARE(failed.count(), answer == QMessageBox::Yes ? 0 : 1);
}

void TestDeviceQuery::silentDeviceTimesOut()
{
    DeviceBench bench;
    QVERIFY(bench.getInfo());
    // After a good query the device falls silent. The next query must time out, close the port and
    // keep the earlier code, and a later query must open the port again.
    bench.device->setSilent(true);
    State stateUnderBox = State::None;
    // Whatever state the probe is in when the box appears is written to stateUnderBox, checked
    // below.
    okNextBoxNotingState(bench.boxes, bench.probe, stateUnderBox);

    QTest::ignoreMessage(QtDebugMsg, "void MainWindow::serialTimedOut()");
    QVERIFY(bench.getInfo());
    QVERIFY(bench.boxes.waitForBoxes(1));

    const BoxDriver::Box box = bench.boxes.last();
    QCOMPARE(box.title, QStringLiteral("Timeout occurred"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.textFormat, Qt::RichText);
    QCOMPARE(box.text,
             QStringLiteral("A timeout occurred while updating your tarnvale.<br>Please "
                            "check that you have the latest version of this application."
                            "<br>You may also try power cycling the tarnvale and running "
                            "the update again.<br><br>If this problem persists please "
                            "contact support:<br><a href=\"")
                 + supportLinkFragment(QStringLiteral("tarnvale%20updater%20timeout"), TypicalCode)
                 + QStringLiteral("[Please%20write%20any%20details%20below]\">") + supportEmail()
                 + QStringLiteral("</a>"));
    // The controls are back before the box shows; the code of the last good query stays.
    QCOMPARE(stateUnderBox, State::Idle);
    QVERIFY(!bench.probe.serialPort()->isOpen());
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);

    // The next query opens the port again.
    bench.device->setSilent(false);
    QVERIFY(bench.getInfo());
    QCOMPARE(bench.boxes.boxes().size(), 1);
    // Three queries in all: the first good one, the one the silent device received but never
    // answered, and the last.
    QCOMPARE(bench.device->queriesReceived(), 3);
}

void TestDeviceQuery::vanishingDeviceEndsTheQuery()
{
    DeviceBench bench;
    QVERIFY(bench.getInfo());
    QTemporaryFile &image = bench.probe.firmwareFile();
    QVERIFY(image.open());
    // Five bytes in the firmware file let the test show later that the file was closed but kept
    // its content.
    QCOMPARE(image.write("image"), qint64(5));
    // QPointer turns null once the old port object is deleted, which the wait below relies on.
    QPointer<QSerialPort> oldPort = bench.probe.serialPort();
    QSignalSpy errors(oldPort.data(), &QSerialPort::errorOccurred);
    QSignalSpy gone(&bench.window, &MainWindow::tarnvaleGone);

    State stateUnderBox = State::None;
    okNextBoxNotingState(bench.boxes, bench.probe, stateUnderBox);
    bench.device->setVanishOnQuery(true);
    QVERIFY(bench.getInfo());
    QVERIFY(bench.boxes.waitForBoxes(1));

    const BoxDriver::Box box = bench.boxes.last();
    QCOMPARE(box.title, QStringLiteral("tarnvale unplugged?"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.textFormat, Qt::RichText);
    QVERIFY2(box.text.startsWith(QStringLiteral(
                 "Either the tarnvale was unplugged or a fatal error has occurred.<br>Please try "
                 "again. If the problem persists, contact support: <a href=\"")),
             qPrintable(box.text));
    QVERIFY(box.text.contains(
        supportLinkFragment(QStringLiteral("tarnvale%20unplugged%20error"), TypicalCode)));
    QCOMPARE(stateUnderBox, State::Idle);
    QCOMPARE(gone.count(), 1);
    // Only a few errors from the old port are allowed before it is replaced.
    QVERIFY(errors.count() <= 3);
    QVERIFY(bench.probe.serialPort() != oldPort.data());
    // Bounded as the first one: a device talking under a box would otherwise fill memory.
    QCOMPARE(bench.probe.serialPort()->readBufferSize(), SerialReadBufferSize);
    QVERIFY(waitUntil([&] { return oldPort.isNull(); }));
    // Closed, not emptied.
    QVERIFY(!image.isOpen());
    QCOMPARE(image.size(), qint64(5));
    // The refill in the same poll found no port.
    QCOMPARE(bench.probe.ui().comboBoxSerialPort->count(), 0);
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), QStringLiteral("unknown"));

    // Plugged in again: a new pty behind the same name, answered through the new port object.
    bench.device.reset(new SimulatedDevice);
    QVERIFY(bench.waitForChosenPort(bench.device->nodeName()));
    QVERIFY(bench.getInfo());
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);
    QCOMPARE(bench.boxes.boxes().size(), 1);
}

// With polling stopped, the hang-up must still close the port after one to three errors, leave the
// probe Idle and show no box.
void TestDeviceQuery::hangUpClosesThePortAfterFewErrors()
{
    DeviceBench bench;
    QVERIFY(bench.getInfo());
    // Without the poll, only the port's own error handling can stop a storm of errors.
    bench.probe.portListTimer()->stop();
    QSerialPort *port = bench.probe.serialPort();
    QSignalSpy errors(port, &QSerialPort::errorOccurred);

    bench.device->vanish();
    QVERIFY(waitUntil([&] { return !port->isOpen(); }));
    // Waits a further 300 ms after the close so that any later burst of errors would be counted.
    QTest::qWait(300);

    QVERIFY2(errors.count() >= 1 && errors.count() <= 3,
             qPrintable(QString::number(errors.count())));
    QCOMPARE(bench.probe.current(), State::Idle);
    QCOMPARE(bench.boxes.boxes().size(), 0);
}

void TestDeviceQuery::bytesOutsideAQuery_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("read");
    // Only Idle reads stray bytes and traces them; in the other states they stay waiting in the
    // port.
    QTest::newRow("idle reads and traces them") << State::Idle << true;
    QTest::newRow("refreshing leaves them waiting") << State::Refreshing << false;
    QTest::newRow("downloading leaves them waiting") << State::Downloading << false;
}

void TestDeviceQuery::bytesOutsideAQuery()
{
    QFETCH(State, state);
    QFETCH(bool, read);

    DeviceBench bench;
    // Downloading is reached without fetching anything.
    QObject::disconnect(bench.probe.state(State::Downloading), &QState::entered, &bench.window,
                        nullptr);
    QVERIFY(bench.getInfo());
    if (state == State::Refreshing)
        bench.probe.ui().btnRefresh->click();
    if (state == State::Downloading) {
        QVERIFY(bench.probe.firmwareFile().open());
        bench.probe.enableInteraction();
        bench.probe.ui().btnUpdate->click();
    }
    QVERIFY(bench.probe.waitForState(state));
    // The timer is started by hand so the check below can show it is no longer active after the
    // bytes arrive.
    bench.probe.serialTimeoutTimer()->start();

    // Eleven bytes with a NUL in the middle; the trace prints only hello, the part before the NUL.
    const QByteArray noise("hello\0world", 11);
    if (read)
        QTest::ignoreMessage(QtDebugMsg, "Got unexpected data: \"hello\"");
    QSignalSpy arrivals(bench.probe.serialPort(), &QSerialPort::readyRead);
    bench.device->send(noise);
    QVERIFY(arrivals.wait());
    QTest::qWait(50);

    QVERIFY(!bench.probe.serialTimeoutTimer()->isActive());
    // Idle leaves nothing unread; the other states leave all eleven bytes waiting.
    QCOMPARE(bench.probe.serialPort()->bytesAvailable(), read ? 0 : qint64(noise.size()));
    QCOMPARE(bench.probe.current(), state);
    QCOMPARE(bench.boxes.boxes().size(), 0);
}

void TestDeviceQuery::randomFloodKeepsTheWindowResponsive()
{
    // A megabyte of random bytes during a silent query must end that query by time-out or as
    // invalid, keep the event loop running and still let a later query succeed.
    DeviceBench bench;
    bench.device->setSilent(true);
    QVERIFY(bench.probe.ui().btnGetInfo->isEnabled());
    bench.probe.ui().btnGetInfo->click();
    QCOMPARE(bench.probe.current(), State::Querying);

    int heartbeats = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++heartbeats; });
    // The 10 ms heartbeat counts timer events handled while the flood is read; more than one shows
    // the loop kept running.
    heartbeat.start(10);
    QByteArray flood(1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same flood on every run. fillRange writes 262144 words of four bytes,
    // the whole megabyte.
    QRandomGenerator generator(20240611);
    generator.fillRange(reinterpret_cast<quint32 *>(flood.data()), flood.size() / 4);
    QSignalSpy reads(bench.probe.serialPort(), &QSerialPort::readyRead);
    // A flood that ends the query leaves idle tracing every later read: count, don't print.
    auto unexpectedData = std::make_unique<MessageCounter>(QStringLiteral("Got unexpected data:"));
    // XON last, in case the flood ended on an XOFF that paused the program's output.
    bench.device->send(flood + '\x11');

    // The query ends either by its time-out or, when a read happens to bring the count of
    // line feeds to 19 exactly, as an invalid reply.
    const bool flooded
        = waitUntil([&] { return bench.device->bytesWaitingToBeSent() == 0; }, 60000);
    // Then allows up to 10 s for the probe to reach Idle with no modal box open.
    const bool settled = waitUntil(
        [&] { return bench.probe.current() == State::Idle && !QApplication::activeModalWidget(); },
        10000);
    // Waits two more short time-outs so that a query still pending can end before the counter is
    // dropped.
    QTest::qWait(2 * DeviceBench::ShortTimeoutMs);
    // Destroying the counter ends the counting before the checks and the final query.
    unexpectedData.reset();
    QVERIFY(flooded);
    QVERIFY(settled);
    // The flood may raise more than one box, but each must be one of the two query endings.
    QVERIFY(bench.boxes.boxes().size() >= 1);
    for (const BoxDriver::Box &box : bench.boxes.boxes())
        QVERIFY2(box.title == QLatin1String("Timeout occurred")
                     || box.title == QLatin1String("Invalid query"),
                 qPrintable(box.title));
    // More than one readyRead shows the megabyte was taken in several reads.
    QVERIFY(reads.count() > 1);
    QVERIFY(heartbeats > 1);

    // Forgets the flood's boxes so the final check counts only the boxes from the next query.
    bench.boxes.clear();
    bench.device->setSilent(false);
    QVERIFY(bench.getInfo());
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);
    QCOMPARE(bench.boxes.boxes().size(), 0);
}

TARNVALE_TEST_MAIN(TestDeviceQuery)
#include "tst_devicequery.moc"
