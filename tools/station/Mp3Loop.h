// The MP3 file a station plays in a loop: its bytes, the range of whole frames that repeats and
// the byte rate that paces it in real time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace station {

struct Mp3Loop {
    std::vector<uint8_t> bytes;
    size_t begin = 0;  // first frame
    size_t end = 0;    // end of the last whole frame
    double bytesPerSecond = 16000;

    // False when the file cannot be read or holds no MPEG audio frames.
    bool Load(const std::string& path);
};

}  // namespace station
