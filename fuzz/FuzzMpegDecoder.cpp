// The MPEG audio adapter on an arbitrary file: probe, Xing header, decode, seek and the length.
// The dither state it carries from one medium to the next changes sample values only, never the
// path taken, so every input replays alone as it ran here.
#include "FuzzDecoder.h"
#include "decoders/MpegDecoder.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::FuzzMedium medium("fuzz.mp3");
    bool opened = false;
    fuzz::PlayBytes<MpegDecoder>(medium, data, size, &opened);
    return 0;
}
