// Records what the sound buffers play into the WAV file that the VEXACAST_RECORD setting names.
// The file is valid after every append. A buffer of another format starts the file afresh.
//
// The module shows no one a failed recording: the first write that fails ends the recording of
// that file and is kept for the host to ask about (the host kit's VcRecordError).
#pragma once

#include <cstdint>
#include <string>

#include "platform/SoundBuffer.h"

namespace vexacast::platform::posix {

// One WAV file: opened once, at the first append, and kept open; a buffer of another format
// starts it afresh in place. Every write is checked to its last byte. Not locked: one thread at
// a time.
class WavRecorder {
public:
    explicit WavRecorder(std::string path);
    ~WavRecorder();
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    const std::string& path() const { return path_; }
    // 0, or the system's error number of the first step that failed (opening, writing, cutting
    // the file back); that failure ends the recording, and every later append returns it again.
    int Append(const PcmFormat& format, const uint8_t* bytes, uint32_t count);
    // Closes the file; 0 or the error number of a close that failed. Appends after it fail.
    int Close();

private:
    int Open();
    int StartAfresh(const PcmFormat& format);
    int WriteAt(uint64_t offset, const uint8_t* bytes, uint32_t count);
    int WriteHeader();

    std::string path_;
    int fd_ = -1;
    bool opened_ = false;
    bool regularFile_ = false;  // only a regular file can be cut back (not /dev/null, say)
    bool started_ = false;      // a header for format_ is written
    PcmFormat format_{};
    uint32_t dataBytes_ = 0;
    int error_ = 0;
};

// Appends bytes of the given format to the recording at path, the value that VEXACAST_RECORD
// had when the buffer was made (the buffer reads the setting once); nothing for an empty path.
// A new path ends the recording of the previous one. Any thread.
void RecordPlayed(const std::string& path, const PcmFormat& format, const uint8_t* bytes, uint32_t count);
// 0 while every write of the recording has succeeded; else the system's error number of the
// first that failed (opening, writing or closing the file), from then on. Any thread.
int RecordError();

}  // namespace vexacast::platform::posix
