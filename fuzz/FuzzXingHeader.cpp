// The Xing header over arbitrary ancillary bytes, with the length and seek arithmetic that its
// fields feed; the same bytes as the start and the end of a medium, where the tags around its
// audio are measured; as a frame, with its header and LAME's extension; and as the audio a seek
// walks, frame header by frame header.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "decoders/MpegFrameIndex.h"
#include "decoders/MpegStream.h"

using namespace vexacast;

namespace {

void MeasureTags(const uint8_t* data, size_t size)
{
    uint32_t front = Id3v2TagSize(data, size);
    if (front != 0 && front < 10) {
        std::abort();  // shorter than its own header
    }
    auto whole = static_cast<uint32_t>(size);
    for (uint32_t room : {0u, whole / 2, whole, UINT32_MAX}) {
        uint32_t tags = TrailingTagSize(data, size, room);
        if (tags > room || (tags != 0 && tags < 26)) {
            std::abort();  // beyond the bytes the tags may take, or shorter than any tag
        }
    }
}

void ReadFrame(const uint8_t* data, size_t size)
{
    MpegFrameHeader header;
    if (ReadMpegFrameHeader(data, size, &header)) {
        // The longest frame: MPEG-2.5 layer II at 160 kbit/s and 8 kHz, padded.
        if (header.layer < 1 || header.layer > 3 || header.sampleRate < 8000 || header.frameBytes > 2881) {
            std::abort();
        }
    }
    LameTag tag;
    if (ParseLameTag(data, size, &tag) && (tag.delay > 4095 || tag.padding > 4095)) {
        std::abort();  // twelve bits each
    }
}

// The walk over the bytes as the audio of a file, frame 0 at offset 0, of the stream of the
// first header when there is one.
void WalkFrames(const uint8_t* data, size_t size)
{
    MpegFrameHeader like;
    if (!ReadMpegFrameHeader(data, size, &like)) {
        return;
    }
    MpegFrameIndex index;
    index.Reset(0, size, like);
    ReadAt readAt = MemoryReadAt(data, size);
    uint64_t entry = 0;
    uint64_t offset = 0;
    for (uint64_t frame : {0ull, 1ull, 17ull, 3ull, 1000ull, 40ull}) {
        if (index.Find(readAt, frame, &entry, &offset) &&
            (entry > frame || entry % MpegFrameIndex::kStride != 0 || offset + 4 > size)) {
            std::abort();  // a kept frame after the one asked, off the stride, or outside the bytes
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MeasureTags(data, size);
    ReadFrame(data, size);
    WalkFrames(data, size);
    XingHeader xing;
    bool found = ParseXingBytes(data, size, &xing);
    if (!found && xing.flags != 0) {
        std::abort();  // a refusal must leave no flags behind
    }
    if (!found) {
        return 0;
    }
    if ((xing.flags & XingHeader::kFrames) != 0) {
        // The shortest and the longest frame there are: layer III at 48 kHz and MPEG 2.5 at 8 kHz.
        mad_timer_t shortest = mad_timer_zero;
        mad_timer_set(&shortest, 0, 1152, 48000);
        mad_timer_t longest = mad_timer_zero;
        mad_timer_set(&longest, 0, 576, 8000);
        mad_timer_count(LengthFromFrames(shortest, xing.frames), MAD_UNITS_SECONDS);
        mad_timer_count(LengthFromFrames(longest, xing.frames), MAD_UNITS_SECONDS);
    }
    if ((xing.flags & XingHeader::kToc) != 0) {
        for (double f : {0.0, 0.005, 0.5, 0.989, 0.995, 1.0}) {
            double byteFraction = TocFraction(f, xing.toc);
            if (!(byteFraction >= 0.0 && byteFraction <= 1.0)) {
                std::abort();  // a seek would leave the file
            }
        }
    }
    return 0;
}
