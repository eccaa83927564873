// What the callback window reads from the texts the receiver posts: the station name of a
// response header, and the title of stream metadata (fuzz_icy_header reads the status line).
#include <cstdlib>

#include "FuzzText.h"
#include "host/CallbackWindow.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The receiver posts at most its 4096-byte header block.
    std::vector<char> header = fuzz::Terminated(data, size, 4096);
    const char* begin = header.data();
    const char* end = begin + header.size();
    if (char* name = callback::FindStationName(header.data())) {
        if (name < begin || name >= end) {
            std::abort();  // the name points into the header
        }
    }

    std::vector<char> metadata = fuzz::Terminated(data, size, 511);
    const char* title = callback::TitleOf(metadata.data());
    if (title < metadata.data() || title >= metadata.data() + metadata.size()) {
        std::abort();
    }
    return 0;
}
