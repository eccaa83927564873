// The stream reply's header block read byte by byte as the receiver reads it, up to its end or
// 4096 bytes, then what it looks up in it (status, metadata interval, bit rate), and the rate of
// the first audio bytes behind it.
#include <cstring>

#include "common/StatusLine.h"
#include "input/StreamParsers.h"

using namespace vexacast;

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
    int status = 0;
    ParseStatusLine(header, &status);
    ParseMetaInterval(header, n);
    IcyBitrateKbps(header);
    constexpr size_t kRateProbe = 4096;
    size_t audio = size - n < kRateProbe ? size - n : kRateProbe;
    MpegBytesPerSecond(data + n, audio);
    return 0;
}
