/*
 * Checks how the main window reads and writes its settings through QSettings. It covers defaults
 * on a first run, each key surviving a close and a new window, a stored serial port that is
 * restored once at most, proxy values that are out of range or unknown, unreadable files, and
 * settings that cannot be written. Each slot starts with the settings file removed, and most slots
 * build a Run, whose probe reaches the window's private widgets and timers. Results are checked
 * both through a fresh Run's widgets and directly in the stored file. BoxDriver records every
 * message box the window opens, so a test can count the warnings.
 */
#include "boxdriver.h"
#include "devicebench.h"
#include "mainwindowprobe.h"
#include "shell/siteaddresses.h"
#include "testenvironment.h"
#include "testrepository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSettings>

#include <unistd.h>

namespace {
// One run of the updater: a window made from the settings file as it stands. The port poll
// is stopped so that the port chooser holds only what the test puts there.
struct Run
{
    // Members are built in declaration order: boxes, then window, then probe bound to that window.
    // Putting probe above window would bind it to a window not yet constructed. Destruction runs
    // the other way, so the window goes before boxes.
    Run()
        : probe(window)
    {
        probe.portListTimer()->stop();
    }

    // The form is handed out by reference, so a test's edits reach the live settings window and
    // not a copy.
    Ui_Settings &proxyForm() const { return probe.settingsUi(); }

    BoxDriver boxes;
    MainWindow window;
    MainWindowProbe probe;
};

// A fresh QSettings reads what has been written by the time of the call, for example after a
// window was closed in an inner block.
QVariant storedValue(const QString &key)
{
    return QSettings().value(key);
}

// A result equal to this size shows that no stored geometry was applied to the main window.
QSize formSize(const QWidget &window)
{
    // The form is 362 wide unless the fonts make the rows need more.
    return QSize(qMax(362, window.minimumSizeHint().width()), 323);
}
} // namespace

// QTest runs initTestCase once, then init before each slot. Each _data slot fills the rows for the
// slot of the same name without the suffix.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstRunGivesTheDefaults();
    void everyKeySurvivesCloseAndANewWindow();
    void showBetaStoredCheckedAfterTheDeviceTurnedItOn();
    void emptyPortChooserLeavesTheStoredPort();
    void savedPortIsRestoredOnceAndOnlyOnce_data();
    void savedPortIsRestoredOnceAndOnlyOnce();
    void closingStoresUnsavedProxyEdits();
    void unknownProxyTypeLeavesNoCurrentItem();
    void storedPortLongerThanFiveCharacters();
    void badSettingsFilesNeitherCrashNorLoseOtherKeys_data();
    void badSettingsFilesNeitherCrashNorLoseOtherKeys();
    void unwritableSettingsAreToldOnceAndLoseNothing_data();
    void unwritableSettingsAreToldOnceAndLoseNothing();
    void endOfTheWindowOpensNoBox();

private:
    // Lives as long as the test object, so the base URL handed over in initTestCase is served for
    // every slot.
    TestRepository repository;
};

void TestSettings::initTestCase()
{
    // Runs once before any window exists, so every MainWindow in this case asks the local
    // repository for its release list.
    overrideRepositoryBaseUrl(repository.baseUrl());
}

void TestSettings::init()
{
    // Each slot starts from no file, so keys stored by one test cannot become the defaults of the
    // next.
    removeSettingsFile();
}

// With no file: form size, beta unchecked, no pending port, proxy off as SOCKS 5 on 1080 with an
// empty host and empty credentials, and the settings window hidden.
void TestSettings::firstRunGivesTheDefaults()
{
    Run run;
    // The window is shown first, so the size compared is the one it takes on screen.
    run.window.show();
    QCOMPARE(run.window.size(), formSize(run.window));
    QVERIFY(!run.probe.ui().checkBoxShowBeta->isChecked());
    QVERIFY(run.probe.pendingPortName().isEmpty());
    Ui_Settings &form = run.proxyForm();
    QVERIFY(!form.groupBoxNetworkProxy->isChecked());
    QCOMPARE(form.comboBoxProxyType->currentText(), QStringLiteral("SOCKS 5"));
    QVERIFY(form.lineEditHost->text().isEmpty());
    QCOMPARE(form.lineEditPort->text(), QStringLiteral("1080"));
    QVERIFY(form.lineEditUsername->text().isEmpty());
    QVERIFY(form.lineEditPassword->text().isEmpty());
    QVERIFY(!run.probe.settingsWindow()->isVisible());
    // The default-constructed proxy follows the application-wide one: no proxy is "none".
    QCOMPARE(run.probe.networkManager()->proxy(), QNetworkProxy());
}

// The first Run sets every value through its widget and is destroyed at the end of its block. The
// file and the second Run therefore see only what closing wrote.
void TestSettings::everyKeySurvivesCloseAndANewWindow()
{
    const QRect settingsGeometry(40, 60, 520, 260);
    QSize mainSize;
    {
        Run first;
        first.window.show();
        first.window.resize(520, 410);
        mainSize = first.window.size();
        // The user shows the beta releases; the device's own way is tested further down.
        first.probe.ui().checkBoxShowBeta->setChecked(true);
        first.probe.ui().comboBoxSerialPort->addItem(QStringLiteral("ttyUSB3"));
        Ui_Settings &form = first.proxyForm();
        first.probe.settingsWindow()->show();
        // The settings window is shown before its geometry is set, so that geometry is stored
        // under proxy/geom.
        first.probe.settingsWindow()->setGeometry(settingsGeometry);
        form.groupBoxNetworkProxy->setChecked(true);
        form.comboBoxProxyType->setCurrentText(QStringLiteral("HTTP"));
        form.lineEditHost->setText(QStringLiteral("proxy.lan"));
        form.lineEditPort->setText(QStringLiteral("3128"));
        form.lineEditUsername->setText(QStringLiteral("alice"));
        // Save applies the form; the close that follows stores the rest of the keys.
        form.btnSave->click();
        first.window.close();
    }

    QSettings stored;
    QCOMPARE(stored.value(QStringLiteral("showBeta")).toString(), QStringLiteral("true"));
    QCOMPARE(stored.value(QStringLiteral("selectedPort")).toString(), QStringLiteral("ttyUSB3"));
    QCOMPARE(stored.value(QStringLiteral("proxy/enabled")).toString(), QStringLiteral("true"));
    // The proxy type is stored as a number: HTTP comes out as 1, and a combo with no current item
    // stores -1, as shown in unknownProxyTypeLeavesNoCurrentItem.
    QCOMPARE(stored.value(QStringLiteral("proxy/type")).toString(), QStringLiteral("1"));
    QVERIFY(!stored.value(QStringLiteral("win/geom")).toByteArray().isEmpty());
    QVERIFY(!stored.value(QStringLiteral("proxy/geom")).toByteArray().isEmpty());
    QFile file(settingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The port is kept as typed, as text.
    QVERIFY(file.readAll().contains("\nport=3128\n"));

    Run second;
    second.window.show();
    // The size set with resize comes back from win/geom.
    QCOMPARE(second.window.size(), mainSize);
    QVERIFY(second.probe.ui().checkBoxShowBeta->isChecked());
    QCOMPARE(second.probe.pendingPortName(), QStringLiteral("ttyUSB3"));
    // Only the size of the settings window's geometry is compared, not its position.
    QCOMPARE(second.probe.settingsWindow()->geometry().size(), settingsGeometry.size());
    // The geometry is restored, but the settings window stays hidden until it is asked for.
    QVERIFY(!second.probe.settingsWindow()->isVisible());
    Ui_Settings &form = second.proxyForm();
    QVERIFY(form.groupBoxNetworkProxy->isChecked());
    QCOMPARE(form.comboBoxProxyType->currentText(), QStringLiteral("HTTP"));
    QCOMPARE(form.lineEditHost->text(), QStringLiteral("proxy.lan"));
    QCOMPARE(form.lineEditPort->text(), QStringLiteral("3128"));
    QCOMPARE(form.lineEditUsername->text(), QStringLiteral("alice"));
    // The stored values are applied to the network manager as soon as the window is built, with no
    // Save.
    const QNetworkProxy proxy = second.probe.networkManager()->proxy();
    QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxy.hostName(), QStringLiteral("proxy.lan"));
    QCOMPARE(proxy.port(), quint16(3128));
    QCOMPARE(proxy.user(), QStringLiteral("alice"));
}

// The repository serves 102 as a stable release and 101 as a beta. Before the device is asked, the
// beta row is hidden and the box is unchecked. Once getInfo reports firmware 101, the window
// checks the box itself and shows the row. That state is written at close and read by the next
// Run.
void TestSettings::showBetaStoredCheckedAfterTheDeviceTurnedItOn()
{
    const QString betaSummary = QStringLiteral("Beta on the device");
    {
        DeviceBench bench;
        // The simulated tarnvale runs firmware 101, a beta release of this list.
        bench.repository.putBody(TestRepository::ListPath,
                                 TestRepository::releaseList(
                                     { { 102, false, {}, {} }, { 101, true, betaSummary, {} } }));
        bench.probe.ui().btnRefresh->click();
        // The refresh finishes asynchronously; Idle means the list has been filled.
        QVERIFY(bench.probe.waitForState(MainWindowProbe::State::Idle));
        QCOMPARE(bench.probe.ui().listWidget->count(), 2);
        QVERIFY(bench.probe.ui().listWidget->item(1)->isHidden());
        QVERIFY(!bench.probe.ui().checkBoxShowBeta->isChecked());

        QVERIFY(bench.getInfo());
        QCOMPARE(bench.probe.getCurrentFirmware(), 101);
        QVERIFY(bench.probe.ui().checkBoxShowBeta->isChecked());
        QVERIFY(!bench.probe.ui().listWidget->item(1)->isHidden());
        bench.window.close();
        QCOMPARE(storedValue(QStringLiteral("showBeta")).toString(), QStringLiteral("true"));
    }
    Run next;
    QVERIFY(next.probe.ui().checkBoxShowBeta->isChecked());
}

// The chooser stays empty because the port poll is stopped. Closing must not overwrite
// selectedPort with that empty text.
void TestSettings::emptyPortChooserLeavesTheStoredPort()
{
    writeSettingsFile("[General]\nselectedPort=ttyS7\n");
    {
        Run run;
        QVERIFY(run.probe.ui().comboBoxSerialPort->currentText().isEmpty());
        run.window.close();
    }
    QCOMPARE(storedValue(QStringLiteral("selectedPort")).toString(), QStringLiteral("ttyS7"));
}

// Every row saves ttyUSB1. Row 1: it is present at the first fill and stays chosen when ttyS0 is
// added ahead of it. Row 2: the first fill lacks it, so the pending name is given up and ttyUSB0
// stays current when ttyUSB1 comes. Row 3: an empty first fill keeps the name pending, so the
// first real list gets ttyUSB1 chosen.
void TestSettings::savedPortIsRestoredOnceAndOnlyOnce_data()
{
    QTest::addColumn<QStringList>("firstPorts");
    QTest::addColumn<QString>("firstChosen");
    QTest::addColumn<QStringList>("laterPorts");
    QTest::addColumn<QString>("laterChosen");

    // An empty string stands for an empty current text, meaning nothing is chosen.
    const QString none;
    const QStringList both { "ttyUSB0", "ttyUSB1" };
    QTest::newRow("saved port chosen at the first fill stays chosen when the list changes")
        << both << "ttyUSB1" << QStringList { "ttyS0", "ttyUSB0", "ttyUSB1" } << "ttyUSB1";
    QTest::newRow("saved port missing at the first fill is not chosen when it comes")
        << QStringList { "ttyUSB0" } << none << both << "ttyUSB0";
    QTest::newRow("no ports at first: the first ports to come get the saved one chosen")
        << QStringList() << none << both << "ttyUSB1";
}

void TestSettings::savedPortIsRestoredOnceAndOnlyOnce()
{
    QFETCH(QStringList, firstPorts);
    QFETCH(QString, firstChosen);
    QFETCH(QStringList, laterPorts);
    QFETCH(QString, laterChosen);
    writeSettingsFile("[General]\nselectedPort=ttyUSB1\n");
    // Its destructor also runs when a failed QCOMPARE returns early, so no simulated ports are
    // left for later tests.
    struct EmptyFolderOnExit
    {
        ~EmptyFolderOnExit() { setDevicePorts({}); }
    } emptyFolder;
    {
        Run run;
        // Before any fill, the stored port waits as the pending name.
        QCOMPARE(run.probe.pendingPortName(), QStringLiteral("ttyUSB1"));
        QComboBox *chooser = run.probe.ui().comboBoxSerialPort;

        setDevicePorts(firstPorts);
        run.probe.refreshSerialPortList();
        QCOMPARE(chooser->count(), firstPorts.size());
        QCOMPARE(chooser->currentText(), firstChosen);
        // An unchanged list leaves the choice alone.
        run.probe.refreshSerialPortList();
        QCOMPARE(chooser->currentText(), firstChosen);

        setDevicePorts(laterPorts);
        run.probe.refreshSerialPortList();
        QCOMPARE(chooser->count(), laterPorts.size());
        QCOMPARE(chooser->currentText(), laterChosen);
        // After the later fill no name is pending in any row, whether it was used or given up.
        QVERIFY(run.probe.pendingPortName().isEmpty());
        run.window.close();
    }
    // The stored port follows the chooser's current text at close, so row 2 now stores ttyUSB0.
    QCOMPARE(storedValue(QStringLiteral("selectedPort")).toString(), laterChosen);
}

// Edits left in the open settings window without Save are stored and applied when the main window
// closes, and closing also hides the settings window.
void TestSettings::closingStoresUnsavedProxyEdits()
{
    Run run;
    run.window.show();
    run.probe.settingsWindow()->show();
    Ui_Settings &form = run.proxyForm();
    form.groupBoxNetworkProxy->setChecked(true);
    form.lineEditHost->setText(QStringLiteral("edited.lan"));
    form.lineEditPort->setText(QStringLiteral("8118"));
    // Editing alone changes nothing until the settings are saved.
    QCOMPARE(run.probe.networkManager()->proxy(), QNetworkProxy());

    run.window.close();
    QVERIFY(!run.probe.settingsWindow()->isVisible());
    QCOMPARE(storedValue(QStringLiteral("proxy/host")).toString(), QStringLiteral("edited.lan"));
    QCOMPARE(storedValue(QStringLiteral("proxy/port")).toString(), QStringLiteral("8118"));
    const QNetworkProxy proxy = run.probe.networkManager()->proxy();
    // Only the host and the port were edited, so the type stays at its default, SOCKS 5.
    QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
    QCOMPARE(proxy.hostName(), QStringLiteral("edited.lan"));
    QCOMPARE(proxy.port(), quint16(8118));
}

// Type 7 has no item in the combo, so the combo has no current item. The applied proxy still comes
// out as SOCKS 5, and Save writes -1 back in place of 7.
void TestSettings::unknownProxyTypeLeavesNoCurrentItem()
{
    writeSettingsFile("[proxy]\nenabled=true\ntype=7\nhost=127.0.0.1\nport=1080\n");
    Run run;
    QCOMPARE(run.proxyForm().comboBoxProxyType->currentIndex(), -1);
    QCOMPARE(run.probe.networkManager()->proxy().type(), QNetworkProxy::Socks5Proxy);
    // Clicking Save works on the form without the settings window being shown.
    run.proxyForm().btnSave->click();
    QCOMPARE(storedValue(QStringLiteral("proxy/type")).toInt(), -1);
}

// The port field keeps five characters at most, so 99999999 shows as 99999 and is saved back as
// 99999.
void TestSettings::storedPortLongerThanFiveCharacters()
{
    writeSettingsFile("[proxy]\nenabled=true\nhost=127.0.0.1\nport=99999999\n");
    Run run;
    QCOMPARE(run.proxyForm().lineEditPort->text(), QStringLiteral("99999"));
    // No port is above 65535: such a number gives port 0, not some other port.
    QCOMPARE(run.probe.networkManager()->proxy().port(), quint16(0));
    run.proxyForm().btnSave->click();
    QCOMPARE(storedValue(QStringLiteral("proxy/port")).toString(), QStringLiteral("99999"));
}

// holdsOtherKeys tells whether the row's file carries selectedPort=ttyS3 and the proxy host
// proxy.lan, which must be kept. showBeta is the value expected on screen and in the file
// afterwards.
void TestSettings::badSettingsFilesNeitherCrashNorLoseOtherKeys_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("holdsOtherKeys");
    QTest::addColumn<bool>("showBeta");

    // Noise comes from a seeded generator, so every run tests the same 4096 bytes.
    QByteArray noise(4096, '\0');
    QRandomGenerator generator(20240611);
    for (char &byte : noise)
        byte = char(generator.bounded(256));
    QTest::newRow("random bytes read as the defaults") << noise << false << false;
    // The toolkit reads any word but "false" and "0" as true.
    QTest::newRow("showBeta=banana reads as shown")
        << QByteArray("[General]\nshowBeta=banana\nselectedPort=ttyS3\n"
                      "[proxy]\nhost=proxy.lan\n")
        << true << true;
    // Geometry that cannot be restored leaves the window at formSize, while the keys around it
    // still load.
    QTest::newRow("garbage geometry leaves the form's size")
        << QByteArray("[General]\nselectedPort=ttyS3\n[win]\ngeom=garbage\n"
                      "[proxy]\nhost=proxy.lan\n")
        << true << false;
    // The oversized port must not keep the other keys in the file from loading.
    QTest::newRow("an eight-digit proxy port")
        << QByteArray("[General]\nselectedPort=ttyS3\n[proxy]\nhost=proxy.lan\nport=99999999\n")
        << true << false;
}

void TestSettings::badSettingsFilesNeitherCrashNorLoseOtherKeys()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, holdsOtherKeys);
    QFETCH(bool, showBeta);
    writeSettingsFile(content);
    {
        Run run;
        run.window.show();
        QCOMPARE(run.probe.ui().checkBoxShowBeta->isChecked(), showBeta);
        // Rows without other keys have only the beta check that means anything, so the size, port
        // and host are checked only where the file holds them.
        if (holdsOtherKeys) {
            QCOMPARE(run.window.size(), formSize(run.window));
            QCOMPARE(run.probe.pendingPortName(), QStringLiteral("ttyS3"));
            QCOMPARE(run.proxyForm().lineEditHost->text(), QStringLiteral("proxy.lan"));
        }
        run.window.close();
        // A file that reads badly is still written: nothing to tell.
        QVERIFY(run.boxes.boxes().isEmpty());
    }
    QSettings stored;
    // Closing wrote a geometry even where the file held garbage or noise.
    QVERIFY(!stored.value(QStringLiteral("win/geom")).toByteArray().isEmpty());
    QCOMPARE(stored.value(QStringLiteral("showBeta")).toBool(), showBeta);
    if (holdsOtherKeys) {
        QCOMPARE(stored.value(QStringLiteral("selectedPort")).toString(), QStringLiteral("ttyS3"));
        QCOMPARE(stored.value(QStringLiteral("proxy/host")).toString(),
                 QStringLiteral("proxy.lan"));
    }
}

// obstacle picks how writing is blocked. saveFirst clicks Save before the close, so that row also
// checks that a warning already given at Save is not given again.
void TestSettings::unwritableSettingsAreToldOnceAndLoseNothing_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("saveFirst");
    QTest::newRow("read-only settings folder, told at closing") << "read-only folder" << false;
    // Not even root can write through these two.
    QTest::newRow("a file in place of the settings folder, told at closing")
        << "file for folder" << false;
    QTest::newRow("a folder in place of the settings file, told at Save and not again")
        << "folder for file" << true;
}

void TestSettings::unwritableSettingsAreToldOnceAndLoseNothing()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, saveFirst);
    const QString folder = QFileInfo(settingsFilePath()).path();
    const QByteArray content = "[General]\nselectedPort=ttyS5\nshowBeta=true\n";
    // A read-only file inside a read-only folder can still be read, so showBeta=true must still be
    // seen.
    if (obstacle == QLatin1String("read-only folder")) {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        writeSettingsFile(content);
        QFile::setPermissions(settingsFilePath(), QFile::ReadOwner);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    } else if (obstacle == QLatin1String("file for folder")) {
        // A plain file takes the folder's path, so nothing can be created under it.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        // mkpath on the settings file's own path leaves a folder where the file should be.
        QVERIFY(QDir().mkpath(settingsFilePath()));
    }
    // Runs on every exit, a failed check included. It gives back write permission and removes the
    // blocking file or folder, so init and later tests can work.
    struct ClearOnExit
    {
        QString folder;
        ~ClearOnExit()
        {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (QFileInfo(folder).isFile())
                QFile::remove(folder);
            else if (QFileInfo(settingsFilePath()).isDir())
                QDir(settingsFilePath()).removeRecursively();
        }
    } clearOnExit { folder };

    {
        Run run;
        // A file that cannot be written is still read.
        if (obstacle == QLatin1String("read-only folder"))
            QVERIFY(run.probe.ui().checkBoxShowBeta->isChecked());
        // Toggling gives the save attempts a changed value to write.
        run.probe.ui().checkBoxShowBeta->toggle();
        if (saveFirst) {
            run.probe.settingsWindow()->show();
            run.proxyForm().btnSave->click();
            // The warning has been given once, at Save.
            QCOMPARE(run.boxes.boxes().size(), 1);
        }
        // Closing saves, and so does the end of the window.
        run.window.close();
        // A further save attempt after the close; the count must stay at one across Save, close
        // and this call.
        run.probe.saveSettings();

        QCOMPARE(run.boxes.boxes().size(), 1);
        const BoxDriver::Box box = run.boxes.last();
        QCOMPARE(box.title, QStringLiteral("Settings not saved"));
        QCOMPARE(box.text,
                 QStringLiteral("The settings could not be written to the file\n%1\n\nThe "
                                "chosen port, the window's size and the network settings will "
                                "not be there at the next start.")
                     .arg(settingsFilePath()));
        QCOMPARE(box.textFormat, Qt::PlainText);
        QCOMPARE(box.icon, QMessageBox::Warning);
    }
    // Only the read-only case has a real settings file left to inspect.
    if (obstacle != QLatin1String("read-only folder"))
        return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(settingsFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file still holds its original bytes: the toggled showBeta never reached it.
    QCOMPARE(file.readAll(), content);
    // Owner write is restored on the file as well, leaving it an ordinary settings file for the
    // next init.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// The settings folder is blocked for the window's whole life. The window is neither shown nor
// closed, so only its destructor tries to save, and that save must open no box.
void TestSettings::endOfTheWindowOpensNoBox()
{
    // A box from the destructor would run an event loop inside a window being torn down.
    const SettingsFolderBlocked blocked;
    // Confirms that a file now sits where the settings folder should be.
    QVERIFY(QFileInfo(QFileInfo(settingsFilePath()).path()).isFile());
    BoxDriver boxes;
    {
        MainWindow window;
        // Queued events run while the window still exists, so a box posted during construction
        // would be counted.
        QCoreApplication::processEvents();
    }
    QCOMPARE(boxes.boxes().size(), 0);
}

TARNVALE_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
