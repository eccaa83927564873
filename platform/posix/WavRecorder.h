// Records what the sound buffers play into the WAV file that the VEXACAST_RECORD setting names.
// The file is valid after every append. A buffer of another format starts the file afresh.
//
// The module shows no one a failed recording: the first write that fails ends the recording of
// that file and is kept for the host to ask about (the host kit's VcRecordError).
#pragma once

#include <cstdint>

#include "platform/SoundBuffer.h"

namespace platform::posix {

// Appends bytes of the given format; nothing when no recording is asked for. Any thread.
void RecordPlayed(const PcmFormat& format, const uint8_t* bytes, uint32_t count);
// 0 while every write of the recording has succeeded; else the system's error number of the
// first that failed (opening, writing, flushing or closing the file), from then on. Any thread.
int RecordError();

}  // namespace platform::posix
