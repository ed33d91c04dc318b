/*
 * Packs device facts into a 64-bit code, adds a byte checksum, scrambles it and formats it in
 * dashed hex groups; rawServiceCode leaves bits 0-7 zero for serviceCode to fill.
 */
#include "servicecode.h"

#include "queryreply.h"

namespace {
constexpr int SerialDigits = 30;
constexpr int SerialHeadDigits = 4;
constexpr quint32 BootloaderFlagAbove = 1491;
constexpr quint8 FirstHardwareLetter = 'A';
constexpr int MinimumDigits = 12;
constexpr int GroupSeparators[] = { 4, 9, 14 };

quint8 serialChecksum(const QString &serial)
{
    quint8 sum = 0;
    for (int k = 0; k < SerialDigits; k += 2)
        sum += quint8(serial.mid(k, 2).toUInt(nullptr, 16));
    // Negated so the 15 hex digit pairs plus this byte sum to 0 modulo 256; a pair that is not hex
    // counts 0.
    return quint8(-sum);
}
} // namespace

quint64 rawServiceCode(const DeviceFacts &facts)
{
    const quint64 head = quint16(facts.serial.left(SerialHeadDigits).toUInt(nullptr, 16));
    const quint64 bootloaderFlag = facts.bootloaderRevision > BootloaderFlagAbove ? 1 : 0;
    // Only the low 7 bits of the hardware field fit above bit 57.
    const quint32 hardwareField = quint32(facts.hardwareLetter - FirstHardwareLetter) << 25;

    quint64 raw = quint64(serialChecksum(facts.serial)) << 8;
    raw |= head << 16;
    raw |= bootloaderFlag << 32;
    raw |= quint64(facts.firmwareRevision) << 38;
    raw |= quint64(hardwareField) << 32;
    if (facts.writeProtected)
        raw |= quint64(1) << 63;
    return raw;
}

quint8 byteSum(quint64 value)
{
    quint8 sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += quint8(value >> (8 * i));
    return sum;
}

quint64 serviceCode(quint64 rawCode)
{
    // The raw low byte is 0, so the addition only fills it: a byte sum of 0x37 gives 0xC9, and
    // every byte then sums to 0x100, 0 modulo 256.
    const quint8 checksum = quint8(-byteSum(rawCode));
    return (rawCode + checksum) ^ ServiceCodeScrambleMask;
}

QString serviceCodeText(quint64 code)
{
    QString text
        = QString::number(code, 16).toUpper().leftJustified(MinimumDigits, QLatin1Char(' '));
    // Each position counts the dashes already inserted, so sixteen digits become four groups of
    // four.
    for (int position : GroupSeparators)
        text.insert(position, QLatin1Char('-'));
    return text;
}

QString rawCodeTrace(quint64 rawCode)
{
    return QString::number(rawCode, 16);
}

QString byteSumTrace(quint8 sum)
{
    return QStringLiteral("%1").arg(sum, 2, 16, QLatin1Char('0'));
}
