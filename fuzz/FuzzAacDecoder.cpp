// The AAC adapter on an arbitrary file: the search for ADTS frames, decoding, seeking, the length.
#include "FuzzDecoder.h"
#include "decoders/AacDecoder.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::FuzzMedium medium("fuzz.aac");
    bool opened = false;
    fuzz::PlayBytes<AacDecoder>(medium, data, size, &opened);
    return 0;
}
