// What a stream carries: its reply header read as the receiver reads it (up to its end or 4096
// bytes), the media type taken from it, and the first bytes behind it judged with that type and
// without it; every ADTS header found on the way is read.
#include <string>

#include "FuzzHeaderBlock.h"
#include "input/AdtsHeader.h"
#include "input/StreamContent.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::HeaderBlock block;
    fuzz::ReadHeaderBlock(data, size, &block);
    const char* header = block.text;
    size_t n = block.length;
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
