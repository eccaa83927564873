// The stream reply's header block read byte by byte as the receiver reads it, up to its end or
// 4096 bytes, then the metadata interval looked up in it.
#include <cstring>

#include "input/StreamParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHeaderSize = 4096;
    char header[kHeaderSize + 1];
    size_t n = 0;
    while (n < kHeaderSize && n < size) {
        header[n] = static_cast<char>(data[n]);
        ++n;
        if (HeaderBlockEnded(header, n)) {
            break;
        }
    }
    header[n] = '\0';
    ParseMetaInterval(header, n);
    return 0;
}
