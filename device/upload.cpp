#include "shell/mainwindow.h"

#include "device/imagerevision.h"
#include "device/serialportcare.h"
#include "device/serialtext.h"
#include "device/supportbox.h"
#include "device/verdict.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QSerialPort>
#include <QTimer>

namespace {
const char TimeoutSubject[] = "tarnvale%20updater%20timeout";
const char InternalErrorSubject[] = "tarnvale%20updater%20internal%20error";
const char DeviceErrorSubject[] = "tarnvale%20updater%20Error%20";
const char IncompleteSubject[] = "tarnvale%20updater%20incomplete%20update";
const char UnknownTitle[] = "UNKNOWN";
const char StartLine[] = "ZOMGFIRMWARES!\r";
constexpr int StartLineLength = sizeof(StartLine) - 1;
const char RebootRequest[] = "PLZ2BOOT\r";
constexpr int RebootRequestLength = sizeof(RebootRequest) - 1;
constexpr qint64 ChunkSize = 512;
constexpr int RevisionBytes = 2;

// A received code may lie outside the enumeration: it is compared with the keys, never cast.
QString entryFor(const QMap<MainWindow::ErrorCodes, QString> &table, qint32 code,
                 const QString &fallback)
{
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
        if (entry.key() == code)
            return entry.value();
    }
    return fallback;
}
} // namespace

void MainWindow::updateDevice()
{
    qDebug() << "void MainWindow::updateDevice()";
    if (!openSelectedPort()) {
        emit updateFailed();
        return;
    }
    if (!firmwareFile.isOpen()) {
        showSupportBox(
            this, QMessageBox::Critical, tr("Internal Error"),
            tr("An internal error occurred while trying to read the update file.<br>Please "
               "check that you have the latest version of this application.<br>You may also "
               "try power cycling the tarnvale and running the update again.<br><br>If this "
               "problem persists please contact support:<br>"),
            QLatin1String(InternalErrorSubject), ui->lblServiceCode->text());
        emit updateFailed();
        return;
    }

    responseBuffer.clear();
    discardPendingInput(serialPort);
    serialPort->write(StartLine, StartLineLength);
    drainSerialPort(serialPort);
    firmwareFile.seek(0);
    imageBytesUnsent = firmwareFile.size();
    ui->progressBar->setRange(0, static_cast<int>(imageBytesUnsent));
    ui->progressBar->show();
    ui->lblWhat->setText(tr("Updating"));
    ui->lblWhat->show();
    serialTimeoutTimer->start();
    packetTimer->start();
}

void MainWindow::sendNextPacket()
{
    if (!stateMachine.configuration().contains(updatingState))
        return;
    // QSerialPort queues what it is given until the event loop writes it out: while a chunk
    // still waits, another would only make the queue grow when the device reads slowly.
    if (serialPort->bytesToWrite() > 0) {
        qDebug() << "Waiting for bytesToWrite() to go down.";
        return;
    }
    if (firmwareFile.atEnd()) {
        qDebug() << "Update sent!";
        packetTimer->stop();
        // Sending the largest image takes most of the time-out: the device gets all of it
        // for its verdict, counted from its last byte.
        serialTimeoutTimer->start();
        answerDeadlineTimer->start();
        return;
    }
    const QByteArray chunk = firmwareFile.read(ChunkSize);
    // A port closed by a hard error is left to the port poll or the time-out; writing to it
    // would only warn on every tick.
    if (!serialPort->isOpen())
        return;
    const qint64 taken = serialPort->write(chunk);
    if (taken > 0)
        imageBytesUnsent -= taken;
    // Counted once the chunk is the port's: the bar reaches its end with the last chunk, even
    // when the verdict comes before the next tick.
    ui->progressBar->setValue(ui->progressBar->maximum() - static_cast<int>(imageBytesUnsent));
}

void MainWindow::parseUpdateResponse()
{
    const int searchedBefore = responseBuffer.size();
    responseBuffer += textFromSerialBytes(serialPort->readAll());
    const int lineFeed = responseBuffer.indexOf(QLatin1Char('\n'), searchedBefore);
    const bool overlong = lineFeed < 0 && responseBuffer.size() > VerdictLineLimit;
    if (lineFeed < 0 && !overlong) {
        serialTimeoutTimer->start();
        return;
    }
    answerDeadlineTimer->stop();
    // Not one image byte after the device's answer: the device reads them as commands.
    packetTimer->stop();
    // What the device did not get: left in the file (or in a file closed under the upload),
    // or still queued for the line. None of it may follow the answer.
    const bool imageUnsent = imageBytesUnsent > 0 || unwrittenBytes(serialPort) > 0;
    serialPort->clear(QSerialPort::Output);
    responseBuffer.truncate(overlong ? VerdictLineLimit : lineFeed);
    qDebug() << "Got response:" << responseBuffer;

    const UpdateVerdict verdict
        = overlong ? unreadableUpdateVerdict() : readUpdateVerdict(responseBuffer);
    if (verdict.isError) {
        const QString title = entryFor(errorTitles, verdict.code, QLatin1String(UnknownTitle));
        // Escaped: "<UNKNOWN>" would otherwise be read as a tag and show nothing.
        const QString defaultText
            = tr("Received unknown error %1 during update.<br>Please check that you have the "
                 "latest version of this application.<br>You may also try power cycling the "
                 "tarnvale and running the update again.<br>")
                  .arg(verdict.codeText.toHtmlEscaped());
        const QString subject = QLatin1String(DeviceErrorSubject) + verdict.codeText
            + QStringLiteral("%20(") + title + QLatin1Char(')');
        showSupportBox(this, QMessageBox::Critical, tr("Error %1: %2").arg(verdict.codeText, title),
                       entryFor(errorTexts, verdict.code, defaultText)
                           + tr("<br>If this problem persists please contact support:<br>"),
                       subject, ui->lblServiceCode->text());
    } else if (imageUnsent) {
        // A line before the end of the image is no success: a reset message, an empty line,
        // or a device that never took the start line and answered it as a query.
        showSupportBox(this, QMessageBox::Critical, tr("Update incomplete"),
                       tr("The tarnvale answered before it had received the whole update "
                          "file.<br>The update was stopped; the tarnvale may not have the new "
                          "firmware.<br>You may try power cycling the tarnvale and running the "
                          "update again.<br><br>If this problem persists please contact "
                          "support:<br>"),
                       QLatin1String(IncompleteSubject), ui->lblServiceCode->text());
    } else {
        firmwareFile.seek(0);
        const quint16 revision = imageRevision(firmwareFile.read(RevisionBytes));
        const QMessageBox::StandardButton answer = QMessageBox::information(
            this, tr("Success!"),
            tr("Awesome, your tarnvale has been updated to firmware r%1!\nWould you like "
               "tarnvale to boot into the firmware and exit the app now?")
                .arg(revision),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (answer == QMessageBox::Yes) {
            // The run ends without the window being closed. Saved (and a box about it
            // answered) while the device still waits: once asked, it restarts, may talk or
            // leave its port, and would meet a box that still holds the update open.
            saveSettings();
            // What the device said under the boxes is of no use now, and a full read buffer
            // would keep the request from going out.
            discardPendingInput(serialPort);
            serialPort->write(RebootRequest, RebootRequestLength);
            drainSerialPort(serialPort);
            // Takes effect once control is back in the event loop, after the query below.
            QCoreApplication::exit(0);
        }
    }

    doneWithFirmware();
    if (serialPort->isOpen())
        serialPort->close();
    emit deviceUpdated();
}

void MainWindow::serialTimedOut()
{
    qDebug() << "void MainWindow::serialTimedOut()";
    // Whichever of the two limits ended the wait, the other one is over too.
    serialTimeoutTimer->stop();
    answerDeadlineTimer->stop();
    if (serialPort->isOpen())
        serialPort->close();
    if (stateMachine.configuration().contains(workingState))
        emit updateFailed();

    showSupportBox(this, QMessageBox::Critical, tr("Timeout occurred"),
                   tr("A timeout occurred while updating your tarnvale.<br>Please check that you "
                      "have the latest version of this application.<br>You may also try power "
                      "cycling the tarnvale and running the update again.<br><br>If this problem "
                      "persists please contact support:<br>"),
                   QLatin1String(TimeoutSubject), ui->lblServiceCode->text());
}
