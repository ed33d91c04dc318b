#include "shell/mainwindow.h"

void MainWindow::refreshSerialPortList()
{
}

void MainWindow::serialPortNameChanged()
{
}

bool MainWindow::openSelectedPort()
{
    return false;
}
