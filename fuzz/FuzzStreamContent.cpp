// What a stream carries: its reply header read as the receiver reads it (up to its end or 4096
// bytes), the media type taken from it, and the first bytes behind it judged with that type and
// without it; every ADTS header found on the way is read.
#include <cstring>
#include <string>

#include "decoders/AdtsHeader.h"
#include "input/StreamContent.h"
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
    std::string type = ContentTypeOf(header);
    const uint8_t* bytes = data + n;
    size_t left = size - n;
    DecideStreamKind(type, bytes, left);
    DecideStreamKind("", bytes, left);
    OggCodecName(bytes, left);
    for (long at = FindAdtsFrames(bytes, left); at >= 0 && static_cast<size_t>(at) < left;) {
        AdtsHeader adts;
        if (!ReadAdtsHeader(bytes + at, left - static_cast<size_t>(at), &adts)) {
            break;
        }
        at += adts.frameLength;
    }
    return 0;
}
