#include "catalogue/releaselist.h"

#include <cstddef>
#include <cstdint>

// Any body the repository might send: the reader must end, without crashing, in a result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                    static_cast<int>(size));
    const quint16 installed = size > 0 ? data[0] : 0;
    const ReleaseList list = readReleaseList(body, installed);
    for (const FirmwareInfo &release : list.releases) {
        if (release.installed && release.revision != installed)
            __builtin_trap();
    }
    return 0;
}
