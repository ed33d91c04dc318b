/*
 * Checks how the main window follows the set of serial ports that the test environment shows it.
 * This covers which port the chooser picks on each poll, when the chooser refills and resets the
 * service code label, the warning boxes for a port that cannot be opened, and what opening or
 * switching ports does. PortListBench gives a shown, idle window whose poll timer is stopped, so a
 * poll happens only when a test calls refreshSerialPortList after setDevicePorts. DeviceBench and
 * SimulatedDevice supply devices that answer queries, for tests that need a real open and getInfo.
 */
#include "boxdriver.h"
#include "device/portdiscovery.h"
#include "devicebench.h"
#include "mainwindowprobe.h"
#include "messagecounter.h"
#include "testenvironment.h"

#include <QSignalSpy>

using State = MainWindowProbe::State;
using PortLists = QList<QStringList>;
// Needed so that QTest can take a list of port lists as a data column.
Q_DECLARE_METATYPE(PortLists)

namespace {
const QString Unknown = QStringLiteral("unknown");
// Written into the label before each poll to show whether the poll set it back to Unknown; the
// bench's simulated device also reports this code after getInfo.
const QString SomeCode = QStringLiteral("9837-60F8-7E69-A7B4");

// An idle window whose port poll runs only when the test says so.
struct PortListBench
{
    PortListBench()
        : probe(window)
    {
        // Starts with no ports, so nothing is chosen before the test's own polls.
        setDevicePorts({});
        probe.portListTimer()->stop();
        window.show();
        probe.waitForStart();
        // Emitted by hand to end the start-up refresh; the tests expect the window idle
        // afterwards.
        probe.emitSignal(MainWindowProbe::refreshComplete);
    }
    // Empties the ports again so that the next test starts from none.
    ~PortListBench() { setDevicePorts({}); }

    FirstRun firstRun;
    BoxDriver boxes;
    MainWindow window;
    MainWindowProbe probe;
};
} // namespace

class TestPortList : public QObject
{
    Q_OBJECT

private slots:
    void pollFollowsThePorts_data();
    void pollFollowsThePorts();
    void openingWithoutAUsablePortWarns_data();
    void openingWithoutAUsablePortWarns();
    void firstScanComesWithTheFirstEvents();
    void openingUsesTheNameInParenthesesOnce();
    void scannedNameWithParenthesesOpensThatNode();
    void choosingAnotherPortClosesTheOpenOne();
    void closedPortVanishingWhileWorkingEndsTheWork();
};

void TestPortList::pollFollowsThePorts_data()
{
    QTest::addColumn<PortLists>("polls");
    QTest::addColumn<QString>("savedName");
    QTest::addColumn<QStringList>("knownBefore");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("refills");

    const QString none;
    const QStringList three { "ttyS0", "ttyUSB0", "ttyUSB1" };
    QTest::newRow("first list with the saved name chooses it")
        << PortLists { three } << "ttyUSB1" << QStringList() << "ttyUSB1" << Unknown << 1;
    QTest::newRow("first list without the saved name chooses nothing")
        << PortLists { three } << "ttyUSB7" << QStringList() << none << Unknown << 1;
    // Names compare with case: TTYUSB1 matches no port, so nothing is chosen.
    QTest::newRow("saved name differing in case does not match")
        << PortLists { three } << "TTYUSB1" << QStringList() << none << Unknown << 1;
    QTest::newRow("no saved name chooses the first port")
        << PortLists { three } << none << QStringList() << "ttyS0" << Unknown << 1;
    // Only a poll that finds ports uses up the saved name; the test loop checks that it is cleared
    // after each non-empty poll.
    QTest::newRow("empty polls keep the saved name for the first port")
        << PortLists { {}, {}, { "ttyACM0", "ttyUSB0" } } << "ttyUSB0" << QStringList() << "ttyUSB0"
        << Unknown << 1;
    // The first poll uses up the saved name even though ttyUSB0 is absent, so when ttyUSB0 appears
    // later the chosen ttyACM0 stays.
    QTest::newRow("saved name is used once only")
        << PortLists { { "ttyACM0" }, { "ttyACM0", "ttyUSB0" } } << "ttyUSB0" << QStringList()
        << "ttyACM0" << Unknown << 2;
    // The second poll finds the same list, so it neither refills nor resets the code: one refill
    // in all.
    QTest::newRow("unchanged list leaves chooser and code alone")
        << PortLists { { "ttyACM0" }, { "ttyACM0" } } << none << QStringList() << "ttyACM0"
        << SomeCode << 1;
    QTest::newRow("port added ahead while idle keeps the chosen port and its code")
        << PortLists { { "ttyUSB0" }, { "ttyACM0", "ttyUSB0" } } << none << QStringList()
        << "ttyUSB0" << SomeCode << 2;
    QTest::newRow("chosen port vanishing while idle chooses the first left")
        << PortLists { { "ttyACM0", "ttyUSB0" }, { "ttyACM0" } } << "ttyUSB0" << QStringList()
        << "ttyACM0" << Unknown << 2;
    // The chooser and the known names are seeded in the other order; the poll counts this as a
    // change and refills once, keeping ttyUSB0 chosen with its code.
    QTest::newRow("same names in another order refill and keep the chosen port")
        << PortLists { { "ttyACM0", "ttyUSB0" } } << none << QStringList { "ttyUSB0", "ttyACM0" }
        << "ttyUSB0" << SomeCode << 1;
    QTest::newRow("last port removed empties the chooser")
        << PortLists { { "ttyACM0" }, {} } << none << QStringList() << none << Unknown << 2;
}

void TestPortList::pollFollowsThePorts()
{
    QFETCH(PortLists, polls);
    QFETCH(QString, savedName);
    QFETCH(QStringList, knownBefore);
    QFETCH(QString, current);
    QFETCH(QString, label);
    QFETCH(int, refills);

    PortListBench bench;
    Ui_MainWindow &ui = bench.probe.ui();
    bench.probe.pendingPortName() = savedName;
    if (!knownBefore.isEmpty()) {
        ui.comboBoxSerialPort->addItems(knownBefore);
        bench.probe.knownPortNames() = knownBefore;
    }
    // Counts the debug message that the window prints each time it refills the chooser.
    const MessageCounter refilled(QStringLiteral("updating serial port list!"));

    for (const QStringList &ports : polls) {
        setDevicePorts(ports);
        ui.lblServiceCode->setText(SomeCode);
        bench.probe.refreshSerialPortList();
        if (!ports.isEmpty())
            QCOMPARE(bench.probe.pendingPortName(), QString());
    }

    QCOMPARE(ui.comboBoxSerialPort->currentText(), current);
    QCOMPARE(ui.lblServiceCode->text(), label);
    QCOMPARE(refilled.count(), refills);
    QCOMPARE(bench.probe.knownPortNames(), polls.last());
    QCOMPARE(ui.btnGetInfo->isEnabled(), !current.isEmpty());
    QCOMPARE(bench.probe.current(), State::Idle);
    // No poll here may bring up a message box.
    QCOMPARE(bench.boxes.boxes().size(), 0);
}

void TestPortList::openingWithoutAUsablePortWarns_data()
{
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("no port chosen")
        << QStringList() << "No port selected!"
        << "No tarnvales were automatically detected.\nPlease plug in an tarnvale. If your "
           "tarnvale is already\nplugged in, please select it in the list on the main window.";
    // ttyUSB9 is listed but is no serial line, so opening it fails and the box carries the
    // system's error text.
    QTest::newRow("device that is no serial line")
        << QStringList { "ttyUSB9" } << "Couldn't open serial port!"
        << "Sorry, couldn't open the port 'ttyUSB9':\nInappropriate ioctl for device.";
    // The port name goes into the box as plain text, so the <b> stays visible instead of turning
    // bold.
    QTest::newRow("a name that looks like markup reads as it stands")
        << QStringList { "ttyUSB<b>9" } << "Couldn't open serial port!"
        << "Sorry, couldn't open the port 'ttyUSB<b>9':\nInappropriate ioctl for device.";
}

void TestPortList::openingWithoutAUsablePortWarns()
{
    QFETCH(QStringList, ports);
    QFETCH(QString, title);
    QFETCH(QString, text);

    PortListBench bench;
    setDevicePorts(ports);
    bench.probe.refreshSerialPortList();

    QVERIFY(!bench.probe.openSelectedPort());
    QCOMPARE(bench.boxes.boxes().size(), 1);
    const BoxDriver::Box box = bench.boxes.last();
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.defaultButton, QMessageBox::Ok);
    QVERIFY(!bench.probe.serialPort()->isOpen());
}

void TestPortList::firstScanComesWithTheFirstEvents()
{
    FirstRun firstRun;
    setDevicePorts({ "ttyUSB0" });
    MainWindow window;
    MainWindowProbe probe(window);
    QComboBox *chooser = probe.ui().comboBoxSerialPort;
    QCOMPARE(chooser->count(), 0);

    // One pass of the event loop, long before the poll's first tick.
    QCoreApplication::processEvents();
    QVERIFY(probe.portListTimer()->remainingTime() > 0);
    QCOMPARE(chooser->currentText(), QStringLiteral("ttyUSB0"));
    // Leaves no port behind for the next test.
    setDevicePorts({});
}

void TestPortList::openingUsesTheNameInParenthesesOnce()
{
    PortListBench bench;
    SimulatedDevice device;
    QComboBox *chooser = bench.probe.ui().comboBoxSerialPort;
    // Only the node name between the parentheses is opened, turned into its path by portPath.
    chooser->addItem(QStringLiteral("my tarnvale (%1)").arg(device.nodeName()));

    QVERIFY(bench.probe.openSelectedPort());
    QSerialPort *port = bench.probe.serialPort();
    QCOMPARE(port->portName(), PortDiscovery::portPath(device.nodeName()));
    QCOMPARE(port->flowControl(), QSerialPort::SoftwareControl);

    // Already open: nothing is set again.
    port->setBaudRate(19200);
    QVERIFY(bench.probe.openSelectedPort());
    QCOMPARE(port->baudRate(), 19200);
    QCOMPARE(bench.boxes.boxes().size(), 0);
}

void TestPortList::scannedNameWithParenthesesOpensThatNode()
{
    // Read by the parentheses rule, this name would open the bench's own device.
    DeviceBench bench;
    SimulatedDevice odd(QStringLiteral("ttyUSB(%1)").arg(bench.device->nodeName()));
    QComboBox *chooser = bench.probe.ui().comboBoxSerialPort;
    // Waits for the poll to list both the bench's device and the odd one.
    QVERIFY(waitUntil([&] { return chooser->count() == 2; }));
    // Chosen by its full scanned name, which must be opened as it stands.
    chooser->setCurrentIndex(chooser->findText(odd.nodeName()));

    QVERIFY(bench.getInfo());
    QCOMPARE(odd.queriesReceived(), 1);
    QCOMPARE(bench.device->queriesReceived(), 0);
    QCOMPARE(bench.probe.serialPort()->portName(), PortDiscovery::portPath(odd.nodeName()));
}

void TestPortList::choosingAnotherPortClosesTheOpenOne()
{
    DeviceBench bench;
    SimulatedDevice second(QStringLiteral("ttyUSB0"));
    QVERIFY(waitUntil([&] { return bench.probe.ui().comboBoxSerialPort->count() == 2; }));
    QVERIFY(bench.getInfo());
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), SomeCode);

    // Index 1 is the second device; choosing it must close the first port, reset the code and
    // leave Get Info usable.
    bench.probe.ui().comboBoxSerialPort->setCurrentIndex(1);

    QVERIFY(!bench.probe.serialPort()->isOpen());
    QCOMPARE(bench.probe.ui().lblServiceCode->text(), Unknown);
    QVERIFY(bench.probe.ui().btnGetInfo->isEnabled());
    QVERIFY(bench.getInfo());
    QCOMPARE(second.queriesReceived(), 1);
}

void TestPortList::closedPortVanishingWhileWorkingEndsTheWork()
{
    PortListBench bench;
    // The query would open the port: here the work goes on with the port closed.
    QObject::disconnect(bench.probe.state(State::Querying), &QState::entered, &bench.window,
                        nullptr);
    setDevicePorts({ "ttyUSB0" });
    bench.probe.refreshSerialPortList();
    bench.probe.ui().btnGetInfo->click();
    QCOMPARE(bench.probe.current(), State::Querying);
    // Opened here so that the check below shows the vanishing port closes it.
    QVERIFY(bench.probe.firmwareFile().open());
    QSerialPort *port = bench.probe.serialPort();
    QSignalSpy gone(&bench.window, &MainWindow::tarnvaleGone);
    State stateUnderBox = State::None;
    // Answers the next box with OK and records the state at that moment, which must already be
    // idle.
    okNextBoxNotingState(bench.boxes, bench.probe, stateUnderBox);

    setDevicePorts({});
    bench.probe.refreshSerialPortList();

    QCOMPARE(bench.boxes.boxes().size(), 1);
    QCOMPARE(bench.boxes.last().title, QStringLiteral("tarnvale unplugged?"));
    QCOMPARE(stateUnderBox, State::Idle);
    QCOMPARE(gone.count(), 1);
    QCOMPARE(bench.probe.serialPort(), port);
    QVERIFY(!bench.probe.firmwareFile().isOpen());
    QCOMPARE(bench.probe.ui().comboBoxSerialPort->count(), 0);
}

TARNVALE_TEST_MAIN(TestPortList)
#include "tst_portlist.moc"
