// Which decoder plays a medium. The numbers are those that travel in CMD_OPEN.
#pragma once

#include <cstdint>

namespace vexacast {

enum class MediaKind : int16_t {
    None = 0,  // what a refused URL names: nothing to play
    Mpeg = 1,
    Vorbis = 2,
    Wave = 3,
};

}  // namespace vexacast
