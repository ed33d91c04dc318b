/*
 * Keeps Qt serial port objects in order: closed on hard errors, drained, cleared of stale input,
 * and deleted only when no read handler still uses them. Two dynamic properties on each port hold
 * the shared state: a flag set when a hard error closed it, read by portWasInUse(), and the count
 * of readyRead() handlers kept by SerialReadScope and awaited by deleteWhenUnused().
 */
#include "serialportcare.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QTimer>
#include <QVariant>

#include <cerrno>

#include <sys/ioctl.h>

namespace {
const char ClosedOnHardErrorProperty[] = "tarnvaleClosedOnHardError";
const char ReadsInProgressProperty[] = "tarnvaleReadsInProgress";
constexpr int RetireRetryMs = 50;

int readsInProgress(const QSerialPort *port)
{
    return port->property(ReadsInProgressProperty).toInt();
}

void deleteWhenUnused(QSerialPort *port)
{
    if (readsInProgress(port) == 0) {
        delete port;
        return;
    }
    // With the port as the timer's context, a pending retry goes away with it; while a handler
    // runs, it checks again every 50 ms.
    QTimer::singleShot(RetireRetryMs, port, [port] { deleteWhenUnused(port); });
}
} // namespace

bool isHardPortError(QSerialPort::SerialPortError error, const QString &errorString)
{
    switch (error) {
    case QSerialPort::ReadError:
        return true;
    // Only the exact EAGAIN message is soft; any other resource error counts as hard.
    case QSerialPort::ResourceError:
        // While the device holds XOFF, writing fails with EAGAIN: the device is still there.
        return errorString != qt_error_string(EAGAIN);
    default:
        return false;
    }
}

void prepareSerialPort(QSerialPort *port)
{
    port->setReadBufferSize(SerialReadBufferSize);
    closeOnHardErrors(port);
}

void closeOnHardErrors(QSerialPort *port)
{
    QObject::connect(port, &QSerialPort::errorOccurred, port,
                     [port](QSerialPort::SerialPortError error) {
                         if (error == QSerialPort::NoError) {
                             // open() clears the error: a fresh start for this object.
                             port->setProperty(ClosedOnHardErrorProperty, false);
                             return;
                         }
                         // A closed port is left alone, so only the first hard error closes it.
                         if (!port->isOpen() || !isHardPortError(error, port->errorString()))
                             return;
                         // Set before close() so portWasInUse() stays true afterwards.
                         port->setProperty(ClosedOnHardErrorProperty, true);
                         port->close();
                     });
}

bool portWasInUse(const QSerialPort *port)
{
    return port->isOpen() || port->property(ClosedOnHardErrorProperty).toBool();
}

void drainSerialPort(QSerialPort *port)
{
    const QDeadlineTimer deadline(DrainLimitMs);
    while (port->isOpen() && port->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!port->waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
}

qint64 unwrittenBytes(QSerialPort *port)
{
    int queued = 0;
    // A closed port or a failed query adds nothing from the system queue.
    if (port->isOpen() && ::ioctl(port->handle(), TIOCOUTQ, &queued) != 0)
        queued = 0;
    return port->bytesToWrite() + queued;
}

void discardPendingInput(QSerialPort *port)
{
    port->clear(QSerialPort::Input);
    // clear() leaves the line unread after the buffer was full; a read, even of nothing,
    // starts reading again.
    port->readAll();
}

void retireSerialPort(QSerialPort *port)
{
    port->close();
    // Cuts all connections from the port's signals, its error handler included.
    port->disconnect();
    deleteWhenUnused(port);
}

SerialReadScope::SerialReadScope(QSerialPort *port)
    : port(port)
{
    port->setProperty(ReadsInProgressProperty, readsInProgress(port) + 1);
}

SerialReadScope::~SerialReadScope()
{
    port->setProperty(ReadsInProgressProperty, readsInProgress(port) - 1);
}
