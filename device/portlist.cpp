#include "shell/mainwindow.h"

#include "device/portdiscovery.h"
#include "device/serialportcare.h"
#include "device/supportlink.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QMessageBox>
#include <QSerialPort>
#include <QSet>

namespace {
const char UnpluggedSubject[] = "tarnvale%20unplugged%20error";
constexpr qint32 DeviceBaudRate = 9600;
} // namespace

void MainWindow::refreshSerialPortList()
{
    const QStringList names = PortDiscovery::portNames();

    const QSet<QAbstractState *> configuration = stateMachine.configuration();
    const bool chosenPortVanished = ui->comboBoxSerialPort->count() > 0
        && !names.contains(ui->comboBoxSerialPort->currentText())
        && !configuration.contains(idleState) && !configuration.contains(refreshingState);
    if (chosenPortVanished) {
        if (portWasInUse(serialPort)) {
            retireSerialPort(serialPort);
            serialPort = new QSerialPort(this);
            connect(serialPort, &QSerialPort::readyRead, this, &MainWindow::readSerialPort);
            closeOnHardErrors(serialPort);
        }
        firmwareFile.close();
        emit tarnvaleGone();

        QMessageBox box(
            QMessageBox::Warning, tr("tarnvale unplugged?"),
            tr("Either the tarnvale was unplugged or a fatal error has occurred.<br>"
               "Please try again. If the problem persists, contact support: ")
                + supportMailLink(QLatin1String(UnpluggedSubject), ui->lblServiceCode->text()),
            QMessageBox::NoButton, this);
        box.setTextFormat(Qt::RichText);
        box.exec();
    }

    if (names == knownPortNames)
        return;
    qDebug() << "updating serial port list!";
    ui->comboBoxSerialPort->clear();
    ui->comboBoxSerialPort->addItems(names);
    knownPortNames = names;
    enableInteraction();
    if (!pendingPortName.isEmpty()) {
        // Exact and case-sensitive; no match leaves no entry current.
        ui->comboBoxSerialPort->setCurrentIndex(ui->comboBoxSerialPort->findText(pendingPortName));
        pendingPortName.clear();
    }
}

void MainWindow::serialPortNameChanged()
{
    if (serialPort->isOpen())
        serialPort->close();
    ui->lblServiceCode->setText(tr("unknown"));
    setCurrentFirmware(0);
    enableInteraction();
}

bool MainWindow::openSelectedPort()
{
    if (serialPort->isOpen())
        return true;

    const QString chosen = ui->comboBoxSerialPort->currentText();
    if (chosen.isEmpty()) {
        QMessageBox::warning(
            this, tr("No port selected!"),
            tr("No tarnvales were automatically detected.\nPlease plug in an tarnvale. If your "
               "tarnvale is already\nplugged in, please select it in the list on the main window."),
            QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }

    const QString portName = portNameFromChooserText(chosen);
    serialPort->setPortName(PortDiscovery::portPath(portName));
    if (!serialPort->open(QIODevice::ReadWrite)) {
        QMessageBox::warning(
            this, tr("Couldn't open serial port!"),
            tr("Sorry, couldn't open the port '%1':\n%2.").arg(portName, serialPort->errorString()),
            QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }

    // QSerialPort always announces input through readyRead(): there is no polling mode to set.
    serialPort->setBaudRate(DeviceBaudRate);
    serialPort->setFlowControl(QSerialPort::SoftwareControl);
    serialPort->setParity(QSerialPort::NoParity);
    serialPort->setDataBits(QSerialPort::Data8);
    serialPort->setStopBits(QSerialPort::OneStop);
    return true;
}
