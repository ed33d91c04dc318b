#pragma once

#include <QString>
#include <QtGlobal>

// The text of a code that could not be read, or of an answer without a code.
constexpr char UnknownCodeText[] = "<UNKNOWN>";

// A verdict line is under 40 characters. A device that talks on without a line feed is cut
// off here, as the query reply is, instead of filling memory while each arrival restarts the
// time-out; its answer then reads as unreadableUpdateVerdict().
constexpr int VerdictLineLimit = 4096;

// What the device answered to an update, read from its verdict line (the text before the
// first line feed).
struct UpdateVerdict
{
    bool isError = false;
    // The received code as the error tables look it up; 0 when there was none or it was
    // unreadable. A code of 32 bits with the top bit set reads as a negative number.
    qint32 code = 0;
    // "0x0001" for a code above 0, else UnknownCodeText; empty for a success.
    QString codeText;
};

// "ONOZ" followed by binary digits written as "!" for 1 and "1" (or "0") for 0 is an error
// with that code; "WAT?" is an error without one; any other line is a success. The tests are
// case-sensitive and look at the start of the line only.
UpdateVerdict readUpdateVerdict(const QString &line);
// An error without a code, as "WAT?" reads: for an answer that never ends its line.
UpdateVerdict unreadableUpdateVerdict();

// "0x" and at least four lower-case hexadecimal digits for a code above 0, else
// UnknownCodeText.
QString updateErrorCodeText(qint32 code);
