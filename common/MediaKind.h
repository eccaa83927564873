// Which decoder plays a medium. The numbers are those that travel in CMD_OPEN.
#pragma once

#include <cstdint>

namespace vexacast {

enum class MediaKind : int16_t {
    None = 0,  // what a refused URL names: nothing to play
    Mpeg = 1,
    Vorbis = 2,  // a local Ogg Vorbis file
    Wave = 3,
    Aac = 4,
    Opus = 5,
    VorbisStream = 6,  // an Ogg Vorbis network stream
    // A network name: what the stream's reply and first bytes carry picks the decoder (one of
    // Mpeg, Aac, Opus, VorbisStream, Flac), or none.
    Stream = 7,
    Mp4 = 8,  // a local MP4 audio file (.m4a, .mp4, .m4b)
    Flac = 9,  // native or Ogg FLAC, a local file or a network stream
};

// One more than the highest kind's number.
constexpr int kMediaKindCount = 10;

}  // namespace vexacast
