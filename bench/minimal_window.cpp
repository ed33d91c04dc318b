// The floor of the window benchmark, built as labelled_window: a QMainWindow of the updater's
// size with one label and one push button, built and linked as the updater is, so that what
// the updater adds on top shows as a ratio. Text is part of any useful window, and with it
// fontconfig, FreeType, HarfBuzz and a loaded font. Built a second time without them as
// minimal_window, an empty window: a reference row that shows what text alone costs. Built a
// third time as ticking_window, the labelled window with a timer that wakes it every 250 ms
// and does nothing: the floor of idle CPU for a program that polls at that pace.

#include <QApplication>
#include <QMainWindow>
#ifdef WITH_LABEL_AND_BUTTON
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#endif
#ifdef WITH_IDLE_TICK
#include <QTimer>
#endif

namespace {
constexpr int Width = 362; // the updater's form
constexpr int Height = 323;
#ifdef WITH_IDLE_TICK
constexpr int TickIntervalMs = 250; // the updater's port poll
#endif
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("minimal window"));
#ifdef WITH_LABEL_AND_BUTTON
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("unknown")));
    layout->addWidget(new QPushButton(QStringLiteral("Get Info")));
    window.setCentralWidget(central);
#endif
#ifdef WITH_IDLE_TICK
    QTimer tick;
    tick.setInterval(TickIntervalMs);
    tick.start();
#endif
    window.resize(Width, Height);
    window.show();
    return app.exec();
}
