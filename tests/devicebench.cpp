#include "devicebench.h"

#include "shell/siteaddresses.h"
#include "testenvironment.h"

#include <QAbstractButton>

namespace {
constexpr int LateListAnswerMs = 60000;
}

void okNextBoxNotingState(BoxDriver &boxes, const MainWindowProbe &probe,
                          MainWindowProbe::State &stateUnderBox)
{
    boxes.handleNext([&probe, &stateUnderBox](QWidget *box) {
        stateUnderBox = probe.current();
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });
}

DeviceBench::DeviceBench()
    : device(new SimulatedDevice)
    , probe(window)
{
    TestRepository::Answer late;
    late.body = "<releases/>";
    late.delayMs = LateListAnswerMs;
    repository.put(TestRepository::ListPath, late);
    overrideRepositoryBaseUrl(repository.baseUrl());

    probe.serialTimeoutTimer()->setInterval(ShortTimeoutMs);
    window.show();
    probe.waitForStart();
    probe.emitSignal(MainWindowProbe::refreshComplete);
    waitForChosenPort(device->nodeName());
}

bool DeviceBench::getInfo(int timeoutMs)
{
    if (probe.current() != MainWindowProbe::State::Idle || !probe.ui().btnGetInfo->isEnabled())
        return false;
    probe.ui().btnGetInfo->click();
    return probe.waitForState(MainWindowProbe::State::Idle, timeoutMs);
}

bool DeviceBench::waitForChosenPort(const QString &name, int timeoutMs) const
{
    return waitUntil([&] { return probe.ui().comboBoxSerialPort->currentText() == name; },
                     timeoutMs);
}
