/*
 * Reads the device's verdict line into an error flag, a numeric code and its display text.
 */
#include "verdict.h"

namespace {
const QString ErrorPrefix = QStringLiteral("ONOZ");
const QString NotUnderstoodPrefix = QStringLiteral("WAT?");
constexpr int CodeBase = 2;
constexpr int MinimumHexDigits = 4;
constexpr int HexBase = 16;
} // namespace

UpdateVerdict readUpdateVerdict(const QString &line)
{
    UpdateVerdict verdict;
    if (line.startsWith(ErrorPrefix)) {
        // The device writes its code with "!" for one and "1" for zero.
        QString digits = line.mid(ErrorPrefix.size());
        // '1' becomes '0' before '!' becomes '1'; in the other order every digit would end as 0:
        // "ONOZ!1!" reads "101", code 5, "0x0005".
        digits.replace(QLatin1Char('1'), QLatin1Char('0'))
            .replace(QLatin1Char('!'), QLatin1Char('1'));
        bool read = false;
        // Any other character or no digits fails the read, leaving code 0.
        const uint value = digits.toUInt(&read, CodeBase);
        verdict.isError = true;
        verdict.code = read ? static_cast<qint32>(value) : 0;
    } else if (line.startsWith(NotUnderstoodPrefix)) {
        verdict.isError = true;
    } else {
        return verdict;
    }
    verdict.codeText = updateErrorCodeText(verdict.code);
    return verdict;
}

UpdateVerdict unreadableUpdateVerdict()
{
    return readUpdateVerdict(NotUnderstoodPrefix);
}

QString updateErrorCodeText(qint32 code)
{
    // Covers both 0 and codes whose top bit made them negative.
    if (code <= 0)
        return QLatin1String(UnknownCodeText);
    return QStringLiteral("0x%1").arg(static_cast<uint>(code), MinimumHexDigits, HexBase,
                                      QLatin1Char('0'));
}
