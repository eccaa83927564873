// The playlist reply as the receiver reads it (at most 4096 bytes, zero-terminated), the entry it
// chooses, and the split of that entry into host and port for the stream request.
#include <cstdlib>
#include <cstring>

#include "FuzzText.h"
#include "input/StreamParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text = fuzz::Terminated(data, size, 4096);
    char* value = ChoosePlaylistEntry(text.data());
    if (value == nullptr) {
        return 0;
    }
    if (value < text.data() || value >= text.data() + text.size()) {
        std::abort();  // the entry must point into the reply
    }
    // The receiver refuses a stream URL that does not fit its 256 bytes.
    if (std::strlen(value) >= 256) {
        return 0;
    }
    UrlParts parts;
    SplitUrlParts(value, &parts);
    if (std::memchr(parts.host, '\0', sizeof parts.host) == nullptr ||
        std::memchr(parts.path, '\0', sizeof parts.path) == nullptr) {
        std::abort();
    }
    return 0;
}
