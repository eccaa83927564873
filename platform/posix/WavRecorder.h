// Records what the sound buffers play into the WAV file that the VEXACAST_RECORD setting names.
// The file is valid after every append. A buffer of another format starts the file afresh.
#pragma once

#include <cstdint>

#include "platform/SoundBuffer.h"

namespace platform::posix {

// Appends bytes of the given format; nothing when no recording is asked for. Any thread.
void RecordPlayed(const PcmFormat& format, const uint8_t* bytes, uint32_t count);

}  // namespace platform::posix
