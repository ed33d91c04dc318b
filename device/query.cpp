/*
 * Asks the connected device for its facts and handles its serial input. getDeviceInfo opens the
 * port, sends the query and starts two timers. readSerialPort routes each arrival by the state
 * machine's configuration. During a query, parseGetInfoResponse gathers text in queryReply until
 * the reply is complete or too long. It then checks the reply, may ask the user about an unknown
 * bootloader, shows the service code and current firmware, and emits gotDeviceInfo or
 * updateFailed.
 */
#include "shell/mainwindow.h"

#include "device/queryreply.h"
#include "device/serialportcare.h"
#include "device/serialtext.h"
#include "device/servicecode.h"
#include "device/supportlink.h"
#include "shell/messageboxes.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QSerialPort>
#include <QSet>
#include <QTimer>

namespace {
// Writes the device facts to the debug log, one labelled field per line.
void traceDeviceFacts(const DeviceFacts &facts)
{
    QDebug trace = qDebug();
    trace << "  HW Rev: ";
    // A NUL character would end the whole message there: a missing letter is written as
    // an empty text, which keeps the trace's spacing.
    if (facts.hardwareLetter != 0)
        trace << char(facts.hardwareLetter);
    else
        trace << "";
    trace << Qt::endl
          << "Boot Rev: " << facts.bootloaderRevision << Qt::endl
          << "  FW Rev: " << facts.firmwareRevision << Qt::endl
          << "      WP: " << facts.writeProtected << Qt::endl
          << "  Serial: " << facts.serial;
}
} // namespace

void MainWindow::getDeviceInfo()
{
    // openSelectedPort has already shown its own warning when it fails.
    if (!openSelectedPort()) {
        emit updateFailed();
        return;
    }
    // Drops text left from an earlier reply, so the new one is collected from its start.
    queryReply.clear();
    discardPendingInput(serialPort);
    serialPort->write(DeviceQuery, DeviceQueryLength);
    drainSerialPort(serialPort);
    // The two timers bound different spans. serialTimeoutTimer is restarted after each incomplete
    // piece, so it limits the gap between pieces. answerDeadlineTimer is stopped only once the
    // reply ends, so it limits the whole answer.
    serialTimeoutTimer->start();
    answerDeadlineTimer->start();
}

void MainWindow::readSerialPort()
{
    const SerialReadScope reading(serialPort);
    // Stopped on every arrival; the parser restarts it when more input is still expected.
    serialTimeoutTimer->stop();

    const QSet<QAbstractState *> configuration = stateMachine.configuration();
    // While idle, arriving bytes are read and only logged.
    if (configuration.contains(idleState)) {
        qDebug() << "Got unexpected data:" << textFromSerialBytes(serialPort->readAll());
    } else if (configuration.contains(queryBeforeUpdateState)
               || configuration.contains(queryingState)) {
        parseGetInfoResponse();
    } else if (configuration.contains(updatingState)) {
        parseUpdateResponse();
    }
    // Refreshing or downloading: the bytes wait in the port until the next read.
}

void MainWindow::parseGetInfoResponse()
{
    // readAll takes every byte waiting. A reply may arrive split over several calls, and add()
    // reports whether it is now complete, still incomplete or too long.
    const QueryReplyProgress progress = queryReply.add(textFromSerialBytes(serialPort->readAll()));
    if (progress == QueryReplyProgress::Incomplete) {
        serialTimeoutTimer->start();
        return;
    }
    // The reply has ended, complete or too long, so the whole-answer deadline no longer applies,
    // also while a box below waits for the user.
    answerDeadlineTimer->stop();

    // A too-long reply is not split into entries; an empty list stands in for it.
    const QStringList entries = progress == QueryReplyProgress::Complete
        ? queryReplyEntries(queryReply.text())
        : QStringList();
    if (progress == QueryReplyProgress::TooLong || isInvalidQueryReply(entries)) {
        showRichTextBox(this, QMessageBox::Warning, tr("Invalid query"),
                        tr("The tarnvale didn't understand the request.<br>This probably means "
                           "you need a newer version of this program.<br>Please check ")
                            + websiteLink() + tr(" for updates."));
        emit updateFailed();
        return;
    }

    if (isUnknownBootloader(bootloaderRevision(entries))) {
        const QMessageBox::StandardButton answer = showRichTextBox(
            this, QMessageBox::Warning, tr("Old version"),
            tr("I don't recognize the bootloader this tarnvale is using.<br>You should check ")
                + websiteLink()
                + tr(" for<br>an updated version of this application.<br><br>Do you want to "
                     "try to update anyway?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // Anything but Yes, including the default No, stops the attempt.
        if (answer != QMessageBox::Yes) {
            emit updateFailed();
            return;
        }
    }

    const DeviceFacts facts = deviceFactsFromReply(entries);
    // The raw code is computed once and feeds both trace lines and the shown service code.
    const quint64 raw = rawServiceCode(facts);
    qDebug() << rawCodeTrace(raw);
    qDebug() << byteSumTrace(byteSum(raw));
    ui->lblServiceCode->setText(serviceCodeText(serviceCode(raw)));
    traceDeviceFacts(facts);

    // Cleared so that the next query's text starts empty.
    queryReply.clear();
    setCurrentFirmware(facts.firmwareRevision);
    emit gotDeviceInfo();
}
