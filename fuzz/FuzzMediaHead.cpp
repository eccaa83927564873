// A local file's head judged over arbitrary bytes, as the engine judges a file before it picks a
// decoder: the kind is one that a local file's decoder plays, or none.
#include <cstdlib>

#include "decoders/MediaHead.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    switch (KindOfFileHead(MemoryReadAt(data, size), size)) {
    case MediaKind::None:
    case MediaKind::Mpeg:
    case MediaKind::Vorbis:
    case MediaKind::Wave:
    case MediaKind::Aac:
    case MediaKind::Opus:
    case MediaKind::Mp4:
    case MediaKind::Flac:
        return 0;
    default:
        std::abort();  // a network stream's kind, or no kind at all
    }
}
