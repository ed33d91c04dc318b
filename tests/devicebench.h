#pragma once

#include "boxdriver.h"
#include "mainwindowprobe.h"
#include "simulateddevice.h"
#include "testenvironment.h"
#include "testrepository.h"

#include <memory>

// Answers the next box with OK and keeps the workflow state that was current under it.
void okNextBoxNotingState(BoxDriver &boxes, const MainWindowProbe &probe,
                          MainWindowProbe::State &stateUnderBox);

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

    FirstRun firstRun;
    TestRepository repository;
    std::unique_ptr<SimulatedDevice> device;
    BoxDriver boxes;
    MainWindow window;
    MainWindowProbe probe;
};
