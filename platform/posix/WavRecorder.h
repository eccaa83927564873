// A WAV file written as sound comes, valid after every append and every take-back.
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
    // Drops the last count bytes of sound (at most what there is); 0 or the error, as Append.
    int TakeBack(uint32_t count);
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

}  // namespace vexacast::platform::posix
