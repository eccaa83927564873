// A decode compared with a reference decoder's decode of the same file, where the two decoders
// are different implementations: the reference is located in the decode, and the samples of the
// stretch both hold are compared as a root mean square.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct Agreement {
    bool found = false;   // the reference lies whole in the decode
    long offset = 0;      // the frame of the decode where the reference's first frame lies
    double rms = 0;       // over the compared frames, in LSB
    int maxAbs = 0;
    size_t compared = 0;  // frames compared
};

// Locates the reference in the decode (the reference's frame f at the decode's frame
// f + offset, offset within -maxShift..maxShift of where the two first sound), and compares every
// frame of the reference but the first and last edgeFrames, where decoders start and end
// differently (an encoder's priming, the last frame's padding). Both interleaved 16-bit.
Agreement Agree(const std::vector<int16_t>& decode, const std::vector<int16_t>& reference, int channels,
                size_t edgeFrames, long maxShift = 8192);

// ffmpeg's decode of a file to 16-bit PCM at its own rate and channels, with the named decoder
// of ffmpeg's (its own for the codec when empty); empty on failure.
std::vector<int16_t> FfmpegSamples(const std::string& path, const std::string& decoder = {});

}  // namespace media
