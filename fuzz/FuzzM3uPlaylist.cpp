// An M3U playlist as the receiver reads it (at most 4096 bytes, zero-terminated): every entry it
// gives must point into the text and be a network address without blanks at either end.
#include <cstdlib>
#include <cstring>

#include "FuzzText.h"
#include "input/M3uPlaylist.h"
#include "common/MediaName.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text = fuzz::Terminated(data, size, 4096);
    char* values[40] = {};
    M3uReading reading = ReadM3uPlaylist(text.data(), values, 40);
    if (reading.count < 0 || reading.count > 40 || (reading.hls && reading.count != 0)) {
        std::abort();
    }
    for (int16_t i = 0; i < reading.count; ++i) {
        const char* value = values[i];
        if (value < text.data() || value >= text.data() + text.size() || !IsNetworkAddress(value)) {
            std::abort();
        }
        size_t length = std::strlen(value);
        char last = value[length - 1];
        if (last == ' ' || last == '\t' || last == '\r' || std::strchr(value, '\n') != nullptr) {
            std::abort();
        }
    }
    return 0;
}
