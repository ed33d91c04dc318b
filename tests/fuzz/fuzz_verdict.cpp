#include "device/imagerevision.h"
#include "device/serialtext.h"
#include "device/verdict.h"

#include <cstddef>
#include <cstdint>

// Any answer the device might send after an image: the verdict reader must end, without
// crashing, in a success or an error whose code text matches its code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QString received = textFromSerialBytes(bytes);
    const QString line = received.left(received.indexOf(QLatin1Char('\n')));
    const UpdateVerdict verdict = readUpdateVerdict(line);

    const bool error
        = line.startsWith(QLatin1String("ONOZ")) || line.startsWith(QLatin1String("WAT?"));
    if (verdict.isError != error || verdict.codeText.isEmpty() == error)
        __builtin_trap();
    if (error && verdict.codeText != updateErrorCodeText(verdict.code))
        __builtin_trap();
    if (error && verdict.code > 0
        && verdict.codeText.mid(2).toUInt(nullptr, 16) != static_cast<uint>(verdict.code))
        __builtin_trap();

    const quint16 revision = imageRevision(bytes);
    if (size < 2 ? revision != 0 : revision != (data[0] << 8 | data[1]))
        __builtin_trap();
    return 0;
}
