/*
 * Creates the application, applies its identity, then shows the main window and runs the event
 * loop.
 */
#include "shell/applicationidentity.h"
#include "shell/mainwindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyApplicationIdentity();
    MainWindow window;
    window.show();
    return app.exec();
}
