// The RIFF header walk and its format check over arbitrary bytes; the bytes are then played from a
// file by the WAV reader, which must open exactly what the check accepts.
#include <cstdlib>

#include "FuzzDecoder.h"
#include "decoders/WaveDecoder.h"
#include "decoders/WaveHeader.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WaveHeader header;
    bool playable = CheckWaveBytes(data, size, &header) == WaveVerdict::Playable;
    if (playable) {
        if (header.dataStart > size || header.dataSize > size - header.dataStart) {
            std::abort();  // the data chunk reaches past the bytes
        }
        if (header.blockAlign > header.channels * header.bitsPerSample / 8 || header.sampleRate == 0) {
            std::abort();  // padded frames, or a format the output would play at another speed
        }
    }
    static fuzz::FuzzMedium medium("fuzz.wav");
    bool opened = false;
    fuzz::Played played = fuzz::PlayBytes<WaveDecoder>(medium, data, size, &opened);
    // The reader agrees with the check and hands out the data chunk exactly.
    if (opened != playable || (played.ended && played.bytes != header.dataSize)) {
        std::abort();
    }
    return 0;
}
