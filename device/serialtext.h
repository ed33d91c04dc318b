#pragma once

#include <QByteArray>
#include <QString>

// Text of one read from the device: the bytes up to the first NUL, one Latin-1 character per
// byte. Whatever follows a NUL in the same read is lost, as the device's own firmware expects.
QString textFromSerialBytes(const QByteArray &bytes);
