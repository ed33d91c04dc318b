#pragma once

#include <QString>
#include <QtGlobal>

struct DeviceFacts;

// Support decodes service codes with this same constant: it must never change.
constexpr quint64 ServiceCodeScrambleMask = 0x9E3779B97F4A7C15ULL;

// The device facts packed into 64 bits, with the checksum byte (bits 0-7) still 0.
quint64 rawServiceCode(const DeviceFacts &facts);
// Sum of the eight bytes, modulo 256.
quint8 byteSum(quint64 value);
// The raw code with its checksum byte, scrambled: what the user reads to support.
quint64 serviceCode(quint64 rawCode);
// Upper-case hexadecimal in groups of four: "9837-60F8-7E69-A7B4".
QString serviceCodeText(quint64 code);

// The texts of the two debug traces written while the code is built.
QString rawCodeTrace(quint64 rawCode);
QString byteSumTrace(quint8 sum);
