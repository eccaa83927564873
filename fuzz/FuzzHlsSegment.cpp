// A hostile HLS segment through the demuxer. The first byte chooses the container (above 3: as the
// bytes say); an MP4 segment's next four bytes (little-endian) give its init section's length,
// which follows them. Every frame the sink is handed begins with its sync byte, the time never
// runs backwards, and nothing outside the given bytes is read.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "input/SegmentDemuxer.h"

using namespace vexacast;

namespace {

struct CheckingSink final : SegmentSink {
    double last = 0;
    bool OnAudioFrame(const uint8_t* frame, size_t size, double seconds) override
    {
        // The frames of both codecs begin with a sync byte (an ADTS header is written where the
        // container has none).
        if (size == 0 || frame[0] != 0xFF || seconds < last) {
            std::abort();
        }
        last = seconds;
        return true;
    }
    void OnId3Tag(const uint8_t* tag, size_t size) override
    {
        if (size > 0 && tag == nullptr) {
            std::abort();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    uint8_t choice = data[0];
    std::vector<uint8_t> init;
    const uint8_t* rest = data + 1;
    size_t restSize = size - 1;
    SegmentContainer container = SegmentContainer::Unknown;
    switch (choice) {
    case 0: container = SegmentContainer::TransportStream; break;
    case 1: container = SegmentContainer::Mp4; break;
    case 2: container = SegmentContainer::PackedAac; break;
    case 3: container = SegmentContainer::PackedMpeg; break;
    default: container = SegmentContainerOf(rest, restSize, false); break;
    }
    if (container == SegmentContainer::Mp4 && restSize >= 4) {
        uint32_t initSize = 0;
        std::memcpy(&initSize, rest, 4);
        rest += 4;
        restSize -= 4;
        initSize = initSize > restSize ? static_cast<uint32_t>(restSize) : initSize;
        init.assign(rest, rest + initSize);
        rest += initSize;
        restSize -= initSize;
    }
    // Exactly the segment's bytes, so that a read beyond them is seen.
    std::vector<uint8_t> segment(rest, rest + restSize);
    CheckingSink sink;
    SegmentDemuxer demuxer;
    demuxer.Demux(container, init.empty() ? nullptr : init.data(), init.size(), segment.data(), segment.size(), sink);
    return 0;
}
