#include "shell/mainwindow.h"

#include <QNetworkReply>

void MainWindow::refresh()
{
}

void MainWindow::networkDataReady(QNetworkReply *reply)
{
    reply->deleteLater();
}

void MainWindow::refreshDataReady(QNetworkReply *)
{
}
