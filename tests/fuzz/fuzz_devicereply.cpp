#include "device/queryreply.h"
#include "device/serialtext.h"
#include "device/servicecode.h"

#include <cstddef>
#include <cstdint>

// Whatever a device sends, read by read, as the query does: the reader keeps no more than its
// limit, a complete reply has 19 entries, and a valid reply gives a service code of at most
// 19 characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte splits the input into reads of that size, as the serial line might.
    const int readSize = size > 0 ? data[0] % 64 + 1 : 1;
    QueryReply reply;
    for (size_t at = size > 0 ? 1 : 0; at < size; at += static_cast<size_t>(readSize)) {
        const int length = static_cast<int>(qMin<size_t>(static_cast<size_t>(readSize), size - at));
        const QueryReplyProgress progress = reply.add(textFromSerialBytes(
            QByteArray::fromRawData(reinterpret_cast<const char *>(data + at), length)));
        if (reply.text().size() > QueryReplyLimit)
            __builtin_trap();
        if (progress == QueryReplyProgress::TooLong)
            return 0;
        if (progress == QueryReplyProgress::Incomplete)
            continue;
        const QStringList entries = queryReplyEntries(reply.text());
        if (entries.size() != QueryReplyLineFeeds)
            __builtin_trap();
        if (isInvalidQueryReply(entries))
            return 0;
        isUnknownBootloader(bootloaderRevision(entries));
        const DeviceFacts facts = deviceFactsFromReply(entries);
        const quint64 raw = rawServiceCode(facts);
        rawCodeTrace(raw);
        byteSumTrace(byteSum(raw));
        const quint64 code = serviceCode(raw);
        if (byteSum(code ^ ServiceCodeScrambleMask) != 0 || serviceCodeText(code).size() > 19)
            __builtin_trap();
        return 0;
    }
    return 0;
}
