#pragma once

#include "device/queryreply.h"
#include "device/verdict.h"

#include <QSerialPort>
#include <QString>

#include <algorithm>

// What QSerialPort on Qt 5 needs so that the port behaves as the updater expects.

// The most of the device's input that a port object holds until it is read: as much as the
// longest answer a reader keeps. Without a bound Qt reads on for as long as the device talks
// while a box opened by a reader is open (readyRead() waits for the reader to return), and
// memory grows without end. At the bound Qt stops reading the line, the device is held back,
// and reading goes on at the next read.
constexpr qint64 SerialReadBufferSize = std::max(VerdictLineLimit, QueryReplyLimit);

// Sets up a new port object: the read bound above and closeOnHardErrors().
void prepareSerialPort(QSerialPort *port);

// Closes the port on its first hard error. After a hang-up Qt reports read errors tens of
// thousands of times a second while the port stays open; closed, the program stays idle
// and the port poll or the time-out ends the work. An XON/XOFF pause is not a hard error.
void closeOnHardErrors(QSerialPort *port);
bool isHardPortError(QSerialPort::SerialPortError error, const QString &errorString);
// Whether the port is open, or was closed by a hard error since it was last opened: in both
// cases the object was in use when its device went away.
bool portWasInUse(const QSerialPort *port);

// Blocks until the operating system has taken every byte written so far (QSerialPort's own
// flush() does not block), at most DrainLimitMs, so a device that stops reading cannot hang
// the window. Qt reads while it waits: with the read buffer full it gives up at once and
// writes nothing, so callers discard pending input first.
constexpr int DrainLimitMs = 2000;
void drainSerialPort(QSerialPort *port);

// The bytes written to the port that have not gone out on the line yet: those in the port's
// own buffer (all that bytesToWrite() counts) and those in the operating system's queue.
qint64 unwrittenBytes(QSerialPort *port);

// Drops what the device sent before a new request: bytes that arrived while a box was open
// wait in the port unannounced (Qt signals readyRead() again only after the handler that
// opened the box returns) and would be read in front of the new answer. It also lets Qt read
// the line again where a full read buffer stopped it.
void discardPendingInput(QSerialPort *port);

// Closes and disconnects a port object that is being replaced, and destroys it once none of
// its readyRead() notifications is still being handled further up the stack (a box opened
// while handling its data runs the port poll in a nested event loop).
void retireSerialPort(QSerialPort *port);

// Marks, for retireSerialPort(), that a readyRead() of this port is being handled.
class SerialReadScope
{
public:
    explicit SerialReadScope(QSerialPort *port);
    ~SerialReadScope();
    SerialReadScope(const SerialReadScope &) = delete;
    SerialReadScope &operator=(const SerialReadScope &) = delete;

private:
    QSerialPort *port;
};
