// The file a station plays in a loop: MPEG audio, ADTS AAC or Ogg (a chained file too, each link
// timed by its own rate). Its bytes, the range of whole frames or pages that repeats and the
// byte rate that paces it in real time (the file's average).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace station {

struct AudioLoop {
    std::vector<uint8_t> bytes;
    size_t begin = 0;  // first frame
    size_t end = 0;    // end of the last whole frame
    double bytesPerSecond = 16000;

    // False when the file cannot be read or holds none of these.
    bool Load(const std::string& path);
};

}  // namespace station
