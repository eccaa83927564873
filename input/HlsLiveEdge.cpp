/*
 * Sums segment durations to turn a parsed playlist into an index to start at, and turns the target
 * duration into a wait; no state is kept between calls.
 */
#include "input/HlsLiveEdge.h"

namespace vexacast {

namespace {

// The segment that plays at time seconds from the start: the last one starting at or before it.
size_t SegmentAt(const HlsMediaPlaylist& playlist, double seconds)
{
    double start = 0;
    size_t index = 0;
    for (size_t i = 0; i < playlist.segments.size(); ++i) {
        if (start > seconds) {
            break;
        }
        index = i;
        start += playlist.segments[i].duration;
    }
    return index;
}

}  // namespace

size_t HlsStartSegment(const HlsMediaPlaylist& playlist)
{
    if (playlist.segments.empty()) {
        return 0;
    }
    double total = 0;
    for (const HlsSegment& segment : playlist.segments) {
        total += segment.duration;
    }
    if (playlist.hasStart) {
        // With 60 s in all, an offset of -15 gives 45; -90 gives -30, which the next line raises
        // to 0.
        double at = playlist.startOffset >= 0 ? playlist.startOffset : total + playlist.startOffset;
        return SegmentAt(playlist, at < 0 ? 0 : at);
    }
    if (playlist.endList) {
        return 0;
    }
    const double edge = 3.0 * playlist.targetDuration;
    double fromEnd = 0;
    // With a target of 10 and 10 s segments the edge is 30, so the third segment from the end is
    // returned.
    for (size_t i = playlist.segments.size(); i-- > 0;) {
        fromEnd += playlist.segments[i].duration;
        if (fromEnd >= edge) {
            return i;
        }
    }
    return 0;
}

uint32_t HlsReloadDelayMs(uint32_t targetDuration, bool broughtNewSegments)
{
    // Widened first, as the product can pass 32 bits.
    uint64_t ms = uint64_t{targetDuration} * 1000u;
    if (!broughtNewSegments) {
        ms /= 2;
    }
    return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

}  // namespace vexacast
