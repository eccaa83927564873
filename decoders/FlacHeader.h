// The STREAMINFO that begins a FLAC medium, read from its first bytes: native FLAC ("fLaC" and
// the block) or Ogg FLAC (the first packet of its first page). Pure: the command-line host tells
// with it why the decoder refuses a file, and fuzzers reach it. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexacast {

struct FlacStreamInfo {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint64_t totalSamples = 0;  // 0: not told
};

// How many of a medium's first bytes ParseFlacStreamInfo may need: an Ogg page header with a
// full segment table before the packet.
constexpr size_t kFlacHeadBytes = 27 + 255 + 9 + 4 + 4 + 34;

// False when the bytes do not begin with a STREAMINFO of either form.
bool ParseFlacStreamInfo(const uint8_t* bytes, size_t size, FlacStreamInfo* out);

}  // namespace vexacast
