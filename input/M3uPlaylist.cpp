#include "input/M3uPlaylist.h"

#include <cstring>

#include "common/MediaName.h"
#include "input/StreamParsers.h"

namespace vexacast {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kHlsTag[] = "#EXT-X-";

}  // namespace

M3uReading ReadM3uPlaylist(char* text, char** values, int16_t max)
{
    M3uReading reading;
    if (text == nullptr) {
        return reading;
    }
    char* line = text;
    if (std::strncmp(line, kByteOrderMark, 3) == 0) {
        line += 3;
    }
    while (line != nullptr && *line != '\0') {
        char* end = std::strchr(line, '\n');
        if (end != nullptr) {
            *end = '\0';
        }
        char* entry = TrimBlanks(line);
        if (std::strncmp(entry, kHlsTag, sizeof(kHlsTag) - 1) == 0) {
            reading.hls = true;
        } else if (entry[0] != '#' && IsNetworkAddress(entry) && reading.count < max) {
            values[reading.count++] = entry;
        }
        line = end != nullptr ? end + 1 : nullptr;
    }
    if (reading.hls) {
        reading.count = 0;
    }
    return reading;
}

}  // namespace vexacast
