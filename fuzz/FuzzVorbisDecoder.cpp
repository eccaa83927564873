// The Ogg Vorbis adapter on an arbitrary file: open, decode, seek, position.
#include "FuzzDecoder.h"
#include "decoders/VorbisDecoder.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::FuzzMedium medium("fuzz.ogg");
    bool opened = false;
    fuzz::PlayBytes<VorbisDecoder>(medium, data, size, &opened);
    return 0;
}
