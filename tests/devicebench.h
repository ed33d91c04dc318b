#pragma once

#include "boxdriver.h"
#include "mainwindowprobe.h"
#include "simulateddevice.h"
#include "testenvironment.h"
#include "testrepository.h"

#include <QTemporaryDir>

#include <memory>

// An image of the given size whose first two bytes, 1 and 44, name revision 300.
QByteArray testImage(int size);

// Answers the next box with OK and keeps the workflow state that was current under it.
void okNextBoxNotingState(BoxDriver &boxes, const MainWindowProbe &probe,
                          MainWindowProbe::State &stateUnderBox);

// Clicks Apply Update and lets the event loop run until the machine is idle again with no
// box open; false when Apply Update could not be clicked or the time ran out.
bool applyUpdate(const MainWindowProbe &probe, int timeoutMs = 10000);
// Lets the event loop run until the machine is idle with no box open.
bool waitForIdleWithoutBox(const MainWindowProbe &probe, int timeoutMs = 10000);

struct DeviceBench;
// In words, for the message of a failed check: the workflow state, what the device got (its
// size and first bytes) and every box with its title and text.
QString whatHappened(const DeviceBench &bench);

// A running window in idleState with a simulated tarnvale chosen in its port list: the
// starting point of the tests that talk to the device. The release list request is served
// by a test repository that answers late, so a refresh stays in refreshingState for a while.
struct DeviceBench
{
    static constexpr int ShortTimeoutMs = 400;

    DeviceBench();

    // Clicks Get Info and lets the event loop run until the machine is idle again.
    bool getInfo(int timeoutMs = 5000);
    bool waitForChosenPort(const QString &name, int timeoutMs = 5000) const;
    // Writes a local update file into a folder of the bench and returns its path.
    QString writeLocalFile(const QString &name, const QByteArray &bytes) const;
    // Clicks Choose Local File and picks the path in the dialog; boxes that follow are
    // answered as queued.
    void chooseLocalFile(const QString &path);
    // Clicks Apply Update and lets the event loop run until the machine is idle again with
    // no box open.
    bool applyUpdate(int timeoutMs = 10000);

    FirstRun firstRun;
    TestRepository repository;
    std::unique_ptr<SimulatedDevice> device;
    BoxDriver boxes;
    MainWindow window;
    MainWindowProbe probe;
    QTemporaryDir files;
};

// How much a device that talks on under a box tries to send: far more than any port holds.
constexpr qint64 UnderBoxTalkBytes = 8 * 1024 * 1024;
// At most this much of it can leave a device that is held back: a pty takes about 13 KB,
// the port a few more.
constexpr qint64 HeldBackDeviceSends = 1024 * 1024;
// Where that talk was when the box was answered.
struct TalkUnderBox
{
    qint64 heldByPort = -1; // what the port object held, unread
    qint64 leftInDevice = -1; // what the device still had to send
};
// Under the next box the device sends UnderBoxTalkBytes unasked (no line feed, no flow
// control byte). Once the port holds as much as it takes and more had time to come, notes
// where the bytes are, makes the device stop talking and answers the box with the button.
void talkUnderNextBox(DeviceBench &bench, QMessageBox::StandardButton button, TalkUnderBox &noted);
