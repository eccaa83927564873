// What one sound buffer plays, recorded into the process's WAV file: the one VEXACAST_RECORD
// named when the buffer was made. The file holds exactly what was heard: sound handed to the
// device and then dropped unheard is taken back. A buffer of another format starts the file
// afresh; a new path ends the recording of the previous one.
//
// The module shows no one a failed recording: the first write that fails ends the recording of
// that file and is kept for the host to ask about (the host kit's VcRecordError).
#pragma once

#include <cstdint>
#include <string>

#include "platform/SoundBuffer.h"

namespace vexacast::platform::posix {

class SoundRecording {
public:
    // An empty path records nothing.
    SoundRecording(std::string path, const PcmFormat& format) : path_(std::move(path)), format_(format) {}

    // Any thread; the process's file is locked inside.
    void Played(const uint8_t* bytes, uint32_t count);
    void TakeBack(uint32_t count);

    // 0 while every write of the process's recording has succeeded; else the system's error
    // number of the first that failed (opening, writing or closing the file). Any thread.
    static int Error();

private:
    std::string path_;  // never changes
    PcmFormat format_;
};

}  // namespace vexacast::platform::posix
