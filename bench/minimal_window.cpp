// The floor of the window benchmark: an empty QMainWindow of the updater's size, built and
// linked as the updater is, so that what the updater adds on top shows as a ratio.

#include <QApplication>
#include <QMainWindow>

namespace {
constexpr int Width = 362; // the updater's form
constexpr int Height = 323;
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("minimal window"));
    window.resize(Width, Height);
    window.show();
    return app.exec();
}
