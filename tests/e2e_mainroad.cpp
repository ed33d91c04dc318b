// The main road as a user walks it, against the real program in a real X11 window: the
// release list, Get Info, a local file, Apply Update, "Success!", Yes, and the program's end.
// Driven from outside only, by key presses through xdotool; nothing inside the program is
// reached. Runs under Xvfb (DISPLAY set) and as root: the simulated device appears as a node
// in /dev, the only folder the program looks for ports in, and is removed afterwards.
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
const QString NodeName = QStringLiteral("ttyACM-e2e");
const QString WindowTitle = QStringLiteral("tarnvale updater " TARNVALE_VERSION);
constexpr int WindowLimitSeconds = 20;
constexpr int StepLimitMs = 20000;
// An image of 20 KiB: a second of sending, long enough to catch the progress bar.
constexpr int ImageSize = 20 * 1024;
// The trace of the raw service code of the simulated device's usual reply.
const QByteArray RawCodeTrace = QByteArrayLiteral("\"60019410123db00\"");

QString environment(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Runs a helper program of the X11 session to its end and returns what it printed.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(WindowLimitSeconds * 1000 + 5000);
    return process.readAllStandardOutput().trimmed();
}

// The first visible window whose title holds the text, waiting for it to appear.
QString findWindow(const QString &title)
{
    const QByteArray found
        = run(QStringLiteral("timeout"),
              { QString::number(WindowLimitSeconds), QStringLiteral("xdotool"),
                QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--name"), title });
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
} // namespace

class EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void mainRoad();
};

void EndToEnd::mainRoad()
{
    const QString updater = environment("TARNVALE_E2E_UPDATER");
    QVERIFY2(QFile::exists(updater), "TARNVALE_E2E_UPDATER names no program");
    QVERIFY2(!environment("DISPLAY").isEmpty(), "needs an X11 display (xvfb-run)");

    TestRepository repository;
    QVERIFY(repository.listenOn(environment("TARNVALE_E2E_PORT").toUShort()));
    repository.putBody(
        TestRepository::ListPath,
        TestRepository::releaseList(
            { { 120, false, QStringLiteral("Faster start-up."), QStringLiteral("n") },
              { 121, true, QStringLiteral("Try the new screen."), QStringLiteral("b") } }));

    SimulatedDevice device(NodeName, QStringLiteral("/dev"));
    QVERIFY2(device.isReady(), "could not add the device node to /dev (root needed)");

    // A home of its own: the saved port is the simulated one, so it is chosen first.
    QTemporaryDir home;
    const QString config = home.path() + QStringLiteral("/config");
    QDir().mkpath(config + QStringLiteral("/Ombrevik"));
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    {
        QSettings seed(config + QStringLiteral("/Ombrevik/tarnvale updater.conf"),
                       QSettings::IniFormat);
        seed.setValue(QStringLiteral("selectedPort"), NodeName);
    }
    QByteArray image(ImageSize, '\x5a');
    image[0] = 1;
    image[1] = 44;
    const QString imagePath = home.path() + QStringLiteral("/tarnvale-r300.bin");
    {
        QFile file(imagePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(image);
    }
    device.setUploadAnswer(ImageSize, QByteArrayLiteral("ALL GOOD\n"));

    QProcess program;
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
    program.start(updater, QStringList());
    QVERIFY(program.waitForStarted());
    auto output = [&program]() {
        static QByteArray all;
        all += program.readAll();
        return all;
    };

    const QString window = findWindow(WindowTitle);
    QVERIFY2(!window.isEmpty(), "the main window did not show");
    QTRY_VERIFY_WITH_TIMEOUT(repository.requestedPaths().contains(TestRepository::ListPath),
                             StepLimitMs);
    QTest::qWait(1000);
    QVERIFY(screenshot(QStringLiteral("release-list.png")));

    pressKeys(window, { QStringLiteral("alt+i") });
    QTRY_VERIFY_WITH_TIMEOUT(output().contains(RawCodeTrace), StepLimitMs);
    QCOMPARE(device.queriesReceived(), 1);

    pressKeys(window, { QStringLiteral("alt+f") });
    const QString dialog = findWindow(QStringLiteral("Choose an tarnvale update file"));
    QVERIFY2(!dialog.isEmpty(), "the file dialog did not show");
    typeText(dialog, imagePath);
    pressKeys(dialog, { QStringLiteral("Return") });

    pressKeys(window, { QStringLiteral("alt+u") });
    QTRY_VERIFY_WITH_TIMEOUT(device.uploadsStarted() == 1 && device.image().size() > ImageSize / 4,
                             StepLimitMs);
    QVERIFY(screenshot(QStringLiteral("progress.png")));

    const QString success = findWindow(QStringLiteral("Success!"));
    QVERIFY2(!success.isEmpty(), "no \"Success!\" box");
    QCOMPARE(device.image(), image);
    pressKeys(success, { QStringLiteral("alt+y") });

    QVERIFY2(program.waitForFinished(StepLimitMs), "the program did not end after Yes");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The device reads on a thread of its own: give it time to take the last bytes.
    QTRY_COMPARE(device.rebootRequests(), 1);
    // The reboot request goes out before the query that follows every update.
    QTRY_COMPARE(device.queriesReceived(), 3);
    const QByteArray received = device.received();
    QVERIFY(received.indexOf("PLZ2BOOT\r") < received.lastIndexOf("HARDWARE REVISHUN?\r"));

    QSettings saved(config + QStringLiteral("/Ombrevik/tarnvale updater.conf"),
                    QSettings::IniFormat);
    QVERIFY(!saved.value(QStringLiteral("win/geom")).toByteArray().isEmpty());
    QCOMPARE(saved.value(QStringLiteral("selectedPort")).toString(), NodeName);
    QVERIFY(saved.contains(QStringLiteral("showBeta")));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    EndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "e2e_mainroad.moc"
