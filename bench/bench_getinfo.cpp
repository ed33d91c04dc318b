// Get Info: from the click on Get Info to the service code drawn in the window, against the
// simulated device's own reply time: a bare serial port with the same line settings that
// sends the same query and reads the reply until it is complete. The difference is what the
// window adds (workflow, port handling, parsing, service code, painting).
// In-process, offscreen, with the tests' simulated device on a pseudo-terminal.
// Alt+I is timed too, for the detail lines: a mnemonic presses the button visibly and clicks
// it 100 ms later (QAbstractButton::animateClick), so it is not the figure.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_getinfo

#include "benchresult.h"
#include "device/portdiscovery.h"
#include "device/queryreply.h"
#include "device/serialportcare.h"
#include "device/serialtext.h"
#include "devicebench.h"
#include "testenvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QSerialPort>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {
constexpr int Repeats = 30;
constexpr int WaitLimitMs = 5000;
constexpr qint32 DeviceBaudRate = 9600;
const char FloorNodeName[] = "ttyACM9";

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double msOf(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// The device's own reply time: query out, complete reply in, nothing else.
double deviceReplyMs(QSerialPort &port)
{
    QueryReply reply;
    QElapsedTimer clock;
    clock.start();
    port.write(DeviceQuery, DeviceQueryLength);
    drainSerialPort(&port);
    waitUntil(
        [&] {
            return reply.add(textFromSerialBytes(port.readAll())) != QueryReplyProgress::Incomplete;
        },
        WaitLimitMs);
    return msOf(clock);
}

// Notes the moment the service code label paints a text other than "unknown".
class CodeDrawn : public QObject
{
public:
    explicit CodeDrawn(QLabel *label)
        : label(label)
    {
        label->installEventFilter(this);
    }
    QElapsedTimer clock;
    double drawnMs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == label && event->type() == QEvent::Paint && drawnMs < 0
            && label->text() != unknown)
            drawnMs = msOf(clock);
        return false;
    }

private:
    QLabel *label;
    const QString unknown = QStringLiteral("unknown");
};

// Forgets the shown code, then presses and returns the time to the new code drawn.
double timeToCodeDrawn(DeviceBench &bench, CodeDrawn &drawn, const std::function<void()> &press)
{
    QLabel *code = bench.probe.ui().lblServiceCode;
    code->setText(QStringLiteral("unknown"));
    QTest::qWait(1); // drawn as unknown before the press
    waitUntil([&] { return bench.probe.current() == MainWindowProbe::State::Idle; }, WaitLimitMs);
    drawn.drawnMs = -1;
    drawn.clock.start();
    press();
    waitUntil([&] { return drawn.drawnMs >= 0; }, WaitLimitMs);
    return drawn.drawnMs;
}
} // namespace

int main(int argc, char **argv)
{
    prepareTestEnvironment();
    QApplication app(argc, argv);
    applyApplicationIdentity();
    QTextStream out(stdout);

    SimulatedDevice floorDevice(QString::fromLatin1(FloorNodeName));
    QSerialPort port(PortDiscovery::portPath(floorDevice.nodeName()));
    if (!port.open(QIODevice::ReadWrite)) {
        out << "cannot open the simulated device: " << port.errorString() << "\n";
        return 1;
    }
    port.setBaudRate(DeviceBaudRate);
    port.setFlowControl(QSerialPort::SoftwareControl);
    port.setParity(QSerialPort::NoParity);
    port.setDataBits(QSerialPort::Data8);
    port.setStopBits(QSerialPort::OneStop);

    DeviceBench bench;
    bench.window.activateWindow();
    // Mnemonics reach only the active window.
    if (!QTest::qWaitForWindowActive(&bench.window)
        || bench.probe.ui().comboBoxSerialPort->currentText() != bench.device->nodeName()) {
        out << "the window did not get ready\n";
        return 1;
    }
    CodeDrawn drawn(bench.probe.ui().lblServiceCode);
    QPushButton *getInfo = bench.probe.ui().btnGetInfo;
    const auto click = [getInfo] { QTest::mouseClick(getInfo, Qt::LeftButton); };
    const auto altI = [&bench] { QTest::keyClick(&bench.window, Qt::Key_I, Qt::AltModifier); };

    // The first press opens the port; later ones find it open, as a user's do.
    const double firstClickMs = timeToCodeDrawn(bench, drawn, click);
    std::vector<double> floorMs, clickMs, keyMs;
    for (int i = 0; i < Repeats; ++i) {
        floorMs.push_back(deviceReplyMs(port));
        clickMs.push_back(timeToCodeDrawn(bench, drawn, click));
        keyMs.push_back(timeToCodeDrawn(bench, drawn, altI));
    }
    if (std::min({ *std::min_element(clickMs.begin(), clickMs.end()),
                   *std::min_element(keyMs.begin(), keyMs.end()), firstClickMs })
        < 0) {
        out << "the service code was not shown\n";
        return 1;
    }
    out << QStringLiteral("medians of %1: device reply %2 ms, click to code drawn %3 ms "
                          "(first, opening the port: %4 ms), Alt+I to code drawn %5 ms\n")
               .arg(Repeats)
               .arg(median(floorMs), 0, 'f', 2)
               .arg(median(clickMs), 0, 'f', 2)
               .arg(firstClickMs, 0, 'f', 2)
               .arg(median(keyMs), 0, 'f', 2);
    out.flush();
    printResult("Get Info, click to service code drawn", median(clickMs), median(floorMs), "ms",
                "overhead<5");
    return 0;
}
