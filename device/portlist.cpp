#include "shell/mainwindow.h"

#include "device/portdiscovery.h"
#include "device/serialportcare.h"
#include "device/supportbox.h"
#include "shell/messageboxes.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QMessageBox>
#include <QSerialPort>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>

namespace {
const char UnpluggedSubject[] = "tarnvale%20unplugged%20error";
const char InterruptedSubject[] = "tarnvale%20updater%20interrupted";
constexpr qint32 DeviceBaudRate = 9600;

// Puts the names into the chooser. A chosen port that is still there stays current without
// a change of the current entry, so plugging in another adapter leaves its open port, its
// service code and its installed mark alone, also in the middle of an update. Otherwise the
// change is announced as the toolkit does: the first name becomes current.
void refillChooser(QComboBox *chooser, const QStringList &names)
{
    const QString chosen = chooser->currentText();
    if (chosen.isEmpty() || !names.contains(chosen)) {
        chooser->clear();
        chooser->addItems(names);
        return;
    }
    const QSignalBlocker unannounced(chooser);
    chooser->clear();
    chooser->addItems(names);
    chooser->setCurrentIndex(names.indexOf(chosen));
}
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
            serialPort = newSerialPort();
        }
        firmwareFile.close();
        emit tarnvaleGone();

        showSupportBox(this, QMessageBox::Warning, tr("tarnvale unplugged?"),
                       tr("Either the tarnvale was unplugged or a fatal error has occurred.<br>"
                          "Please try again. If the problem persists, contact support: "),
                       QLatin1String(UnpluggedSubject), ui->lblServiceCode->text());
    }

    if (names == knownPortNames)
        return;
    qDebug() << "updating serial port list!";
    refillChooser(ui->comboBoxSerialPort, names);
    knownPortNames = names;
    enableInteractionWhenIdle();
    if (!pendingPortName.isEmpty()) {
        // Exact and case-sensitive; no match leaves no entry current.
        ui->comboBoxSerialPort->setCurrentIndex(ui->comboBoxSerialPort->findText(pendingPortName));
        pendingPortName.clear();
    }
}

void MainWindow::serialPortNameChanged()
{
    // The poll keeps a chosen port that is still there, so during an update only the user
    // changes it: the image would go on into a closed port until the time-out.
    const bool updateCutOff = stateMachine.configuration().contains(updatingState);
    const QString serviceCode = ui->lblServiceCode->text();

    if (serialPort->isOpen())
        serialPort->close();
    ui->lblServiceCode->setText(tr("unknown"));
    setCurrentFirmware(0);
    enableInteractionWhenIdle();

    if (!updateCutOff)
        return;
    packetTimer->stop();
    emit updateFailed();
    // Shown from the event loop: the chooser may still be closing its list.
    QTimer::singleShot(0, this, [this, serviceCode] {
        showSupportBox(this, QMessageBox::Critical, tr("Update interrupted"),
                       tr("The update was stopped because another port was chosen while it "
                          "ran.<br>The tarnvale may not have the new firmware. Please choose "
                          "its port and run the update again.<br><br>If this problem persists "
                          "please contact support:<br>"),
                       QLatin1String(InterruptedSubject), serviceCode);
    });
}

QSerialPort *MainWindow::newSerialPort()
{
    auto *port = new QSerialPort(this);
    connect(port, &QSerialPort::readyRead, this, &MainWindow::readSerialPort);
    prepareSerialPort(port);
    return port;
}

bool MainWindow::openSelectedPort()
{
    if (serialPort->isOpen())
        return true;

    const QString chosen = ui->comboBoxSerialPort->currentText();
    if (chosen.isEmpty()) {
        showPlainWarning(
            this, tr("No port selected!"),
            tr("No tarnvales were automatically detected.\nPlease plug in an tarnvale. If your "
               "tarnvale is already\nplugged in, please select it in the list on the main "
               "window."));
        return false;
    }

    const QString portName = portNameFromChooserText(chosen, knownPortNames);
    serialPort->setPortName(PortDiscovery::portPath(portName));
    if (!serialPort->open(QIODevice::ReadWrite)) {
        // Plain text: a node's name is anybody's choice and may look like markup.
        showPlainWarning(this, tr("Couldn't open serial port!"),
                         tr("Sorry, couldn't open the port '%1':\n%2.")
                             .arg(portName, serialPort->errorString()));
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
