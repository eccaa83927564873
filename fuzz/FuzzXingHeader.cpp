// The Xing header over arbitrary ancillary bytes, with the length and seek arithmetic that its
// fields feed; and the same bytes as the start and the end of a medium, where the tags around
// its audio are measured.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MeasureTags(data, size);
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
