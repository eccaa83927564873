// The Xing header over arbitrary ancillary bytes, with the length and seek arithmetic that its
// fields feed.
#include <cstdlib>
#include <initializer_list>

#include "decoders/MpegStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
