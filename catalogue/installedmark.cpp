#include "shell/mainwindow.h"

unsigned short MainWindow::getCurrentFirmware()
{
    return 0;
}

void MainWindow::setCurrentFirmware(unsigned short)
{
}

void MainWindow::setShowBeta(bool)
{
}
