// Reads a release list of N releases and fills the release list with it, as a refresh does,
// then lays the list out with the row delegate. Prints the time per release for 1,000 and
// 10,000 releases (and a betas-shown run), so that growth beyond linear shows at a glance.
// The figure for scripts/bench.sh: the time per release at 10,000 against 1,000, betas shown.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_releaselist

#include "benchresult.h"
#include "catalogue/firmwaredelegate.h"
#include "catalogue/releaselist.h"
#include "catalogue/releaserows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTextStream>

#include <algorithm>

namespace {
constexpr int BetaEvery = 10; // one release in ten is a beta
constexpr int Repeats = 3; // the best of three runs is reported
constexpr int SmallList = 1000;
constexpr int LargeList = 10000;

QByteArray releaseList(int count)
{
    QByteArray document = "<?xml version=\"1.0\"?>\n<releases>\n";
    for (int i = 1; i <= count; ++i) {
        document += "<firmware beta=\"" + QByteArray(i % BetaEvery == 0 ? "1" : "0")
            + "\" revision=\"" + QByteArray::number(i)
            + "\"><published>2012-07-01 10:30:00</published><summary>Release "
            + QByteArray::number(i)
            + ": faster start-up, a steadier clock and fixes for the display driver.</summary>"
              "<releaseNotes>Everything that changed since the last release.</releaseNotes>"
              "</firmware>\n";
    }
    return document + "</releases>\n";
}

struct Timing
{
    double parseUs = 0;
    double fillUs = 0;
    double layoutUs = 0;
};

Timing measure(const QByteArray &document, bool showBeta)
{
    QListWidget list;
    FirmwareDelegate delegate(nullptr);
    list.setItemDelegate(&delegate);
    list.resize(400, 300);
    list.show();

    Timing timing;
    QElapsedTimer clock;
    clock.start();
    const ReleaseList releases = readReleaseList(document, 0);
    timing.parseUs = clock.nsecsElapsed() / 1000.0;
    clock.restart();
    appendReleaseRows(&list, releases.releases, showBeta);
    timing.fillUs = clock.nsecsElapsed() / 1000.0;
    clock.restart();
    list.doItemsLayout();
    QApplication::processEvents();
    timing.layoutUs = clock.nsecsElapsed() / 1000.0;
    return timing;
}

Timing best(int count, bool showBeta)
{
    const QByteArray document = releaseList(count);
    Timing result = measure(document, showBeta);
    for (int i = 1; i < Repeats; ++i) {
        const Timing t = measure(document, showBeta);
        result.parseUs = std::min(result.parseUs, t.parseUs);
        result.fillUs = std::min(result.fillUs, t.fillUs);
        result.layoutUs = std::min(result.layoutUs, t.layoutUs);
    }
    return result;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    out << "releases  betas   parse us/rel  fill us/rel  layout us/rel  total us/rel\n";
    double perRelease[2] = {};
    for (bool showBeta : { false, true }) {
        for (int count : { SmallList, LargeList }) {
            const Timing t = best(count, showBeta);
            if (showBeta)
                perRelease[count == LargeList] = (t.parseUs + t.fillUs + t.layoutUs) / count;
            out << QStringLiteral("%1  %2  %3  %4  %5  %6\n")
                       .arg(count, 8)
                       .arg(showBeta ? "shown " : "hidden")
                       .arg(t.parseUs / count, 12, 'f', 2)
                       .arg(t.fillUs / count, 11, 'f', 2)
                       .arg(t.layoutUs / count, 13, 'f', 2)
                       .arg((t.parseUs + t.fillUs + t.layoutUs) / count, 12, 'f', 2);
            out.flush();
        }
    }
    // Linear: a release costs as much in a long list as in a short one.
    printResult("release list read, fill and layout, per release", perRelease[1], perRelease[0],
                "us", "ratio<=1.5");
    return 0;
}
