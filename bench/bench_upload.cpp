// Streams images of 64 KiB and 512 KiB to the simulated tarnvale over a real pty, as Apply
// Update does, and prints the wall time from the start line to the device's verdict against
// the pacing floor (one 512-byte chunk every 25 ms). The goal is within 2% of the floor. Each
// size runs with the precise timer the program uses and, for comparison, a coarse one; the
// figure of the table is the program's timer on the larger image.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_upload

#include "benchresult.h"
#include "devicebench.h"
#include "testenvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>

namespace {
constexpr int ChunkSize = 512;
constexpr int PacketIntervalMs = 25;
constexpr int UploadTimeoutMs = 60000;
constexpr int GuardMs = 120000;
const char HeldTickTrace[] = "Waiting for bytesToWrite() to go down.";
const char VerdictTrace[] = "Got response:";

QElapsedTimer sinceStartLine;
int heldTicks = 0;
double verdictAtMs = -1;

// Keeps the program's traces out of the figures; notes the ticks that sent nothing and when
// the verdict was read.
void noteTraces(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (message == QLatin1String(HeldTickTrace))
        ++heldTicks;
    else if (message.startsWith(QLatin1String(VerdictTrace)) && verdictAtMs < 0)
        verdictAtMs = sinceStartLine.nsecsElapsed() / 1e6;
    else if (type != QtDebugMsg && !message.contains(QLatin1String("propagateSizeHints")))
        QTextStream(stderr) << message << '\n';
}

struct Run
{
    double wallMs = -1;
    double floorMs = 0;
    int held = 0;
};

Run streamImage(int size, Qt::TimerType timerType)
{
    DeviceBench bench;
    MainWindowProbe &probe = bench.probe;
    probe.serialTimeoutTimer()->setInterval(UploadTimeoutMs);
    probe.packetTimer()->setTimerType(timerType);
    const QByteArray image = testImage(size);
    probe.firmwareFile().open();
    probe.firmwareFile().resize(0);
    probe.firmwareFile().write(image);
    probe.enableInteraction();
    bench.device->setUploadAnswer(size, "OK\n");

    Run run;
    run.floorMs = double((size + ChunkSize - 1) / ChunkSize) * PacketIntervalMs;
    // Entered just before the start line goes out and the timers start.
    QObject::connect(probe.state(MainWindowProbe::State::Updating), &QState::entered,
                     [] { sinceStartLine.start(); });
    QEventLoop loop;
    QObject::connect(probe.state(MainWindowProbe::State::Idle), &QState::entered, &loop,
                     &QEventLoop::quit);
    QTimer::singleShot(GuardMs, &loop, &QEventLoop::quit);

    heldTicks = 0;
    verdictAtMs = -1;
    probe.ui().btnUpdate->click();
    loop.exec();
    run.held = heldTicks;
    run.wallMs = bench.device->image() == image ? verdictAtMs : -1;
    return run;
}
} // namespace

int main(int argc, char **argv)
{
    prepareTestEnvironment();
    QApplication app(argc, argv);
    applyApplicationIdentity();
    qInstallMessageHandler(noteTraces);

    QTextStream out(stdout);
    out << "image      timer    floor ms   wall ms   over floor  held ticks\n";
    Run figure; // the program's own timer on the larger image
    for (int size : { 64 * 1024, 512 * 1024 }) {
        for (Qt::TimerType type : { Qt::PreciseTimer, Qt::CoarseTimer }) {
            const Run run = streamImage(size, type);
            if (type == Qt::PreciseTimer)
                figure = run;
            out << qSetFieldWidth(0) << Qt::left << qSetFieldWidth(11)
                << QStringLiteral("%1 KiB").arg(size / 1024) << qSetFieldWidth(9)
                << (type == Qt::PreciseTimer ? "precise" : "coarse") << Qt::right
                << qSetFieldWidth(8) << run.floorMs << qSetFieldWidth(10)
                << QString::number(run.wallMs, 'f', 1) << qSetFieldWidth(11)
                << QStringLiteral("%1%").arg(100.0 * (run.wallMs / run.floorMs - 1), 0, 'f', 2)
                << qSetFieldWidth(12) << run.held << qSetFieldWidth(0) << '\n';
            out.flush();
        }
    }
    if (figure.wallMs < 0)
        return 1;
    printResult("upload pacing, 512 KiB image", figure.wallMs, figure.floorMs, "ms", "ratio<=1.02");
    return 0;
}
