#include "shell/mainwindow.h"

void MainWindow::updateDevice()
{
}

void MainWindow::sendNextPacket()
{
}

void MainWindow::parseUpdateResponse()
{
}

void MainWindow::serialTimedOut()
{
}
