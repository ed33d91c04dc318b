/*
 * Reads the big-endian revision number from an image's first two bytes.
 */
#include "imagerevision.h"

#include <QtEndian>

quint16 imageRevision(const QByteArray &firstBytes)
{
    if (firstBytes.size() < 2)
        return 0;
    return qFromBigEndian<quint16>(firstBytes.constData());
}
