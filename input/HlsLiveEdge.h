// Where a media playlist starts playing and when it is loaded again. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/HlsPlaylist.h"

namespace vexacast {

// The index of the first segment to play (0 for an empty playlist). With an EXT-X-START, the
// segment that holds its TIME-OFFSET, counted from the start or (negative) from the end, held
// within the playlist. Else a playlist with EXT-X-ENDLIST from its first segment, and a live one
// from the last segment that starts at least three target durations before the end (the first
// when the playlist is shorter than that).
size_t HlsStartSegment(const HlsMediaPlaylist& playlist);

// Milliseconds to wait before loading a live playlist again: its target duration after a load
// that brought new segments, half of it after one that brought nothing new.
uint32_t HlsReloadDelayMs(uint32_t targetDuration, bool broughtNewSegments);

}  // namespace vexacast
