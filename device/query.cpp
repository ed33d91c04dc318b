#include "shell/mainwindow.h"

void MainWindow::getDeviceInfo()
{
}

void MainWindow::readSerialPort()
{
}

void MainWindow::parseGetInfoResponse()
{
}
