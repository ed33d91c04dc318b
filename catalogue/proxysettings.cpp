#include "shell/mainwindow.h"

void MainWindow::setupProxy()
{
}

void MainWindow::loadProxySettings()
{
}

void MainWindow::saveProxySettings()
{
}
