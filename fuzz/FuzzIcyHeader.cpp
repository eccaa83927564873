// The stream reply's header block read byte by byte as the receiver reads it, up to its end or
// 4096 bytes, then what it looks up in it (status, metadata interval, bit rate), and the rate of
// the first audio bytes behind it.
#include <cstring>

#include "FuzzHeaderBlock.h"
#include "common/StatusLine.h"
#include "input/StreamParsers.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::HeaderBlock block;
    fuzz::ReadHeaderBlock(data, size, &block);
    const char* header = block.text;
    size_t n = block.length;
    int status = 0;
    ParseStatusLine(header, &status);
    ParseMetaInterval(header, n);
    IcyBitrateKbps(header);
    constexpr size_t kRateProbe = 4096;
    size_t audio = size - n < kRateProbe ? size - n : kRateProbe;
    MpegBytesPerSecond(data + n, audio);
    return 0;
}
