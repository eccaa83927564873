// An ID3v2 tag as the head of a packed audio segment or a timed-metadata packet carries it, in a
// buffer of exactly its bytes: the reader stays inside them and what it tells holds together.
#include <cstdlib>
#include <vector>

#include "input/Id3Frames.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    Id3Tag tag = ReadId3Tag(bytes.data(), bytes.size());
    if (!tag.found) {
        if (tag.size != 0 || !tag.title.empty() || !tag.artist.empty() || tag.hasTimestamp) {
            std::abort();
        }
        return 0;
    }
    if (tag.size < 10 || tag.complete != (tag.size <= size) || tag.timestamp >= (uint64_t{1} << 33) ||
        (tag.version != 3 && tag.version != 4 && (!tag.title.empty() || tag.hasTimestamp))) {
        std::abort();
    }
    return 0;
}
