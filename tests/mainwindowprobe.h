/*
 * Gives tests reach into MainWindow's private members: accessors return references or pointers to
 * the form, the state machine, the port, the timers and the buffers, forwarders call private
 * methods, and member pointers let tests emit the protected signals. State names the workflow
 * states; current() reads the machine's configuration into one of them, and waitForStart and
 * waitForState poll it while the event loop runs. stateName and the QTest::toString specialization
 * let a failed QCOMPARE of two States print their names.
 */
#pragma once

#include "shell/mainwindow.h"
#include "ui_mainwindow.h"

#include <QSerialPort>
#include <QState>
#include <QTest>
#include <QTimer>

// The tests' one window into MainWindow's inner state: the form, the workflow, the port,
// the image file and the timers, and the private members that tests call.
class MainWindowProbe
{
public:
    // None has no QState of its own, so state(None) gives null.
    enum class State { None, Idle, Refreshing, QueryBeforeUpdate, Downloading, Updating, Querying };

    explicit MainWindowProbe(MainWindow &window)
        : w(window)
    {
    }

    Ui_MainWindow &ui() const { return *w.ui; }
    Ui_Settings &settingsUi() const { return w.settingsUi; }
    QWidget *settingsWindow() const { return w.settingsWindow; }
    QStateMachine &machine() const { return w.stateMachine; }
    QSerialPort *serialPort() const { return w.serialPort; }
    QNetworkAccessManager *networkManager() const { return w.networkManager; }
    QTemporaryFile &firmwareFile() const { return w.firmwareFile; }
    QTimer *serialTimeoutTimer() const { return w.serialTimeoutTimer; }
    QTimer *answerDeadlineTimer() const { return w.answerDeadlineTimer; }
    QTimer *packetTimer() const { return w.packetTimer; }
    QTimer *portListTimer() const { return w.portListTimer; }
    QString &responseBuffer() const { return w.responseBuffer; }
    const QueryReply &queryReply() const { return w.queryReply; }
    QString &pendingPortName() const { return w.pendingPortName; }
    QStringList &knownPortNames() const { return w.knownPortNames; }
    bool &usingLocalFile() const { return w.usingLocalFile; }
    const QMap<MainWindow::ErrorCodes, QString> &errorTitles() const { return w.errorTitles; }
    const QMap<MainWindow::ErrorCodes, QString> &errorTexts() const { return w.errorTexts; }

    // Maps each State to the window's QState pointer; None and any value outside the enum fall
    // through to null.
    QState *state(State s) const
    {
        switch (s) {
        case State::Idle:
            return w.idleState;
        case State::Refreshing:
            return w.refreshingState;
        case State::QueryBeforeUpdate:
            return w.queryBeforeUpdateState;
        case State::Downloading:
            return w.downloadingState;
        case State::Updating:
            return w.updatingState;
        case State::Querying:
            return w.queryingState;
        case State::None:
            break;
        }
        return nullptr;
    }
    QState *workingState() const { return w.workingState; }

    // The innermost active state; None before the machine has started.
    State current() const
    {
        // Checks the states in this fixed order and returns the first one the configuration holds;
        // workingState is not in the list, so it is never returned.
        for (State s : { State::Idle, State::Refreshing, State::QueryBeforeUpdate,
                         State::Downloading, State::Updating, State::Querying }) {
            if (w.stateMachine.configuration().contains(state(s)))
                return s;
        }
        return State::None;
    }

    // Runs the event loop until the machine has started (it starts in refreshing).
    bool waitForStart(int timeoutMs = 2000) const
    {
        // QTest::qWaitFor spins the event loop between polls; false when the timeout passes first.
        return QTest::qWaitFor([this] { return current() != State::None; }, timeoutMs);
    }
    bool waitForState(State s, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor([this, s] { return current() == s; }, timeoutMs);
    }

    // The workflow signals are protected: tests emit them through here.
    template<typename Signal> void emitSignal(Signal signal) const { (w.*signal)(); }

    // Used with emitSignal, e.g. emitSignal(MainWindowProbe::refreshComplete) runs (w.*signal)()
    // on the window; emitSignal passes no arguments, so only signals that take none fit.
    static constexpr auto gotDeviceInfo = &MainWindow::gotDeviceInfo;
    static constexpr auto updateFailed = &MainWindow::updateFailed;
    static constexpr auto deviceUpdated = &MainWindow::deviceUpdated;
    static constexpr auto refreshComplete = &MainWindow::refreshComplete;
    static constexpr auto firmwareDownloaded = &MainWindow::firmwareDownloaded;
    static constexpr auto tarnvaleGone = &MainWindow::tarnvaleGone;

    void enableInteraction() const { w.enableInteraction(); }
    void disableInteraction() const { w.disableInteraction(); }
    void saveSettings() const { w.saveSettings(); }
    void loadSettings() const { w.loadSettings(); }
    unsigned short getCurrentFirmware() const { return w.getCurrentFirmware(); }
    void setCurrentFirmware(unsigned short revision) const { w.setCurrentFirmware(revision); }
    void setShowBeta(bool visible) const { w.setShowBeta(visible); }
    void refreshSerialPortList() const { w.refreshSerialPortList(); }
    bool openSelectedPort() const { return w.openSelectedPort(); }

private:
    // A reference, not a copy: the window must outlive the probe, and every accessor reaches the
    // live window.
    MainWindow &w;
};

// The names are the enum members in lower camel case; "?" comes only for a value outside the enum.
inline const char *stateName(MainWindowProbe::State s)
{
    using S = MainWindowProbe::State;
    switch (s) {
    case S::None:
        return "none";
    case S::Idle:
        return "idle";
    case S::Refreshing:
        return "refreshing";
    case S::QueryBeforeUpdate:
        return "queryBeforeUpdate";
    case S::Downloading:
        return "downloading";
    case S::Updating:
        return "updating";
    case S::Querying:
        return "querying";
    }
    return "?";
}

namespace QTest {
// QTest frees the string it gets back, so the name is copied with qstrdup instead of returned as a
// literal.
template<> inline char *toString(const MainWindowProbe::State &s)
{
    return qstrdup(stateName(s));
}
} // namespace QTest
