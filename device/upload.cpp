#include "shell/mainwindow.h"

#include "device/supportlink.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QMessageBox>
#include <QSerialPort>

namespace {
const char TimeoutSubject[] = "tarnvale%20updater%20timeout";
} // namespace

void MainWindow::updateDevice() { }

void MainWindow::sendNextPacket() { }

void MainWindow::parseUpdateResponse() { }

void MainWindow::serialTimedOut()
{
    qDebug() << "void MainWindow::serialTimedOut()";
    if (serialPort->isOpen())
        serialPort->close();
    if (stateMachine.configuration().contains(workingState))
        emit updateFailed();

    QMessageBox box(
        QMessageBox::Critical, tr("Timeout occurred"),
        tr("A timeout occurred while updating your tarnvale.<br>Please check that you "
           "have the latest version of this application.<br>You may also try power "
           "cycling the tarnvale and running the update again.<br><br>If this problem "
           "persists please contact support:<br>")
            + supportMailLink(QLatin1String(TimeoutSubject), ui->lblServiceCode->text()),
        QMessageBox::NoButton, this);
    box.setTextFormat(Qt::RichText);
    box.exec();
}
