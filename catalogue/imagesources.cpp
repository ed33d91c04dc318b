#include "shell/mainwindow.h"

void MainWindow::doneWithFirmware()
{
}

void MainWindow::selectedFirmwareChanged(QListWidgetItem *, QListWidgetItem *)
{
}

void MainWindow::browse()
{
}

void MainWindow::downloadFirmware()
{
}

void MainWindow::firmwareFileReady(QNetworkReply *)
{
}
