// A second reference for the window benchmark: the empty QMainWindow of minimal_window.cpp
// with one label and one push button, built and linked the same way. It shows what drawing
// any text costs over the empty window (fontconfig, FreeType, HarfBuzz and a font loaded).

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int Width = 362; // the updater's form
constexpr int Height = 323;
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("labelled window"));
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("unknown")));
    layout->addWidget(new QPushButton(QStringLiteral("Get Info")));
    window.setCentralWidget(central);
    window.resize(Width, Height);
    window.show();
    return app.exec();
}
