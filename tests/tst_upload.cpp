/*
 * Drives whole firmware uploads against a simulated device on a DeviceBench. Each test checks what
 * reaches the device, which boxes the window opens and which state it ends in. The image is loaded
 * from a local file and goes after the first query and the start line, in chunks of at most 512
 * bytes. The device's answer is read into a success, a known or unknown error, or a time-out, and
 * a second query follows the verdict. Helpers build the expected box texts and mail links, answer
 * boxes from inside their own event loops while noting what lies under them, and lengthen the
 * serial time-out for slow uploads.
 */
#include "device/queryreply.h"
#include "device/serialportcare.h"
#include "devicebench.h"
#include "messagecounter.h"
#include "shell/siteaddresses.h"
#include "testenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QListWidgetItem>
#include <QSettings>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <numeric>
#include <optional>

using State = MainWindowProbe::State;

namespace {
// Expected device input is built from DeviceQuery, this line, the image bytes, RebootRequest when
// Yes was clicked, and the closing query.
const QByteArray StartLine = QByteArrayLiteral("ZOMGFIRMWARES!\r");
const QByteArray RebootRequest = QByteArrayLiteral("PLZ2BOOT\r");
// The simulated device's service code. It appears in lblServiceCode after a query and in the body
// of every mail link.
const QString TypicalCode = QStringLiteral("9837-60F8-7E69-A7B4");
const QString SuccessTitle = QStringLiteral("Success!");
const QString TimeoutTitle = QStringLiteral("Timeout occurred");
// Two chunks: sent well within the bench's short time-out.
constexpr int SmallImageSize = 600;
// 32 chunks, 0.8 s of sending: long enough to act while it goes on.
constexpr int LongImageSize = 16 * 1024;
// Ten seconds is far above the 0.8 s a long image takes, so only the device's answer or the test
// itself ends such an upload.
constexpr int LongUploadTimeoutMs = 10000;
constexpr int ChunkSize = 512;
constexpr int PacketIntervalMs = 25;

// The revision comes from the image's first two bytes; the images these tests build give r300.
QString successText(int revision)
{
    return QStringLiteral("Awesome, your tarnvale has been updated to firmware r%1!\nWould you "
                          "like tarnvale to boot into the firmware and exit the app now?")
        .arg(revision);
}

// The caller passes the code text already HTML-escaped, so an unreadable code appears as
// &lt;UNKNOWN&gt; in the rich text.
QString defaultErrorText(const QString &escapedCodeText)
{
    return QStringLiteral("Received unknown error %1 during update.<br>Please check that you have "
                          "the latest version of this application.<br>You may also try power "
                          "cycling the tarnvale and running the update again.<br>")
        .arg(escapedCodeText);
}

// Builds a percent-encoded mailto URL: the subject as given, then a body holding the service code
// and a request for details.
QString mailTarget(const QString &subject)
{
    return QStringLiteral("mailto:") + supportEmail() + QStringLiteral("?subject=") + subject
        + QStringLiteral("&body=Service%20Code:%20") + TypicalCode
        + QStringLiteral("%0A%0A[Please%20write%20any%20details%20below]");
}

QString mailLink(const QString &subject)
{
    return QStringLiteral("<a href=\"") + mailTarget(subject) + QStringLiteral("\">")
        + supportEmail() + QStringLiteral("</a>");
}

// The target of the first link in a rendered text.
QString linkTarget(const QTextDocument &rendered)
{
    // Blocks and then fragments are walked in document order, so the first anchor found is the
    // first link. With no link the result is empty.
    for (QTextBlock block = rendered.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isAnchor())
                return fragment.fragment().charFormat().anchorHref();
        }
    }
    return QString();
}

QString supportLine(const QString &subject)
{
    return QStringLiteral("<br>If this problem persists please contact support:<br>")
        + mailLink(subject);
}

// For example, ("0x0001", "CRC32 Failed") appends 0x0001%20(CRC32 Failed) to the fixed prefix.
// Only the fixed parts are percent-encoded.
QString errorSubject(const QString &codeText, const QString &title)
{
    return QStringLiteral("tarnvale%20updater%20Error%20") + codeText + QStringLiteral("%20(")
        + title + QLatin1Char(')');
}

// A local file chosen through the dialog, so the image file holds these bytes.
void loadImage(DeviceBench &bench, const QByteArray &image)
{
    bench.chooseLocalFile(bench.writeLocalFile(QStringLiteral("update.bin"), image));
}

// Answers the next box with a button, noting the workflow and the progress widgets under it.
struct UnderBox
{
    // -1 and None mean the box was never answered, so a handler that never ran shows up in the
    // comparisons.
    State state = State::None;
    bool progressShown = false;
    int progressMaximum = -1;
    int progressValue = -1;
    QString what;
};

// Answers the next box only after some ticks of the upload, as a user who reads it first.
void answerAfterSomeTicks(BoxDriver &boxes, QMessageBox::StandardButton button)
{
    boxes.handleNext([button](QWidget *box) {
        // Ten intervals make 250 ms under the box, while the upload's timer keeps firing.
        QTest::qWait(10 * PacketIntervalMs);
        static_cast<QMessageBox *>(box)->button(button)->click();
    });
}

// How the device answers a long upload: "OK" after the whole image, or only what the test
// sends (the device then waits for more image than it gets).
enum class DeviceAnswers { ByItself, WhenTold };

// Starts the upload of an image that takes a while to send, with a time-out that outlasts
// it; true once the first bytes have reached the device.
bool startLongUpload(DeviceBench &bench, const QByteArray &image,
                     DeviceAnswers answers = DeviceAnswers::ByItself)
{
    // The interval is set before the click, so the upload starts with the long time-out.
    bench.probe.serialTimeoutTimer()->setInterval(LongUploadTimeoutMs);
    loadImage(bench, image);
    if (answers == DeviceAnswers::ByItself)
        bench.device->setUploadAnswer(image.size(), "OK\n");
    else
        bench.device->setUploadAnswer(2 * image.size(), QByteArray());
    bench.probe.ui().btnUpdate->click();
    // The upload goes on in the background after this returns.
    return waitUntil([&] { return !bench.device->image().isEmpty(); });
}

// The device of a DeviceAnswers::WhenTold upload sends this line. It takes the query that
// follows for more image and leaves it unanswered, so the work ends with the time-out; true
// once the window is idle with no box open.
bool answerAndWaitForIdle(DeviceBench &bench, const QByteArray &line)
{
    // The short time-out is restored, so the unanswered query after the line ends the work
    // quickly.
    bench.probe.serialTimeoutTimer()->setInterval(DeviceBench::ShortTimeoutMs);
    bench.device->send(line);
    return waitForIdleWithoutBox(bench.probe);
}

void answerNoting(DeviceBench &bench, QMessageBox::StandardButton button, UnderBox &under)
{
    // bench and under are captured by reference and must outlive the box. The handler runs while
    // the box is open, so it sees the window as it is under the box.
    bench.boxes.handleNext([&bench, button, &under](QWidget *box) {
        const Ui_MainWindow &ui = bench.probe.ui();
        under.state = bench.probe.current();
        // The progress counts as shown only when both the bar and its label are visible.
        under.progressShown = ui.progressBar->isVisible() && ui.lblWhat->isVisible();
        under.progressMaximum = ui.progressBar->maximum();
        under.progressValue = ui.progressBar->value();
        under.what = ui.lblWhat->text();
        static_cast<QMessageBox *>(box)->button(button)->click();
    });
}
} // namespace

class TestUpload : public QObject
{
    Q_OBJECT

private slots:
    void localFileRoadQueriesAgainAfterNo();
    void yesRequestsRebootQueriesAgainAndEndsTheEventLoop_data();
    void yesRequestsRebootQueriesAgainAndEndsTheEventLoop();
    void successBoxHeldOpenSendsNothingMore();
    void deviceTalkingUnderTheSuccessBoxIsHeldBack();
    void moreLinesUnderTheVerdictBoxMakeNoSecondVerdict();
    void verdictIsShown_data();
    void verdictIsShown();
    void successNamesTheImageRevision_data();
    void successNamesTheImageRevision();
    void silentDeviceTimesOutAndKeepsTheImage();
    void vanishingDeviceKeepsTheImageClosedForAShorterRefill();
    void earlyAnswerStopsTheSending_data();
    void earlyAnswerStopsTheSending();
    void largestImageGetsTheWholeTimeoutAfterItsLastByte();
    void anotherPortArrivingLeavesTheUpdateAlone();
    void changedPortEndsTheUpdateAtOnce();
    void slowDeviceHoldsTheQueueAtOneChunk();
    void queuedImageBytesStayBehindAnEarlyAnswer();
    void imageTakenAwayMidUploadIsNoSuccess_data();
    void imageTakenAwayMidUploadIsNoSuccess();
    void controlsForcedOpenMidUploadChangeNothingSent();
    void tricklingDeviceEndsAtTheDeadline_data();
    void tricklingDeviceEndsAtTheDeadline();
    void closedImageIsAnInternalError();
};

// After No to the success box there is no reboot request, there is one deviceUpdated and a second
// query, and the image file is emptied and closed, leaving local-file mode.
void TestUpload::localFileRoadQueriesAgainAfterNo()
{
    DeviceBench bench;
    const QByteArray image = testImage(1300);
    loadImage(bench, image);
    QVERIFY(bench.probe.firmwareFile().isOpen());
    bench.device->setUploadAnswer(image.size(), "OK\n");
    QSignalSpy updated(&bench.window, &MainWindow::deviceUpdated);
    UnderBox under;
    answerNoting(bench, QMessageBox::No, under);

    // Declares the debug message the window must log for the answer; QTest fails the slot if it
    // never comes.
    QTest::ignoreMessage(QtDebugMsg, "Got response: \"OK\"");
    QVERIFY(bench.applyUpdate());

    QCOMPARE(bench.device->received(),
             QByteArray(DeviceQuery) + StartLine + image + QByteArray(DeviceQuery));
    const QList<int> reads = bench.device->imageReadSizes();
    // The reads add up to the 1300 bytes in chunks of at most 512, so at least three are needed:
    // 512 + 512 + 276.
    QCOMPARE(std::accumulate(reads.begin(), reads.end(), 0), image.size());
    QVERIFY(*std::max_element(reads.begin(), reads.end()) <= ChunkSize);
    QVERIFY(reads.size() >= 3);

    const BoxDriver::Box box = bench.boxes.last();
    QCOMPARE(box.title, SuccessTitle);
    QCOMPARE(box.text, successText(300));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.defaultButton, QMessageBox::NoButton);
    QCOMPARE(under.state, State::Updating);
    QVERIFY(under.progressShown);
    QCOMPARE(under.progressMaximum, image.size());
    // The answer came with the last chunk, before another tick: the bar shows it all the same.
    QCOMPARE(under.progressValue, image.size());
    QCOMPARE(under.what, QStringLiteral("Updating"));

    QCOMPARE(bench.device->rebootRequests(), 0);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(bench.device->queriesReceived(), 2);
    QVERIFY(!bench.probe.ui().progressBar->isVisible());
    QVERIFY(!bench.probe.firmwareFile().isOpen());
    QCOMPARE(bench.probe.firmwareFile().size(), qint64(0));
    QVERIFY(!bench.probe.usingLocalFile());
    // With the image gone, the update button stays disabled.
    QVERIFY(!bench.probe.ui().btnUpdate->isEnabled());
}

void TestUpload::yesRequestsRebootQueriesAgainAndEndsTheEventLoop_data()
{
    QTest::addColumn<bool>("settingsWritable");
    QTest::newRow("settings written") << true;
    QTest::newRow("settings not written: told before the reboot request") << false;
}

void TestUpload::yesRequestsRebootQueriesAgainAndEndsTheEventLoop()
{
    QFETCH(bool, settingsWritable);

    // Built before the bench, so the settings folder is already blocked when the window starts.
    std::optional<SettingsFolderBlocked> blocked;
    if (!settingsWritable)
        blocked.emplace();
    DeviceBench bench;
    const QByteArray image = testImage(1300);
    loadImage(bench, image);
    // An empty line reads as a success.
    bench.device->setUploadAnswer(image.size(), "\n");
    bench.boxes.answer(QMessageBox::Yes);
    // A device asked to reboot would restart under the settings box: it must not be asked yet.
    int rebootRequestsUnderSettingsBox = -1;
    if (!settingsWritable) {
        bench.boxes.handleNext([&bench, &rebootRequestsUnderSettingsBox](QWidget *box) {
            // Time for a request already on the line to reach the device.
            QTest::qWait(4 * PacketIntervalMs);
            rebootRequestsUnderSettingsBox = bench.device->rebootRequests();
            static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
        });
    }

    // The click is queued, so it runs inside the event loop started below.
    QTimer::singleShot(0, bench.probe.ui().btnUpdate, &QAbstractButton::click);
    // A guard: if the update never ends the loop, exit code 1 fails the comparison after 20 s.
    QTimer::singleShot(20000, &bench.window, [] { QApplication::exit(1); });
    // Yes must end the loop with code 0.
    QCOMPARE(QApplication::exec(), 0);
    if (settingsWritable) {
        // The run ends without the window being closed: the settings were saved on the way.
        QCOMPARE(QSettings().value(QStringLiteral("selectedPort")).toString(),
                 bench.device->nodeName());
    } else {
        // The file dialog, the success box, then the settings warning.
        QCOMPARE(bench.boxes.boxes().size(), 3);
        QCOMPARE(bench.boxes.last().title, QStringLiteral("Settings not saved"));
        QCOMPARE(rebootRequestsUnderSettingsBox, 0);
    }

    // The second query went out before the loop ended, after the reboot request.
    const QByteArray expected
        = QByteArray(DeviceQuery) + StartLine + image + RebootRequest + QByteArray(DeviceQuery);
    // Polled, since the last bytes may still be on their way to the device.
    QVERIFY(waitUntil([&] { return bench.device->received() == expected; }));
    QCOMPARE(bench.device->rebootRequests(), 1);
    // After the file dialog.
    const BoxDriver::Box success = bench.boxes.boxes().at(1);
    QCOMPARE(success.title, SuccessTitle);
    QCOMPARE(success.answer, QMessageBox::Yes);
    QVERIFY(!bench.probe.firmwareFile().isOpen());
    QCOMPARE(bench.probe.firmwareFile().size(), qint64(0));
    QVERIFY(bench.probe.waitForState(State::Idle));
}

void TestUpload::successBoxHeldOpenSendsNothingMore()
{
    // The device answers on the image's last byte, before the tick that finds the end: the
    // ticks under the open box must not send the image again from where its revision was read.
    DeviceBench bench;
    const QByteArray image = testImage(1300);
    loadImage(bench, image);
    bench.device->setUploadAnswer(image.size(), "OK\n");
    answerAfterSomeTicks(bench.boxes, QMessageBox::No);

    QVERIFY(bench.applyUpdate());

    QCOMPARE(bench.boxes.last().title, SuccessTitle);
    QCOMPARE(bench.device->received(),
             QByteArray(DeviceQuery) + StartLine + image + QByteArray(DeviceQuery));
}

void TestUpload::deviceTalkingUnderTheSuccessBoxIsHeldBack()
{
    // The port holds a bounded amount while the box waits, and what it holds cannot keep the
    // reboot request from going out after Yes.
    DeviceBench bench;
    const QByteArray image = testImage(SmallImageSize);
    loadImage(bench, image);
    bench.device->setUploadAnswer(image.size(), "OK\n");
    TalkUnderBox noted;
    talkUnderNextBox(bench, QMessageBox::Yes, noted);

    QTimer::singleShot(0, bench.probe.ui().btnUpdate, &QAbstractButton::click);
    QTimer::singleShot(20000, &bench.window, [] { QApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);

    // The port's read buffer never holds more than SerialReadBufferSize.
    QVERIFY2(noted.heldByPort <= SerialReadBufferSize,
             qPrintable(QString::number(noted.heldByPort)));
    // At least this much of the device's talk stayed unsent in the device.
    QVERIFY2(noted.leftInDevice >= UnderBoxTalkBytes - HeldBackDeviceSends,
             qPrintable(QString::number(noted.leftInDevice)));
    QCOMPARE(bench.boxes.last().title, SuccessTitle);
    const QByteArray expected
        = QByteArray(DeviceQuery) + StartLine + image + RebootRequest + QByteArray(DeviceQuery);
    QVERIFY(waitUntil([&] { return bench.device->received() == expected; }));
    QVERIFY(bench.probe.waitForState(State::Idle));
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);
}

void TestUpload::moreLinesUnderTheVerdictBoxMakeNoSecondVerdict()
{
    // The device goes on talking while the verdict's box is open. Added to the verdict line,
    // "!" and "1\n" would make "ONOZ!!1", a code the device never sent, handled inside the
    // first verdict with a second deviceUpdated. Only the first line is the verdict: what
    // follows waits in the port, unread, and goes with the port when the verdict closes it.
    DeviceBench bench;
    const QByteArray image = testImage(SmallImageSize);
    loadImage(bench, image);
    bench.device->setUploadAnswer(image.size(), "ONOZ!\n");
    QSignalSpy updated(&bench.window, &MainWindow::deviceUpdated);
    const QByteArray further = "!1\n";
    bool furtherArrived = false;
    QString bufferUnderBox;
    State stateUnderBox = State::None;
    bench.boxes.handleNext([&](QWidget *box) {
        // The device sends "!" and then "1\n" as two separate arrivals, 25 ms apart.
        bench.device->send(further.left(1));
        QTest::qWait(PacketIntervalMs);
        bench.device->send(further.mid(1));
        // Waits until all three bytes lie unread in the port.
        furtherArrived = waitUntil(
            [&] { return bench.probe.serialPort()->bytesAvailable() == further.size(); });
        // The buffer holds only the verdict, without its line feed.
        bufferUnderBox = bench.probe.responseBuffer();
        stateUnderBox = bench.probe.current();
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });

    QTest::ignoreMessage(QtDebugMsg, "Got response: \"ONOZ!\"");
    QVERIFY(bench.applyUpdate());

    QVERIFY(furtherArrived);
    QCOMPARE(bufferUnderBox, QStringLiteral("ONOZ!"));
    QCOMPARE(stateUnderBox, State::Updating);
    // Waits for twice the short time-out, so a late box or second verdict would have time to
    // appear.
    QTest::qWait(2 * DeviceBench::ShortTimeoutMs);
    const QList<BoxDriver::Box> boxes = bench.boxes.boxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.last().title, QStringLiteral("Error 0x0001: CRC32 Failed"));
    QCOMPARE(updated.count(), 1);
    // One query after the verdict, answered without a trace of the dropped line; the image
    // went once.
    QCOMPARE(bench.device->received(),
             QByteArray(DeviceQuery) + StartLine + image + QByteArray(DeviceQuery));
    QCOMPARE(bench.device->uploadsStarted(), 1);
    QCOMPARE(bench.probe.current(), State::Idle);
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);
    QVERIFY(!bench.probe.firmwareFile().isOpen());
}

void TestUpload::verdictIsShown_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // up to the support line
    QTest::addColumn<QString>("subject"); // of the mail link; empty for no link
    QTest::addColumn<QString>("shown"); // what the rendered text must read; empty: not checked

    // A single piece with no gap; shown is checked only where it is not empty.
    const auto row = [](const char *name, const QByteArray &verdict, const QString &title,
                        const QString &text, const QString &subject, const QString &shown) {
        QTest::newRow(name) << QList<QByteArray> { verdict } << 0 << title << text << subject
                            << shown;
    };
    // The title "Error <code>: <title>" and the mail subject are built from the same parts, so
    // they cannot disagree.
    const auto known = [&row](const char *name, const QByteArray &verdict, const char *codeText,
                              const char *title, const char *text) {
        row(name, verdict, QStringLiteral("Error %1: %2").arg(codeText, title),
            QString::fromLatin1(text), errorSubject(QLatin1String(codeText), QLatin1String(title)),
            QString());
    };
    known("code 1", "ONOZ!\n", "0x0001", "CRC32 Failed",
          "The tarnvale tells me your update file is corrupt.<br>Please re-download the update "
          "file and try again.<br>");
    known("code 2", "ONOZ!1\n", "0x0002", "Flash Write Failed",
          "The tarnvale encountered an internal error<br>Please power cycle the tarnvale and try "
          "again.<br>");
    known("code 3", "ONOZ!!\n", "0x0003", "Update Corrupt or Too Big",
          "The tarnvale says this update is too big or is corrupt.<br>Please be sure this is the "
          "correct update file, re-download, and try again.<br>");
    known("code 4", "ONOZ!11\n", "0x0004", "Update Corrupt",
          "The tarnvale says this update is corrupt.<br>Please be sure this is the correct "
          "update file, re-download, and try again.<br>");
    known("code 5", "ONOZ!1!\n", "0x0005", "Update Corrupt or Incorrect Product",
          "The tarnvale says this update is intended for a different product, or is corrupt.<br>"
          "Please be sure this is the correct update file, re-download, and try again.<br>");
    known("code 6", "ONOZ!!1\n", "0x0006", "Update Corrupt or Incorrect Revision",
          "The tarnvale says this update is intended for a different hardware revision of "
          "tarnvale, or is corrupt.<br>Please be sure this is the correct update file, "
          "re-download, and try again.<br>");

    const QString unknown = QStringLiteral("<UNKNOWN>");
    const QString unknownTitle = QStringLiteral("Error <UNKNOWN>: UNKNOWN");
    // The rich text carries <UNKNOWN> escaped, while the rendered text reads it plainly.
    const QString unknownText = defaultErrorText(QStringLiteral("&lt;UNKNOWN&gt;"));
    const QString unknownSubject = errorSubject(unknown, QStringLiteral("UNKNOWN"));
    const QString unknownShown = QStringLiteral("Received unknown error <UNKNOWN> during update.");
    row("code 7 has no title or text of its own", "ONOZ!!!\n",
        QStringLiteral("Error 0x0007: UNKNOWN"), defaultErrorText(QStringLiteral("0x0007")),
        errorSubject(QStringLiteral("0x0007"), QStringLiteral("UNKNOWN")),
        QStringLiteral("Received unknown error 0x0007 during update."));
    row("ONOZ alone is unknown, and reads so", "ONOZ\n", unknownTitle, unknownText, unknownSubject,
        unknownShown);
    row("ONOZ1 reads as code 0", "ONOZ1\n", unknownTitle, unknownText, unknownSubject,
        unknownShown);
    row("ONOZx is unknown", "ONOZx\n", unknownTitle, unknownText, unknownSubject, unknownShown);
    row("WAT? is unknown", "WAT?\n", unknownTitle, unknownText, unknownSubject, unknownShown);
    // Five thousand bytes with no line feed still end in the unknown-error box rather than in a
    // time-out.
    row("an answer that runs on without a line feed is unknown", QByteArray(5000, 'x'),
        unknownTitle, unknownText, unknownSubject, unknownShown);

    row("lower-case onoz! is a success", "onoz!\n", SuccessTitle, successText(300), QString(),
        QString());
    row("ONOZ! after a blank is a success", " ONOZ!\n", SuccessTitle, successText(300), QString(),
        QString());
    row("an empty line is a success", "\n", SuccessTitle, successText(300), QString(), QString());
    // ONOZ! gives code 1, and the ONOZ!! that follows it in the same arrival is ignored.
    row("two lines in one arrival: the first counts", "ONOZ!\nONOZ!!\n",
        QStringLiteral("Error 0x0001: CRC32 Failed"), QString(), QString(), QString());
    // The line feed is lost with the rest of the arrival, so no line ends and the wait times out.
    row("a NUL drops the line feed of its arrival", QByteArray("ONOZ!\0!!\n", 9), TimeoutTitle,
        QString(), QString(), QString());

    // Together the pauses last longer than the time-out: each arrival starts it afresh.
    QTest::newRow("three arrivals, handled once at the line feed")
        << QList<QByteArray> { "ON", "OZ!", "!\n" } << DeviceBench::ShortTimeoutMs * 5 / 8
        << QStringLiteral("Error 0x0003: Update Corrupt or Too Big") << QString() << QString()
        << QString();
    // The NUL drops "junk\n" only. The next arrival still joins the line: ONOZ! plus !\n reads
    // ONOZ!!, code 3.
    QTest::newRow("a NUL drops only the rest of its own arrival")
        << QList<QByteArray> { QByteArray("ONOZ!\0junk\n", 11), "!\n" } << 50
        << QStringLiteral("Error 0x0003: Update Corrupt or Too Big") << QString() << QString()
        << QString();
}

void TestUpload::verdictIsShown()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, gapMs);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, subject);
    QFETCH(QString, shown);

    DeviceBench bench;
    const QByteArray image = testImage(SmallImageSize);
    loadImage(bench, image);
    bench.device->setUploadAnswerPieces(image.size(), pieces, gapMs);
    QSignalSpy updated(&bench.window, &MainWindow::deviceUpdated);
    QVERIFY(bench.applyUpdate());

    QCOMPARE(bench.boxes.boxes().size(), 2);
    const BoxDriver::Box box = bench.boxes.last();
    QCOMPARE(box.title, title);
    const bool success = title == SuccessTitle;
    const bool timedOut = title == TimeoutTitle;
    if (!success && !timedOut) {
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.textFormat, Qt::RichText);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    if (!text.isEmpty())
        QCOMPARE(box.text, subject.isEmpty() ? text : text + supportLine(subject));
    if (!shown.isEmpty()) {
        QTextDocument rendered;
        rendered.setHtml(box.text);
        QVERIFY2(rendered.toPlainText().contains(shown), qPrintable(rendered.toPlainText()));
        // The link still carries the whole subject to the mail program.
        QCOMPARE(linkTarget(rendered), mailTarget(subject));
    }

    // The whole image reached the device in every row.
    QCOMPARE(bench.device->image(), image);
    // A time-out gives no deviceUpdated and no second query, and it keeps the image file open for
    // a retry.
    QCOMPARE(updated.count(), timedOut ? 0 : 1);
    QCOMPARE(bench.device->queriesReceived(), timedOut ? 1 : 2);
    QCOMPARE(bench.probe.firmwareFile().isOpen(), timedOut);
    QCOMPARE(bench.probe.current(), State::Idle);
}

void TestUpload::successNamesTheImageRevision_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("revision");
    QTest::newRow("an image of one byte is r0") << QByteArray("\x07", 1) << 0;
    // 255 * 256 + 254 = 65534; the third byte plays no part.
    QTest::newRow("first bytes 255 and 254 are r65534") << QByteArray("\xff\xfe\x01", 3) << 65534;
}

void TestUpload::successNamesTheImageRevision()
{
    QFETCH(QByteArray, image);
    QFETCH(int, revision);

    DeviceBench bench;
    loadImage(bench, image);
    bench.device->setUploadAnswer(image.size(), "OK\n");
    QVERIFY(bench.applyUpdate());
    QCOMPARE(bench.device->image(), image);
    QCOMPARE(bench.boxes.last().text, successText(revision));
}

void TestUpload::silentDeviceTimesOutAndKeepsTheImage()
{
    DeviceBench bench;
    const QByteArray image = testImage(SmallImageSize);
    loadImage(bench, image);
    // The device stays silent after the whole image.
    bench.device->setUploadAnswer(image.size(), QByteArray());
    State stateUnderBox = State::None;
    okNextBoxNotingState(bench.boxes, bench.probe, stateUnderBox);
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);
    QVERIFY(bench.applyUpdate());

    QCOMPARE(bench.boxes.last().title, TimeoutTitle);
    // The box appears only after the window is already Idle.
    QCOMPARE(stateUnderBox, State::Idle);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!bench.probe.serialPort()->isOpen());
    QCOMPARE(bench.device->image(), image);
    QCOMPARE(bench.device->queriesReceived(), 1);

    // The image waits for the next try, which sends it again.
    QVERIFY(bench.probe.firmwareFile().isOpen());
    QVERIFY(bench.probe.ui().btnUpdate->isEnabled());
    bench.device->setUploadAnswer(image.size(), "OK\n");
    QVERIFY(bench.applyUpdate());
    // A second upload started, and the same image went again from its first byte.
    QCOMPARE(bench.device->uploadsStarted(), 2);
    QCOMPARE(bench.device->image(), image);
    QCOMPARE(bench.boxes.last().title, SuccessTitle);
}

void TestUpload::vanishingDeviceKeepsTheImageClosedForAShorterRefill()
{
    DeviceBench bench;
    const QByteArray image = testImage(LongImageSize);
    QVERIFY(startLongUpload(bench, image));
    State stateUnderBox = State::None;
    okNextBoxNotingState(bench.boxes, bench.probe, stateUnderBox);
    QSignalSpy gone(&bench.window, &MainWindow::tarnvaleGone);
    // The device disappears during a long upload; the window must end the work and open one box.
    bench.device->vanish();
    // The file dialog, then the unplugged box.
    QVERIFY(bench.boxes.waitForBoxes(2));

    QCOMPARE(bench.boxes.last().title, QStringLiteral("tarnvale unplugged?"));
    QCOMPARE(stateUnderBox, State::Idle);
    QCOMPARE(gone.count(), 1);
    // The file is closed but keeps all its bytes.
    QVERIFY(!bench.probe.firmwareFile().isOpen());
    QCOMPARE(bench.probe.firmwareFile().size(), qint64(image.size()));

    // Plugged in again; a shorter image must not keep the tail of the longer one.
    bench.device.reset(new SimulatedDevice);
    QVERIFY(bench.waitForChosenPort(bench.device->nodeName()));
    // One hundred bytes whose first two, 0x00 and 0x09, give revision 9.
    const QByteArray shorter = QByteArray("\x00\x09", 2) + QByteArray(98, 'n');
    bench.chooseLocalFile(bench.writeLocalFile(QStringLiteral("shorter.bin"), shorter));
    // The refill cuts the file to the new size instead of writing over the front of the old one.
    QCOMPARE(bench.probe.firmwareFile().size(), qint64(shorter.size()));
    bench.device->setUploadAnswer(shorter.size(), "OK\n");
    QVERIFY(bench.applyUpdate());
    QCOMPARE(bench.device->image(), shorter);
    QCOMPARE(bench.boxes.last().text, successText(9));
}

void TestUpload::earlyAnswerStopsTheSending_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // empty: not checked here
    const QString incomplete = QStringLiteral("The tarnvale answered before it had received the "
                                              "whole update file.<br>The update was "
                                              "stopped; the tarnvale may not have the new "
                                              "firmware.<br>You may try power cycling the "
                                              "tarnvale and running the update again.<br><br>If "
                                              "this problem persists please contact "
                                              "support:<br>")
        + mailLink(QStringLiteral("tarnvale%20updater%20incomplete%20update"));
    // An OK that comes before the whole image is no success.
    QTest::newRow("a success line is no success")
        << QByteArray("OK\n") << "Update incomplete" << incomplete;
    QTest::newRow("a query reply in place of a verdict")
        << SimulatedDevice::typicalReply() << "Update incomplete" << incomplete;
    QTest::newRow("an error is shown as it is")
        << QByteArray("ONOZ!\n") << "Error 0x0001: CRC32 Failed" << QString();
}

void TestUpload::earlyAnswerStopsTheSending()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, title);
    QFETCH(QString, text);

    DeviceBench bench;
    bench.probe.serialTimeoutTimer()->setInterval(LongUploadTimeoutMs);
    // Whole chunks that each end the device's command line: what reaches its command line
    // after the answer is answered and forgotten there, and the query after it is understood.
    QByteArray image = testImage(20 * 1024);
    // Every \r in the image is replaced first. Then the last byte of each 512-byte chunk becomes
    // \r: in 20 KiB that is bytes 511, 1023, … 20479, forty chunks in all.
    image.replace('\r', 'r');
    for (int end = ChunkSize - 1; end < image.size(); end += ChunkSize)
        image[end] = '\r';
    loadImage(bench, image);
    constexpr int AnsweredAfter = 1024;
    // The answer comes after 1024 bytes, two chunks in.
    bench.device->setUploadAnswer(AnsweredAfter, answer);
    answerAfterSomeTicks(bench.boxes, QMessageBox::Ok);
    QSignalSpy updated(&bench.window, &MainWindow::deviceUpdated);
    QVERIFY(bench.applyUpdate());

    const QList<BoxDriver::Box> boxes = bench.boxes.boxes();
    QCOMPARE(boxes.size(), 2);
    const BoxDriver::Box box = boxes.last();
    QCOMPARE(box.title, title);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.textFormat, Qt::RichText);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    if (!text.isEmpty())
        QCOMPARE(box.text, text);

    // At most the chunk already on its way went after the answer; then the next query.
    const QByteArray received = bench.device->received();
    const QByteArray before = QByteArray(DeviceQuery) + StartLine;
    QVERIFY(received.startsWith(before));
    QVERIFY(received.endsWith(DeviceQuery));
    // The bytes between the start line and the closing query.
    const int sent = received.size() - before.size() - int(qstrlen(DeviceQuery));
    // At most one more chunk went after the answer, so the count lies between 1024 and 1536.
    QVERIFY2(sent >= AnsweredAfter && sent <= AnsweredAfter + ChunkSize,
             qPrintable(QString::number(sent)));
    QCOMPARE(received.mid(before.size(), sent), image.left(sent));
    QCOMPARE(bench.device->rebootRequests(), 0);
    QCOMPARE(updated.count(), 1);
    QVERIFY(!bench.probe.firmwareFile().isOpen());
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);
}

void TestUpload::largestImageGetsTheWholeTimeoutAfterItsLastByte()
{
    // 1,024 chunks take 25.6 s of the 30 s: the device answers 5 s after the last byte.
    DeviceBench bench;
    constexpr int SerialTimeoutMs = 30000;
    constexpr int DeviceThinksMs = 5000;
    bench.probe.serialTimeoutTimer()->setInterval(SerialTimeoutMs);
    // 512 KiB makes 1024 chunks of 512.
    const QByteArray image = testImage(512 * 1024);
    loadImage(bench, image);
    bench.device->setUploadAnswer(image.size(), QByteArray());

    bench.probe.ui().btnUpdate->click();
    // Allows twice the time-out for all the bytes to arrive.
    QVERIFY(waitUntil([&] { return bench.device->image().size() == image.size(); },
                      2 * SerialTimeoutMs));
    QTest::qWait(DeviceThinksMs);
    bench.device->send("OK\n");
    QVERIFY(waitForIdleWithoutBox(bench.probe));

    QCOMPARE(bench.boxes.boxes().size(), 2);
    QCOMPARE(bench.boxes.last().title, SuccessTitle);
    QCOMPARE(bench.device->image(), image);
}

void TestUpload::anotherPortArrivingLeavesTheUpdateAlone()
{
    DeviceBench bench;
    const QByteArray image = testImage(LongImageSize);
    QVERIFY(startLongUpload(bench, image));
    // Listed ahead of the device's port: a refill that chose the first name would take it.
    SimulatedDevice other(QStringLiteral("ttyS0"));
    QComboBox *chooser = bench.probe.ui().comboBoxSerialPort;
    // The chooser lists two ports once the poll sees the new one.
    QVERIFY(waitUntil([&] { return chooser->count() == 2; }));
    QCOMPARE(chooser->currentText(), bench.device->nodeName());
    QVERIFY(bench.probe.serialPort()->isOpen());
    QVERIFY(bench.probe.ui().progressBar->isVisible());

    QVERIFY(waitForIdleWithoutBox(bench.probe));
    QCOMPARE(bench.boxes.boxes().size(), 2);
    QCOMPARE(bench.boxes.last().title, SuccessTitle);
    QCOMPARE(bench.device->image(), image);
    QCOMPARE(chooser->currentText(), bench.device->nodeName());
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), TypicalCode);
    // Nothing was sent to the port that came later.
    QVERIFY(other.received().isEmpty());
}

void TestUpload::changedPortEndsTheUpdateAtOnce()
{
    // The time-out outlasts the test: only the change of port may end the update.
    DeviceBench bench;
    const QByteArray image = testImage(LongImageSize);
    QVERIFY(startLongUpload(bench, image));
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);
    SimulatedDevice other(QStringLiteral("ttyACM1"));
    QComboBox *chooser = bench.probe.ui().comboBoxSerialPort;
    QVERIFY(waitUntil([&] { return chooser->count() == 2; }));
    // Another port is chosen while the upload runs.
    chooser->setCurrentIndex(chooser->findText(other.nodeName()));

    // Checked straight after the change, with no wait: the update ends within the change itself.
    QVERIFY(!bench.probe.serialPort()->isOpen());
    QCOMPARE(bench.probe.current(), State::Idle);
    QCOMPARE(failed.count(), 1);
    QVERIFY(bench.boxes.waitForBoxes(2));
    const BoxDriver::Box box = bench.boxes.last();
    QCOMPARE(box.title, QStringLiteral("Update interrupted"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.textFormat, Qt::RichText);
    // The link carries the code of the device the update was meant for.
    QCOMPARE(box.text,
             QStringLiteral("The update was stopped because another port was chosen while it "
                            "ran.<br>The tarnvale may not have the new firmware. Please choose "
                            "its port and run the update again.<br><br>If this problem persists "
                            "please contact support:<br>")
                 + mailLink(QStringLiteral("tarnvale%20updater%20interrupted")));

    const int sent = bench.device->image().size();
    // Four packet intervals pass with no further image bytes.
    QTest::qWait(4 * PacketIntervalMs);
    QCOMPARE(bench.device->image().size(), sent);
    QVERIFY(sent < image.size());
    QVERIFY(other.received().isEmpty());
    // The image waits for the next try.
    QVERIFY(bench.probe.firmwareFile().isOpen());
    QVERIFY(bench.probe.ui().btnUpdate->isEnabled());
    QVERIFY(!bench.probe.ui().progressBar->isVisible());
}

void TestUpload::slowDeviceHoldsTheQueueAtOneChunk()
{
    DeviceBench bench;
    const QByteArray image = testImage(LongImageSize);
    QVERIFY(startLongUpload(bench, image));
    // Counts the times the window logs that it waits for its write queue to shrink.
    const auto waiting = std::make_unique<MessageCounter>(
        QStringLiteral("Waiting for bytesToWrite() to go down."));
    // XOFF: the terminal driver holds the program's output, as a device that reads slowly.
    bench.device->send("\x13");
    qint64 mostQueued = 0;
    QTimer sampler;
    // Every 5 ms the sampler notes the largest number of bytes queued for writing.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        mostQueued = qMax(mostQueued, bench.probe.serialPort()->bytesToWrite());
    });
    sampler.start(5);
    // Ten waiting messages show that the window has paused on its queue.
    QVERIFY(waitUntil([&] { return waiting->count() >= 10; }));
    const int heldAt = bench.device->image().size();
    QTest::qWait(100);
    // No image bytes reach the device in 100 ms while XOFF holds the line.
    QCOMPARE(bench.device->image().size(), heldAt);
    // The queue never held more than one chunk.
    QVERIFY2(mostQueued <= ChunkSize, qPrintable(QString::number(mostQueued)));

    // XON lets the line go again, and the upload finishes on its own.
    bench.device->send("\x11");
    QVERIFY(waitUntil([&] { return bench.probe.current() == State::Idle; }, 10000));
    QCOMPARE(bench.device->image(), image);
    QCOMPARE(bench.boxes.last().title, SuccessTitle);
}

void TestUpload::queuedImageBytesStayBehindAnEarlyAnswer()
{
    DeviceBench bench;
    const QByteArray image = testImage(LongImageSize);
    QVERIFY(startLongUpload(bench, image, DeviceAnswers::WhenTold));
    // XOFF holds a chunk in the port's queue; the device answers while it waits there and
    // only then lets the line go again.
    const auto waiting = std::make_unique<MessageCounter>(
        QStringLiteral("Waiting for bytesToWrite() to go down."));
    bench.device->send("\x13");
    // Two waiting messages: one chunk now sits in the held queue.
    QVERIFY(waitUntil([&] { return waiting->count() >= 2; }));
    const QByteArray sentBeforeAnswer = bench.device->received();
    bench.boxes.handleNext([&bench](QWidget *box) {
        // XON comes while the error box is open. What the queue held may then reach the device,
        // which must not count it as sent after the answer.
        bench.device->send("\x11");
        QTest::qWait(10 * PacketIntervalMs);
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });
    QVERIFY(answerAndWaitForIdle(bench, "ONOZ!\n"));

    // The file dialog, the error box, and a last box from the query the device leaves unanswered.
    QCOMPARE(bench.boxes.boxes().size(), 3);
    QCOMPARE(bench.boxes.boxes().at(1).title, QStringLiteral("Error 0x0001: CRC32 Failed"));
    // After the answer only the next query, which the device takes for more image.
    QCOMPARE(bench.device->received(), sentBeforeAnswer + QByteArray(DeviceQuery));
}

void TestUpload::imageTakenAwayMidUploadIsNoSuccess_data()
{
    QTest::addColumn<bool>("emptied");
    QTest::newRow("image file closed") << false;
    QTest::newRow("image file emptied and closed") << true;
}

void TestUpload::imageTakenAwayMidUploadIsNoSuccess()
{
    QFETCH(bool, emptied);

    DeviceBench bench;
    const QByteArray image = testImage(LongImageSize);
    QVERIFY(startLongUpload(bench, image, DeviceAnswers::WhenTold));
    const auto sent = std::make_unique<MessageCounter>(QStringLiteral("Update sent!"));
    QTemporaryFile &file = bench.probe.firmwareFile();
    // The file is emptied first in one row, then closed in both.
    if (emptied)
        file.resize(0);
    file.close();
    // A device that takes the silence for the end of the image and reports success.
    QVERIFY(waitUntil([&] { return sent->count() == 1; }));
    QVERIFY(answerAndWaitForIdle(bench, "OK\n"));

    QCOMPARE(bench.boxes.boxes().size(), 3);
    QCOMPARE(bench.boxes.boxes().at(1).title, QStringLiteral("Update incomplete"));
    // The device received less than the whole image.
    QVERIFY(bench.device->image().size() < image.size());
}

void TestUpload::controlsForcedOpenMidUploadChangeNothingSent()
{
    DeviceBench bench;
    QListWidget *list = bench.probe.ui().listWidget;
    // Two rows, so one that is not current can be selected during the upload.
    for (const char *release : { "newest", "older" })
        new QListWidgetItem(QString::fromLatin1(release), list);
    const QByteArray image = testImage(LongImageSize);
    QVERIFY(startLongUpload(bench, image));
    const int boxesBefore = bench.boxes.boxes().size();

    // As a port change once left them: enabled, and used.
    list->setEnabled(true);
    list->setCurrentRow(1);
    bench.probe.ui().btnBrowse->setEnabled(true);
    bench.probe.ui().btnBrowse->click();
    // Browse opens no dialog while the upload runs.
    QCOMPARE(bench.boxes.boxes().size(), boxesBefore);
    QVERIFY(waitForIdleWithoutBox(bench.probe));

    QCOMPARE(bench.boxes.boxes().size(), boxesBefore + 1);
    QCOMPARE(bench.boxes.last().title, SuccessTitle);
    // The image that reached the device is the one loaded before the upload.
    QCOMPARE(bench.device->image(), image);
}

void TestUpload::tricklingDeviceEndsAtTheDeadline_data()
{
    QTest::addColumn<bool>("verdict");
    QTest::newRow("query reply a byte at a time") << false;
    QTest::newRow("verdict a byte at a time") << true;
}

void TestUpload::tricklingDeviceEndsAtTheDeadline()
{
    QFETCH(bool, verdict);

    DeviceBench bench;
    // The bytes go on for 40 s, and the silence allowed between them outlasts the test: only
    // the deadline can end the wait, however late a byte comes.
    constexpr int TrickleGapMs = 100;
    constexpr int ShortDeadlineMs = 1500;
    constexpr int LongSilenceMs = 60000;
    bench.probe.answerDeadlineTimer()->setInterval(ShortDeadlineMs);
    bench.probe.serialTimeoutTimer()->setInterval(LongSilenceMs);
    QSignalSpy deadlinePassed(bench.probe.answerDeadlineTimer(), &QTimer::timeout);
    QSignalSpy silenceTimedOut(bench.probe.serialTimeoutTimer(), &QTimer::timeout);
    // Four hundred single bytes 100 ms apart take 40 s to trickle in.
    const QList<QByteArray> trickle = SimulatedDevice::piecesOf(QByteArray(400, 'x'), 1);
    State stateUnderBox = State::None;
    if (verdict) {
        const QByteArray image = testImage(SmallImageSize);
        loadImage(bench, image);
        bench.device->setUploadAnswerPieces(image.size(), trickle, TrickleGapMs);
        okNextBoxNotingState(bench.boxes, bench.probe, stateUnderBox);
        bench.probe.ui().btnUpdate->click();
    } else {
        bench.device->setQueryReplyPieces(trickle, TrickleGapMs);
        okNextBoxNotingState(bench.boxes, bench.probe, stateUnderBox);
        bench.probe.ui().btnGetInfo->click();
    }
    QVERIFY(waitForIdleWithoutBox(bench.probe, 4 * ShortDeadlineMs));

    QCOMPARE(bench.boxes.last().title, TimeoutTitle);
    // The deadline fired once and the silence timer never fired, so the deadline alone ended the
    // wait.
    QCOMPARE(deadlinePassed.count(), 1);
    QCOMPARE(silenceTimedOut.count(), 0);
    QCOMPARE(stateUnderBox, State::Idle);
    QVERIFY(!bench.probe.serialPort()->isOpen());
    // The deadline timer is stopped once the work is over.
    QVERIFY(!bench.probe.answerDeadlineTimer()->isActive());
}

void TestUpload::closedImageIsAnInternalError()
{
    DeviceBench bench;
    // The workflow reaches the upload without a download step, with no image.
    QObject::disconnect(bench.probe.state(State::Downloading), &QState::entered, &bench.window,
                        nullptr);
    loadImage(bench, testImage(SmallImageSize));
    bench.probe.ui().btnUpdate->click();
    // The workflow waits in Downloading, where nothing now reacts to its entry.
    QVERIFY(bench.probe.waitForState(State::Downloading));
    bench.probe.firmwareFile().close();
    QSignalSpy failed(&bench.window, &MainWindow::updateFailed);
    // Emits the signal the download step would send, with the image now closed.
    bench.probe.emitSignal(MainWindowProbe::firmwareDownloaded);

    QCOMPARE(bench.boxes.last().title, QStringLiteral("Internal Error"));
    const BoxDriver::Box box = bench.boxes.last();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.textFormat, Qt::RichText);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.text,
             QStringLiteral("An internal error occurred while trying to read the update file."
                            "<br>Please check that you have the latest version of this "
                            "application.<br>You may also try power cycling the tarnvale and "
                            "running the update again.<br><br>If this problem persists please "
                            "contact support:<br>")
                 + mailLink(QStringLiteral("tarnvale%20updater%20internal%20error")));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(bench.probe.current(), State::Idle);
    // Fifty milliseconds later the device still has only the first query: neither the start line
    // nor any image was sent.
    QTest::qWait(50);
    QCOMPARE(bench.device->received(), QByteArray(DeviceQuery));
}

TARNVALE_TEST_MAIN(TestUpload)
#include "tst_upload.moc"
