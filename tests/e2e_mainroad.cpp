// The main road as a user walks it, against the real program in a real X11 window: the
// release list, a click on its newest release and Apply Update, the second release sent while
// another adapter is plugged in, Get Info, a local file, the newest release clicked again, the
// newest release chosen from the keyboard, "Success!", Yes, and the program's end. And a
// detour: the device unplugged while the newest release downloads ("tarnvale unplugged?"),
// plugged back in and its port chosen again, the second release clicked and applied while the
// newest one's answer is still on its way; the device gets the second release and nothing else.
// Driven from outside only, by mouse clicks and key presses through xdotool; nothing inside the
// program is reached. Runs under Xvfb (DISPLAY set) and as root: the simulated device appears as
// a node in /dev, the only folder the program looks for ports in, and is removed afterwards.
//
// Environment: TARNVALE_E2E_UPDATER, the program built with the repository address
// http://127.0.0.1:<TARNVALE_E2E_PORT>/; TARNVALE_E2E_ARTEFACTS, where screenshots go.

#include "simulateddevice.h"
#include "testrepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString WindowTitle = QStringLiteral("tarnvale updater " TARNVALE_VERSION);
const QString FileDialogTitle = QStringLiteral("Choose an tarnvale update file");
constexpr int WindowLimitSeconds = 20;
constexpr int StepLimitMs = 20000;
// Images of 20 KiB: a second of sending, long enough to catch the progress bar.
constexpr int ImageSize = 20 * 1024;
// About six seconds of sending: time to plug in an adapter and click about meanwhile.
constexpr int LongImageSize = 128 * 1024;
// What the simulated device answers once it has the whole image.
const QByteArray Verdict = QByteArrayLiteral("ALL GOOD\n");
constexpr quint32 NewestRevision = 120;
constexpr quint32 SecondRevision = 119;
// Where the list's first row lies in the window: the list starts at the form's margin of 11
// pixels, and every row is higher than this.
const QPoint FirstRowInWindow(60, 20);
// Rows hold a title line and a summary line, 39 pixels high here: the second row's middle.
const QPoint SecondRowInWindow(60, 70);
// The port chooser: at the bottom left of the window, 323 pixels high, above the service code.
const QPoint PortChooserInWindow(60, 276);
// The program looks at /dev every 250 ms.
constexpr int PortScanWaitMs = 600;
// From the release list's request to its rows on the screen.
constexpr int ListShowWaitMs = 1000;
// Between two repository answers: the first one has reached the program when the second goes.
constexpr int AnswerGapMs = 500;
// xdotool reads a title as a pattern; this one still matches the box's title.
const QString UnpluggedTitle = QStringLiteral("tarnvale unplugged?");
const QString SuccessTitle = QStringLiteral("Success!");
// Long enough for a file dialog to show, had the key opened one.
constexpr int NoDialogSeconds = 1;
// The trace of the raw service code of the simulated device's usual reply.
const QByteArray RawCodeTrace = QByteArrayLiteral("\"60019410123db00\"");

QString environment(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// A node name of this run's own: QSerialPort's lock files are named after the port alone and
// shared by every run on the machine, and parallel runs use different repository ports.
QString nodeName(const QString &suffix = QString())
{
    return QStringLiteral("ttyACM-e2e-") + environment("TARNVALE_E2E_PORT") + suffix;
}

// Runs a helper program of the X11 session to its end and returns what it printed. The event
// loop runs meanwhile: the repository lives in this process, and an answer written while the
// test waited for a window would otherwise stay in its buffer.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; },
                         WindowLimitSeconds * 1000 + 5000))
        process.kill();
    return process.readAllStandardOutput().trimmed();
}

// The first visible window whose title holds the text, waiting for it to appear; empty when
// none appeared in time.
QString findWindow(const QString &title, int limitSeconds = WindowLimitSeconds)
{
    const QByteArray found
        = run(QStringLiteral("timeout"),
              { QString::number(limitSeconds), QStringLiteral("xdotool"), QStringLiteral("search"),
                QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                title });
    return QString::fromLatin1(found.split('\n').value(0));
}

void pressKeys(const QString &window, const QStringList &keys)
{
    QStringList arguments {
        QStringLiteral("windowfocus"), QStringLiteral("--sync"),  window,
        QStringLiteral("key"),         QStringLiteral("--delay"), QStringLiteral("50")
    };
    run(QStringLiteral("xdotool"), arguments + keys);
}

// A click of the left mouse button at a point of the window, as the user's hand makes it.
void click(const QString &window, const QPoint &point)
{
    run(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
          QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
          QStringLiteral("1") });
}

// An image whose first two bytes name the revision.
QByteArray imageOf(quint32 revision, char filler, int size = ImageSize)
{
    QByteArray image(size, filler);
    image[0] = char(revision >> 8);
    image[1] = char(revision & 0xff);
    return image;
}

quint32 revisionOf(const QByteArray &image)
{
    return quint32(quint8(image.at(0))) << 8 | quint8(image.at(1));
}

void typeText(const QString &window, const QString &text)
{
    run(QStringLiteral("xdotool"),
        { QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("type"),
          QStringLiteral("--delay"), QStringLiteral("10"), text });
}

bool screenshot(const QString &name)
{
    const QString folder = environment("TARNVALE_E2E_ARTEFACTS");
    QDir().mkpath(folder);
    return QProcess::execute(QStringLiteral("import"),
                             { QStringLiteral("-window"), QStringLiteral("root"),
                               folder + QLatin1Char('/') + name })
        == 0;
}

QString configFolder(const QTemporaryDir &home)
{
    return home.path() + QStringLiteral("/config");
}

QString settingsPath(const QTemporaryDir &home)
{
    return configFolder(home) + QStringLiteral("/Ombrevik/tarnvale updater.conf");
}

// Starts the program with a home of its own, where the saved port is the simulated one, so it
// is chosen first.
void startUpdater(QProcess &program, const QTemporaryDir &home)
{
    const QString config = configFolder(home);
    QDir().mkpath(config + QStringLiteral("/Ombrevik"));
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    {
        QSettings seed(settingsPath(home), QSettings::IniFormat);
        seed.setValue(QStringLiteral("selectedPort"), nodeName());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    // No desktop secret store here: the program must not start a session bus of its own.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(environment("TARNVALE_E2E_UPDATER"), QStringList());
}

void serveReleaseList(TestRepository &repository)
{
    repository.putBody(
        TestRepository::ListPath,
        TestRepository::releaseList(
            { { NewestRevision, false, QStringLiteral("Faster start-up."), QStringLiteral("n") },
              { SecondRevision, false, QStringLiteral("Fewer crashes."), QStringLiteral("o") },
              { 121, true, QStringLiteral("Try the new screen."), QStringLiteral("b") } }));
}

// The main window once the release list was asked for and had time to show; empty when the
// window did not show or the list was not asked for.
QString awaitMainWindow(const TestRepository &repository)
{
    const QString window = findWindow(WindowTitle);
    const bool listAsked = !window.isEmpty()
        && QTest::qWaitFor(
            [&repository] {
                return repository.requestedPaths().contains(TestRepository::ListPath);
            },
            StepLimitMs);
    if (!listAsked)
        return QString();
    QTest::qWait(ListShowWaitMs);
    return window;
}

// Picks a port as the user does: a click on the chooser, then its name typed and Return.
void choosePort(const QString &window, const QString &name)
{
    click(window, PortChooserInWindow);
    typeText(window, name);
    pressKeys(window, { QStringLiteral("Return") });
}
} // namespace

class EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mainRoad();
    void unpluggedDuringDownload();
};

void EndToEnd::initTestCase()
{
    QVERIFY2(QFile::exists(environment("TARNVALE_E2E_UPDATER")),
             "TARNVALE_E2E_UPDATER names no program");
    QVERIFY2(!environment("DISPLAY").isEmpty(), "needs an X11 display (xvfb-run)");
}

void EndToEnd::mainRoad()
{
    TestRepository repository;
    QVERIFY(repository.listenOn(environment("TARNVALE_E2E_PORT").toUShort()));
    serveReleaseList(repository);
    const QByteArray newest = imageOf(NewestRevision, '\x33');
    repository.putBody(TestRepository::imagePath(NewestRevision), newest);
    const QByteArray second = imageOf(SecondRevision, '\x44', LongImageSize);
    repository.putBody(TestRepository::imagePath(SecondRevision), second);

    SimulatedDevice device(nodeName(), QStringLiteral("/dev"));
    QVERIFY2(device.isReady(), "could not add the device node to /dev (root needed)");

    QTemporaryDir home;
    const QByteArray local = imageOf(300, '\x5a');
    const QString imagePath = home.path() + QStringLiteral("/tarnvale-r300.bin");
    {
        QFile file(imagePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(local);
    }
    device.setUploadAnswer(ImageSize, Verdict);

    QProcess program;
    startUpdater(program, home);
    QVERIFY(program.waitForStarted());
    auto output = [&program]() {
        static QByteArray all;
        all += program.readAll();
        return all;
    };

    const QString window = awaitMainWindow(repository);
    QVERIFY2(!window.isEmpty(), "the main window did not show with its list");
    QVERIFY(screenshot(QStringLiteral("release-list.png")));

    // Apply Update until the device is taking the image.
    int uploads = 0;
    auto startUpdate = [&] {
        pressKeys(window, { QStringLiteral("alt+u") });
        ++uploads;
        QTRY_VERIFY2_WITH_TIMEOUT(
            device.uploadsStarted() == uploads && device.image().size() > ImageSize / 4,
            qPrintable(QStringLiteral("upload %1 did not start").arg(uploads)), StepLimitMs);
    };
    // The "Success!" box, which is left open for the caller to answer, after the whole image.
    QString success;
    auto awaitSuccess = [&](const QByteArray &image) {
        success = findWindow(SuccessTitle);
        QVERIFY2(!success.isEmpty(), "no \"Success!\" box");
        QCOMPARE(device.image(), image);
    };
    auto applyUpdate = [&](const QByteArray &image, const QString &progressShot) {
        startUpdate();
        if (QTest::currentTestFailed())
            return;
        if (!progressShot.isEmpty())
            QVERIFY(screenshot(progressShot));
        awaitSuccess(image);
    };
    // "Success!" answered No: the device is queried again and the window goes idle.
    int queries = 0;
    auto carryOn = [&] {
        pressKeys(success, { QStringLiteral("alt+n") });
        queries += 2;
        QTRY_COMPARE_WITH_TIMEOUT(device.queriesReceived(), queries, StepLimitMs);
        QTest::qWait(500);
    };
    auto newestRequests = [&repository] {
        return repository.requestedPaths().count(TestRepository::imagePath(NewestRevision));
    };

    // The window comes to the front, as after a box: the list takes the focus, and its first
    // row becomes current (framed) without being selected.
    auto bringToFront = [&window](const QString &shot) {
        run(QStringLiteral("xdotool"),
            { QStringLiteral("windowfocus"), QStringLiteral("--sync"), window });
        QTest::qWait(300);
        QVERIFY(screenshot(shot));
    };
    auto chooseLocalFile = [&] {
        pressKeys(window, { QStringLiteral("alt+f") });
        const QString dialog = findWindow(FileDialogTitle);
        QVERIFY2(!dialog.isEmpty(), "the file dialog did not show");
        typeText(dialog, imagePath);
        pressKeys(dialog, { QStringLiteral("Return") });
        QTest::qWait(500);
    };

    // A click on the newest release chooses it; Apply Update downloads and sends it.
    auto clickNewestAndUpdate = [&](const QString &shot) {
        bringToFront(shot);
        click(window, FirstRowInWindow);
        applyUpdate(newest, QString());
    };

    clickNewestAndUpdate(QStringLiteral("list-focused.png"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(newestRequests(), 1);
    carryOn();

    // The second release, sent while another adapter is plugged in. The new port leaves the
    // controls off until the device work is over: a click on the newest row and Choose Local
    // File must not touch the image on its way, and the device gets every byte of it.
    device.setUploadAnswer(LongImageSize, Verdict);
    click(window, SecondRowInWindow);
    startUpdate();
    if (QTest::currentTestFailed())
        return;
    {
        SimulatedDevice other(nodeName(QStringLiteral("-other")), QStringLiteral("/dev"));
        QVERIFY2(other.isReady(), "could not add the second node to /dev");
        QTest::qWait(PortScanWaitMs);
        click(window, FirstRowInWindow);
        pressKeys(window, { QStringLiteral("alt+f") });
        QVERIFY2(findWindow(FileDialogTitle, NoDialogSeconds).isEmpty(),
                 "Choose Local File opened its dialog during the upload");
        QVERIFY(screenshot(QStringLiteral("upload-with-another-port.png")));
        // Otherwise the clicks came too late to prove anything.
        QVERIFY2(device.image().size() < second.size(), "the upload was over before the clicks");
        awaitSuccess(second);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(other.received().isEmpty());
    }
    QCOMPARE(repository.requestedPaths().count(TestRepository::imagePath(SecondRevision)), 1);
    QCOMPARE(newestRequests(), 1);
    device.setUploadAnswer(ImageSize, Verdict);
    carryOn();

    pressKeys(window, { QStringLiteral("alt+i") });
    ++queries;
    QTRY_COMPARE_WITH_TIMEOUT(device.queriesReceived(), queries, StepLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(output().contains(RawCodeTrace), StepLimitMs);
    QTest::qWait(500);

    chooseLocalFile();
    applyUpdate(local, QStringLiteral("progress.png"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(newestRequests(), 1);
    carryOn();

    // After a local file, the same.
    clickNewestAndUpdate(QStringLiteral("list-after-local-file.png"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(newestRequests(), 2);
    carryOn();

    // And from the keyboard: with nothing selected, Home in the list selects the newest.
    chooseLocalFile();
    applyUpdate(local, QString());
    if (QTest::currentTestFailed())
        return;
    carryOn();
    bringToFront(QStringLiteral("list-before-home.png"));
    pressKeys(window, { QStringLiteral("Home") });
    QTest::qWait(300);
    QVERIFY(screenshot(QStringLiteral("list-home.png")));
    applyUpdate(newest, QString());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(newestRequests(), 3);
    pressKeys(success, { QStringLiteral("alt+y") });

    QVERIFY2(program.waitForFinished(StepLimitMs), "the program did not end after Yes");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The device reads on a thread of its own: give it time to take the last bytes.
    QTRY_COMPARE(device.rebootRequests(), 1);
    // The reboot request goes out before the query that follows every update.
    QTRY_COMPARE(device.queriesReceived(), queries + 2);
    const QByteArray received = device.received();
    QVERIFY(received.indexOf("PLZ2BOOT\r") < received.lastIndexOf("HARDWARE REVISHUN?\r"));

    QSettings saved(settingsPath(home), QSettings::IniFormat);
    QVERIFY(!saved.value(QStringLiteral("win/geom")).toByteArray().isEmpty());
    QCOMPARE(saved.value(QStringLiteral("selectedPort")).toString(), nodeName());
    QVERIFY(saved.contains(QStringLiteral("showBeta")));
}

// The device unplugged while the newest release downloads, plugged back in, and the second
// release chosen and applied: the newest release's answer, which comes during the second
// download, must not be what the device gets.
void EndToEnd::unpluggedDuringDownload()
{
    TestRepository repository;
    QVERIFY(repository.listenOn(environment("TARNVALE_E2E_PORT").toUShort()));
    serveReleaseList(repository);
    // Both answers wait for the test's word, so they come in the order the road needs them.
    TestRepository::Answer first;
    first.body = imageOf(NewestRevision, '\x33');
    first.held = true;
    const QByteArray firstPath = TestRepository::imagePath(NewestRevision);
    repository.put(firstPath, first);
    TestRepository::Answer chosen;
    chosen.body = imageOf(SecondRevision, '\x44');
    chosen.held = true;
    const QByteArray chosenPath = TestRepository::imagePath(SecondRevision);
    repository.put(chosenPath, chosen);

    SimulatedDevice unplugged(nodeName(), QStringLiteral("/dev"));
    QVERIFY2(unplugged.isReady(), "could not add the device node to /dev (root needed)");
    QTemporaryDir home;
    QProcess program;
    startUpdater(program, home);
    QVERIFY(program.waitForStarted());
    const QString window = awaitMainWindow(repository);
    QVERIFY2(!window.isEmpty(), "the main window did not show with its list");

    click(window, FirstRowInWindow);
    pressKeys(window, { QStringLiteral("alt+u") });
    QTRY_VERIFY_WITH_TIMEOUT(repository.requestedPaths().contains(firstPath), StepLimitMs);
    unplugged.vanish();
    const QString box = findWindow(UnpluggedTitle);
    QVERIFY2(!box.isEmpty(), "no \"tarnvale unplugged?\" box");
    pressKeys(box, { QStringLiteral("Return") });

    // Back under the same name; the chooser took another port, if there was one, meanwhile.
    SimulatedDevice device(nodeName(), QStringLiteral("/dev"));
    QVERIFY2(device.isReady(), "could not add the device node to /dev again");
    device.setUploadAnswer(ImageSize, Verdict);
    QTest::qWait(PortScanWaitMs);
    choosePort(window, nodeName());
    click(window, SecondRowInWindow);
    pressKeys(window, { QStringLiteral("alt+u") });
    QTRY_VERIFY_WITH_TIMEOUT(repository.requestedPaths().contains(chosenPath), StepLimitMs);
    // The newest release's answer comes during the second download, before that one's own.
    repository.release(firstPath);
    QTest::qWait(AnswerGapMs);
    repository.release(chosenPath);

    // "Success!" names the revision in the first two bytes of the image sent.
    const QString success = findWindow(SuccessTitle);
    QVERIFY2(!success.isEmpty(), "no \"Success!\" box");
    QCOMPARE(revisionOf(device.image()), SecondRevision);
    QCOMPARE(device.image(), chosen.body);
    pressKeys(success, { QStringLiteral("alt+y") });
    QVERIFY2(program.waitForFinished(StepLimitMs), "the program did not end after Yes");
    QCOMPARE(program.exitCode(), 0);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    EndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "e2e_mainroad.moc"
