// The playlist reply as the receiver reads it (at most 4096 bytes, zero-terminated) and the entry
// it chooses.
#include <cstdlib>

#include "FuzzText.h"
#include "input/StreamParsers.h"

using namespace vexacast;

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
    return 0;
}
