// The RIFF header and chunk walk over arbitrary bytes; a header it accepts is then played from a
// file by the WAV reader, which must agree with it.
#include <cstdlib>

#include "FuzzDecoder.h"
#include "decoders/WaveDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WaveHeader header;
    if (!ParseWaveBytes(data, size, &header)) {
        return 0;
    }
    if (header.dataStart > size || header.dataSize > size - header.dataStart) {
        std::abort();  // the data chunk reaches past the bytes
    }
    static fuzz::FuzzMedium medium("fuzz.wav");
    bool opened = false;
    fuzz::Played played = fuzz::PlayBytes<WaveDecoder>(medium, data, size, &opened);
    // The reader agrees with the walk and hands out the data chunk exactly.
    if (!opened || (played.ended && played.bytes != header.dataSize)) {
        std::abort();
    }
    return 0;
}
