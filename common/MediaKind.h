// Which decoder plays a medium. The numbers are those that travel in CMD_OPEN.
#pragma once

#include <cstdint>

namespace vexacast {

enum class MediaKind : int16_t {
    None = 0,  // what a refused URL names: nothing to play
    Mpeg = 1,
    Vorbis = 2,
    Wave = 3,
    // Beyond the host's three: local .aac and .opus files travel with these, and a network
    // stream is given the kind of what it carries (an Ogg Vorbis stream is Vorbis) when its
    // first bytes arrive.
    Aac = 4,
    Opus = 5,
    VorbisStream = 6,  // never travels in CMD_OPEN: local Ogg Vorbis files keep their own rules
};

}  // namespace vexacast
