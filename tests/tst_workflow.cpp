/*
 * Tests the main window's workflow state machine by driving it with button clicks or emitted
 * signals and checking which state it lands in and which controls end up enabled. Workflow builds
 * a started window with the subsystem-reaching entry actions detached, and reach walks it to a
 * chosen state through the machine's own transitions, so every test starts from a state reached as
 * the application would reach it. MainWindowProbe supplies the states, signals, timers, UI and
 * private helpers the tests touch. The data-driven tests pair each _data table with QFETCH in the
 * test of the same name.
 */
#include "boxdriver.h"
#include "mainwindowprobe.h"
#include "testenvironment.h"

#include <QKeySequence>
#include <QListWidget>
#include <QListWidgetItem>
#include <QSignalSpy>

#include <memory>

using State = MainWindowProbe::State;
using Signal = void (MainWindow::*)();
// Registering State lets it be a QTest data column and a QFETCH target, as the transition and port
// tables use it.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Signal)

namespace {
// A window whose machine runs its transitions without the work of the other subsystems:
// the actions that would reach the repository or the device are detached, the shell's own
// (enabling, hiding the progress widgets, stopping the time-out) stay.
struct Workflow
{
    // Members are built in declaration order, so window exists before probe is constructed on it,
    // and firstRun and boxes outlive both.
    Workflow()
        : probe(window)
    {
        // Stopped so that the port list changes only when a test calls refreshSerialPortList
        // itself.
        probe.portListTimer()->stop();
        // Idle is not in this list, so entering idle keeps its full entry action; connections that
        // tests add later to these states are made after this and are not removed.
        for (State s : { State::Refreshing, State::QueryBeforeUpdate, State::Downloading,
                         State::Updating, State::Querying })
            QObject::disconnect(probe.state(s), &QState::entered, &window, nullptr);
        // The machine starts only once the event loop runs, so waitForStart must follow, and it
        // leaves the machine in Refreshing.
        window.show();
        probe.waitForStart();
    }

    // Walks the machine from its start to the given state along its own transitions.
    void reach(State target)
    {
        // A fresh Workflow already stands in Refreshing, so reach assumes it is called once, right
        // after construction.
        if (target == State::Refreshing)
            return;
        // Every other target passes through idle first.
        probe.emitSignal(MainWindowProbe::refreshComplete);
        switch (target) {
        case State::Idle:
            break;
        case State::Querying:
            // Emitting clicked bypasses the enabled check that click() makes, which matters
            // because Get Info and Apply Update stay disabled without a port.
            emit probe.ui().btnGetInfo->clicked();
            break;
        case State::QueryBeforeUpdate:
        case State::Downloading:
        case State::Updating:
            emit probe.ui().btnUpdate->clicked();
            // For Updating, the walk is btnUpdate to QueryBeforeUpdate, gotDeviceInfo to
            // Downloading, then firmwareDownloaded to Updating.
            if (target != State::QueryBeforeUpdate)
                probe.emitSignal(MainWindowProbe::gotDeviceInfo);
            if (target == State::Updating)
                probe.emitSignal(MainWindowProbe::firmwareDownloaded);
            break;
        default:
            // QFAIL records the failure and returns from reach only, not from the calling test.
            QFAIL("unreachable state");
        }
        // Catches a transition table that no longer leads where this walk expects.
        QCOMPARE(probe.current(), target);
    }

    FirstRun firstRun;
    BoxDriver boxes;
    MainWindow window;
    MainWindowProbe probe;
};
// The controls that the workflow enables and disables, in the order it disables them.
QList<QWidget *> everyControl(const Ui_MainWindow &ui)
{
    // The progress bar is left out; enableInteraction keeps it disabled.
    return { ui.listWidget, ui.btnBrowse,   ui.btnUpdate,        ui.btnGetInfo,
             ui.btnRefresh, ui.btnSettings, ui.checkBoxShowBeta, ui.comboBoxSerialPort };
}
} // namespace

class TestWorkflow : public QObject
{
    Q_OBJECT

private slots:
    void startsOnlyWhenTheEventLoopRuns();
    void triggersMoveTheMachine_data();
    void triggersMoveTheMachine();
    void failedUpdateHidesProgressBeforeEnabling();
    void triggerFromAnEntryActionRunsAfterTheEntry();
    void staleTriggerAfterLeavingIsDropped();
    void enableInteractionFollowsPortImageAndSelection_data();
    void enableInteractionFollowsPortImageAndSelection();
    void disableInteractionDisablesEveryControl();
    void portChangesEnableNothingOutsideIdle_data();
    void portChangesEnableNothingOutsideIdle();
    void applyUpdateFollowsWhatIsChosen_data();
    void applyUpdateFollowsWhatIsChosen();
};

void TestWorkflow::startsOnlyWhenTheEventLoopRuns()
{
    // No Workflow here, so nothing is detached and the port timer keeps running.
    BoxDriver boxes;
    MainWindow window;
    MainWindowProbe probe(window);
    // Before the event loop has run, the machine is in no state at all.
    QCOMPARE(probe.current(), State::None);
    // A trigger before the start is lost, not kept for later.
    probe.emitSignal(MainWindowProbe::refreshComplete);
    // waitForStart returns false if the start never happens, which fails the test here.
    QVERIFY(probe.waitForStart());
    QCOMPARE(probe.current(), State::Refreshing);
}

// Each row names a start state, a trigger and the expected state; a trigger starting with "btn" is
// a button's object name, any other is a key of the signal table in triggersMoveTheMachine.
void TestWorkflow::triggersMoveTheMachine_data()
{
    QTest::addColumn<State>("from");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<State>("to");

    const State idle = State::Idle, refreshing = State::Refreshing,
                before = State::QueryBeforeUpdate, downloading = State::Downloading,
                updating = State::Updating, querying = State::Querying;

    // The ten transitions.
    QTest::newRow("Get Info in idle queries") << idle << "btnGetInfo" << querying;
    QTest::newRow("Apply Update in idle queries first") << idle << "btnUpdate" << before;
    QTest::newRow("Refresh in idle refreshes") << idle << "btnRefresh" << refreshing;
    QTest::newRow("list done ends refreshing") << refreshing << "refreshComplete" << idle;
    QTest::newRow("failure while querying first") << before << "updateFailed" << idle;
    QTest::newRow("failure while downloading") << downloading << "updateFailed" << idle;
    QTest::newRow("failure while updating") << updating << "updateFailed" << idle;
    QTest::newRow("failure while querying") << querying << "updateFailed" << idle;
    QTest::newRow("device known before update") << before << "gotDeviceInfo" << downloading;
    QTest::newRow("image ready starts upload") << downloading << "firmwareDownloaded" << updating;
    QTest::newRow("device answered upload") << updating << "deviceUpdated" << querying;
    QTest::newRow("device known after query") << querying << "gotDeviceInfo" << idle;
    QTest::newRow("device gone before update") << before << "tarnvaleGone" << idle;
    QTest::newRow("device gone while downloading") << downloading << "tarnvaleGone" << idle;
    QTest::newRow("device gone while updating") << updating << "tarnvaleGone" << idle;
    QTest::newRow("device gone while querying") << querying << "tarnvaleGone" << idle;

    // Triggers without a transition from where the machine is.
    for (const char *trigger : { "updateFailed", "gotDeviceInfo", "deviceUpdated",
                                 "firmwareDownloaded", "tarnvaleGone", "refreshComplete" }) {
        QTest::addRow("%s ignored in idle", trigger) << idle << trigger << idle;
    }
    for (const char *trigger : { "updateFailed", "gotDeviceInfo", "deviceUpdated",
                                 "firmwareDownloaded", "tarnvaleGone" }) {
        QTest::addRow("%s ignored while refreshing", trigger)
            << refreshing << trigger << refreshing;
    }
    // The four busy states ignore refreshComplete and all three buttons.
    for (State s : { before, downloading, updating, querying }) {
        // addRow takes a printf-style format, so stateName must yield a C string.
        QTest::addRow("refreshComplete ignored in %s", stateName(s)) << s << "refreshComplete" << s;
        for (const char *button : { "btnGetInfo", "btnUpdate", "btnRefresh" })
            QTest::addRow("%s ignored in %s", button, stateName(s)) << s << button << s;
    }
    for (const char *button : { "btnGetInfo", "btnUpdate", "btnRefresh" })
        QTest::addRow("%s ignored while refreshing", button) << refreshing << button << refreshing;
    // The last rows send a busy state the signal that belongs to another busy state.
    QTest::newRow("upload answer ignored while querying")
        << querying << "deviceUpdated" << querying;
    QTest::newRow("image ignored before query") << before << "firmwareDownloaded" << before;
    QTest::newRow("device info ignored while downloading")
        << downloading << "gotDeviceInfo" << downloading;
    QTest::newRow("device info ignored while updating") << updating << "gotDeviceInfo" << updating;
}

void TestWorkflow::triggersMoveTheMachine()
{
    QFETCH(State, from);
    QFETCH(QString, trigger);
    QFETCH(State, to);

    Workflow flow;
    flow.reach(from);
    if (trigger.startsWith(QLatin1String("btn"))) {
        // Buttons are found by object name, so the table's names must match the form's.
        auto *button = flow.window.findChild<QPushButton *>(trigger);
        QVERIFY(button);
        // Enabled or not, a click outside idle must not act.
        button->setEnabled(true);
        // click() goes through the real button path, unlike reach, which emits clicked directly.
        button->click();
    } else {
        const QHash<QString, Signal> signal {
            { QStringLiteral("gotDeviceInfo"), MainWindowProbe::gotDeviceInfo },
            { QStringLiteral("updateFailed"), MainWindowProbe::updateFailed },
            { QStringLiteral("deviceUpdated"), MainWindowProbe::deviceUpdated },
            { QStringLiteral("refreshComplete"), MainWindowProbe::refreshComplete },
            { QStringLiteral("firmwareDownloaded"), MainWindowProbe::firmwareDownloaded },
            { QStringLiteral("tarnvaleGone"), MainWindowProbe::tarnvaleGone },
        };
        // Every non-button name in the table is a key here.
        flow.probe.emitSignal(signal.value(trigger));
    }
    // Synchronous: the transition has run inside the emission.
    QCOMPARE(flow.probe.current(), to);
}

namespace {
// Records hide and enable events on the widgets it watches, in the order they happen.
class ActionLog : public QObject
{
public:
    QStringList entries;

protected:
    // Only widgets are given this filter, which the static_cast relies on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = static_cast<QWidget *>(watched);
        // HideToParent comes when a widget is hidden explicitly, which is how the progress widgets
        // are hidden.
        if (event->type() == QEvent::HideToParent)
            entries << watched->objectName() + QStringLiteral(" hidden");
        // EnabledChange arrives after the change, so isEnabled already shows the new value and
        // only enabling is logged.
        if (event->type() == QEvent::EnabledChange && widget->isEnabled())
            entries << watched->objectName() + QStringLiteral(" enabled");
        // Returning false lets every event reach the widget as usual.
        return false;
    }
};
} // namespace

void TestWorkflow::failedUpdateHidesProgressBeforeEnabling()
{
    Workflow flow;
    flow.reach(State::Updating);
    Ui_MainWindow &ui = flow.probe.ui();
    // The progress widgets are shown and the time-out started so the failure path has something to
    // hide and stop.
    ui.lblWhat->show();
    ui.progressBar->show();
    flow.probe.serialTimeoutTimer()->start();
    ActionLog log;
    // listWidget stands for the controls that idle's entry enables, which must come after both
    // hides.
    for (QWidget *w : { static_cast<QWidget *>(ui.lblWhat), static_cast<QWidget *>(ui.progressBar),
                        static_cast<QWidget *>(ui.listWidget) })
        w->installEventFilter(&log);

    flow.probe.emitSignal(MainWindowProbe::updateFailed);

    QCOMPARE(log.entries,
             QStringList({ QStringLiteral("lblWhat hidden"), QStringLiteral("progressBar hidden"),
                           QStringLiteral("listWidget enabled") }));
    QVERIFY(!flow.probe.serialTimeoutTimer()->isActive());
    QCOMPARE(flow.probe.current(), State::Idle);
}

void TestWorkflow::triggerFromAnEntryActionRunsAfterTheEntry()
{
    // The lambda is connected after construction, so it survives the detaching and acts as
    // downloading's entry.
    Workflow flow;
    // As with a loaded local file: the entry of downloading reports the image at once.
    State seenRightAfterEmit = State::None;
    QObject::connect(flow.probe.state(State::Downloading), &QState::entered, &flow.window, [&] {
        // Right after this emit the machine is still in Downloading: the trigger is held until the
        // entry finishes.
        flow.probe.emitSignal(MainWindowProbe::firmwareDownloaded);
        seenRightAfterEmit = flow.probe.current();
    });
    flow.reach(State::QueryBeforeUpdate);
    flow.probe.emitSignal(MainWindowProbe::gotDeviceInfo);
    QCOMPARE(seenRightAfterEmit, State::Downloading);
    // The held trigger has run by the time the gotDeviceInfo emission returns, without an event
    // loop.
    QCOMPARE(flow.probe.current(), State::Updating);
}

void TestWorkflow::staleTriggerAfterLeavingIsDropped()
{
    Workflow flow;
    // Spies on idle's entered signal to count how often idle is entered.
    QSignalSpy idleEntries(flow.probe.state(State::Idle), &QState::entered);
    QObject::connect(flow.probe.state(State::Querying), &QState::entered, &flow.window, [&flow] {
        // tarnvaleGone moves the machine to idle; updateFailed then arrives in idle, where it has
        // no transition, and is dropped.
        flow.probe.emitSignal(MainWindowProbe::tarnvaleGone);
        flow.probe.emitSignal(MainWindowProbe::updateFailed);
    });
    flow.reach(State::Idle);
    // Clears the entry that reach itself caused, so the count below covers only the Get Info run.
    idleEntries.clear();
    emit flow.probe.ui().btnGetInfo->clicked();
    QCOMPARE(flow.probe.current(), State::Idle);
    QCOMPARE(idleEntries.count(), 1);
}

void TestWorkflow::enableInteractionFollowsPortImageAndSelection_data()
{
    // By the rows, Get Info needs only a port; Apply Update needs a port and either an open image
    // or a selected release, and a current but unselected row does not count.
    QTest::addColumn<bool>("port");
    QTest::addColumn<bool>("imageOpen");
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("getInfo");
    QTest::addColumn<bool>("update");

    const QString none, current = QStringLiteral("current"), selected = QStringLiteral("selected");
    QTest::newRow("nothing chosen") << false << false << none << false << false;
    QTest::newRow("image but no port") << false << true << none << false << false;
    QTest::newRow("selected release but no port") << false << false << selected << false << false;
    QTest::newRow("port alone") << true << false << none << true << false;
    QTest::newRow("port and local image") << true << true << none << true << true;
    QTest::newRow("port and selected release") << true << false << selected << true << true;
    QTest::newRow("port and merely current release") << true << false << current << true << false;
    QTest::newRow("port, image and current release") << true << true << current << true << true;
}

void TestWorkflow::enableInteractionFollowsPortImageAndSelection()
{
    QFETCH(bool, port);
    QFETCH(bool, imageOpen);
    QFETCH(QString, release);
    QFETCH(bool, getInfo);
    QFETCH(bool, update);

    Workflow flow;
    Ui_MainWindow &ui = flow.probe.ui();
    // The item is parented to the list widget, which owns it.
    auto *row = new QListWidgetItem(QStringLiteral("release"), ui.listWidget);
    if (release == QLatin1String("current"))
        ui.listWidget->setCurrentItem(row, QItemSelectionModel::NoUpdate);
    if (release == QLatin1String("selected"))
        ui.listWidget->setCurrentItem(row);
    if (port)
        ui.comboBoxSerialPort->addItem(QStringLiteral("ttyUSB0"));
    if (imageOpen)
        QVERIFY(flow.probe.firmwareFile().open());
    // Disabling first means enableInteraction must turn each control on itself rather than leave
    // the form's state in place.
    flow.probe.disableInteraction();

    flow.probe.enableInteraction();

    QCOMPARE(ui.btnGetInfo->isEnabled(), getInfo);
    QCOMPARE(ui.btnUpdate->isEnabled(), update);
    for (QWidget *w :
         { static_cast<QWidget *>(ui.listWidget), static_cast<QWidget *>(ui.btnBrowse),
           static_cast<QWidget *>(ui.btnRefresh), static_cast<QWidget *>(ui.btnSettings),
           static_cast<QWidget *>(ui.checkBoxShowBeta),
           static_cast<QWidget *>(ui.comboBoxSerialPort) })
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(!ui.progressBar->isEnabled());
}

void TestWorkflow::disableInteractionDisablesEveryControl()
{
    Workflow flow;
    flow.reach(State::Idle);
    Ui_MainWindow &ui = flow.probe.ui();
    // Get Info moves the machine from idle to Querying, whose work is detached, so only the
    // disabling is observed.
    emit ui.btnGetInfo->clicked();
    for (QWidget *w : everyControl(ui))
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
}

void TestWorkflow::portChangesEnableNothingOutsideIdle_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QStringList>("enabled");

    // Before the first entry into idle the form's defaults hold.
    QTest::newRow("first list refresh: the chooser fills, Get Info and Apply Update stay off")
        << State::Refreshing
        << QStringList { "listWidget",  "btnBrowse",        "btnRefresh",
                         "btnSettings", "checkBoxShowBeta", "comboBoxSerialPort" };
    QTest::newRow("query before an update") << State::QueryBeforeUpdate << QStringList();
    QTest::newRow("download") << State::Downloading << QStringList();
    QTest::newRow("upload") << State::Updating << QStringList();
    QTest::newRow("query") << State::Querying << QStringList();
}

void TestWorkflow::portChangesEnableNothingOutsideIdle()
{
    QFETCH(State, state);
    QFETCH(QStringList, enabled);

    Workflow flow;
    Ui_MainWindow &ui = flow.probe.ui();
    // A selected release and an open image would let Apply Update on in idle, so its staying off
    // shows that no port change enabled it.
    new QListWidgetItem(QStringLiteral("release"), ui.listWidget);
    ui.listWidget->setCurrentRow(0);
    QVERIFY(flow.probe.firmwareFile().open());
    // The device's port is chosen while idle; the work then runs on it.
    if (state != State::Refreshing) {
        setDevicePorts({ "ttyUSB1" });
        flow.probe.refreshSerialPortList();
    }
    flow.reach(state);

    // Another adapter comes, listed ahead of the chosen port; then one goes.
    setDevicePorts({ "ttyACM0", "ttyUSB1" });
    flow.probe.refreshSerialPortList();
    setDevicePorts({ "ttyUSB1" });
    flow.probe.refreshSerialPortList();

    QCOMPARE(flow.probe.current(), state);
    // The chosen port stays current by name although it moves from index 0 to 1 and back.
    QCOMPARE(ui.comboBoxSerialPort->currentText(), QStringLiteral("ttyUSB1"));
    for (QWidget *w : everyControl(ui))
        QVERIFY2(w->isEnabled() == enabled.contains(w->objectName()), qPrintable(w->objectName()));
    // Leaves no ports listed, so nothing carries into later tests.
    setDevicePorts({});
}

void TestWorkflow::applyUpdateFollowsWhatIsChosen_data()
{
    // action is empty for none, "click", or a key name parsed by QKeySequence.
    QTest::addColumn<bool>("localFile");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("selectedRow"); // -1: none
    QTest::addColumn<bool>("update");

    QTest::newRow("the focus alone chooses nothing") << false << "" << -1 << false;
    QTest::newRow("a click on the row the focus made current chooses it")
        << false << "click" << 0 << true;
    QTest::newRow("Home chooses the newest release") << false << "Home" << 0 << true;
    QTest::newRow("the first Down chooses the newest release") << false << "Down" << 0 << true;
    QTest::newRow("Up chooses the newest release") << false << "Up" << 0 << true;
    QTest::newRow("a loaded local file stays chosen when the list takes the focus")
        << true << "" << -1 << true;
}

void TestWorkflow::applyUpdateFollowsWhatIsChosen()
{
    QFETCH(bool, localFile);
    QFETCH(QString, action);
    QFETCH(int, selectedRow);
    QFETCH(bool, update);

    Workflow flow;
    flow.reach(State::Idle);
    flow.probe.ui().comboBoxSerialPort->addItem(QStringLiteral("ttyUSB0"));
    QListWidget *list = flow.probe.ui().listWidget;
    // Three rows, newest first, so row 0 is the newest release.
    for (const char *release : { "newest", "older", "oldest" })
        new QListWidgetItem(QString::fromLatin1(release), list);
    if (localFile) {
        QVERIFY(flow.probe.firmwareFile().open());
        // usingLocalFile returns a reference; with the open file and Apply Update on, this is the
        // state a loaded local file leaves.
        flow.probe.usingLocalFile() = true;
        flow.probe.ui().btnUpdate->setEnabled(true);
    }
    // Focus and key events need the window to be active, so the test waits for the window manager.
    flow.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&flow.window));

    // Focus that comes from anything but a click makes the first row current, unselected.
    flow.probe.ui().btnBrowse->setFocus();
    list->setFocus(Qt::ActiveWindowFocusReason);
    QCOMPARE(list->currentRow(), 0);
    QVERIFY(list->selectedItems().isEmpty());
    // As the port poll or the next entry into idle does, with the current row in place.
    flow.probe.enableInteraction();

    if (action == QLatin1String("click"))
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
    else if (!action.isEmpty())
        QTest::keyClick(list, Qt::Key(QKeySequence(action)[0]));

    const QList<QListWidgetItem *> selected = list->selectedItems();
    // -1 stands for no selection, as the data column notes.
    QCOMPARE(selected.isEmpty() ? -1 : list->row(selected.first()), selectedRow);
    // When a row is selected it must also be the current row.
    if (selectedRow >= 0)
        QCOMPARE(list->currentRow(), selectedRow);
    QCOMPARE(flow.probe.ui().btnUpdate->isEnabled(), update);
}

// The moc include after this is required because TestWorkflow, a Q_OBJECT class, is declared in
// this .cpp.
TARNVALE_TEST_MAIN(TestWorkflow)
#include "tst_workflow.moc"
