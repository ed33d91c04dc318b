/*
 * Gathers the device's query reply over several arrivals, then reads it by position. QueryReply
 * counts line feeds across add() calls, so clear() must come before each new reply; the complete
 * text splits into 19 entries: hardware letter, bootloader, firmware, 15 serial parts and the
 * write-protection answer.
 */
#include "queryreply.h"

namespace {
const char NotUnderstood[] = "WAT?";
const char WriteProtectedAnswer[] = "YUS";
constexpr int HardwareEntry = 0;
constexpr int BootloaderEntry = 1;
constexpr int FirmwareEntry = 2;
constexpr int FirstSerialEntry = 3;
constexpr int SerialEntries = 15;
} // namespace

QueryReplyProgress QueryReply::add(const QString &arrival)
{
    // qMax keeps room at 0 once full, so further arrivals add nothing and any nonempty one reports
    // TooLong.
    const int room = qMax(0, QueryReplyLimit - collected.size());
    const int taken = qMin(arrival.size(), room);
    for (int i = 0; i < taken; ++i) {
        if (arrival.at(i) == QLatin1Char('\n') && ++lineFeeds == QueryReplyLineFeeds) {
            collected += arrival.leftRef(i + 1);
            return QueryReplyProgress::Complete;
        }
    }
    collected += arrival.leftRef(taken);
    return arrival.size() > room ? QueryReplyProgress::TooLong : QueryReplyProgress::Incomplete;
}

void QueryReply::clear()
{
    collected.clear();
    lineFeeds = 0;
}

QStringList queryReplyEntries(const QString &completeReply)
{
    // Dropping the 19th line feed first keeps an empty 20th entry out.
    return completeReply.left(completeReply.size() - 1).split(QLatin1Char('\n'));
}

bool isInvalidQueryReply(const QStringList &entries)
{
    return entries.value(HardwareEntry).size() > 1
        || entries.contains(QLatin1String(NotUnderstood));
}

quint32 bootloaderRevision(const QStringList &entries)
{
    return entries.value(BootloaderEntry).toUInt();
}

bool isUnknownBootloader(quint32 revision)
{
    return revision > NewestKnownBootloader;
}

DeviceFacts deviceFactsFromReply(const QStringList &entries)
{
    DeviceFacts facts;
    const QString hardware = entries.value(HardwareEntry);
    facts.hardwareLetter = hardware.isEmpty() ? 0 : quint8(hardware.at(0).unicode());
    facts.bootloaderRevision = bootloaderRevision(entries);
    facts.firmwareRevision = quint16(entries.value(FirmwareEntry).toUInt());
    facts.serial = entries.mid(FirstSerialEntry, SerialEntries).join(QString());
    // The last entry, whatever its index; on an empty list value(-1) is empty, giving false.
    facts.writeProtected = entries.value(entries.size() - 1) == QLatin1String(WriteProtectedAnswer);
    return facts;
}
