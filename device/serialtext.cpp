/*
 * Turns one read's bytes into Latin-1 text, cut at the first NUL.
 */
#include "serialtext.h"

QString textFromSerialBytes(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}
