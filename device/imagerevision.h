#pragma once

#include <QByteArray>
#include <QtGlobal>

// The firmware revision an image carries in its first two bytes, big-endian; 0 when the
// image holds fewer than two bytes.
quint16 imageRevision(const QByteArray &firstBytes);
