// Which variant of an HLS master playlist to play, and which audio rendition with it. Pure; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/HlsPlaylist.h"

namespace vexacast {

// A codec of a CODECS list that the module decodes: AAC-LC, HE-AAC, HE-AAC v2 ("mp4a.40.2",
// ".5", ".29") and MPEG audio ("mp4a.40.34", "mp4a.6B", "mp4a.69"), in any case.
bool IsDecodableHlsCodec(std::string_view codec);

// A codec that names no audio and no subtitles: video.
bool IsVideoHlsCodec(std::string_view codec);

// The variants worth trying, best first, as indexes into master.variants. Decodable: no CODECS
// list, or one that names a decodable codec. Among those, audio-only ones (no video codec named)
// only, unless there are none; then by BANDWIDTH, highest first, of those at or below maxBandwidth
// (0: no cap), then those above it, lowest first. Equal bandwidths keep the playlist's order.
std::vector<size_t> ChooseHlsVariants(const HlsMasterPlaylist& master, uint64_t maxBandwidth);

// The audio rendition of group to play, as an index into master.audio, or -1 when the variant's
// own stream carries the audio: a DEFAULT=YES one (-1 when it has no URI), else the first
// AUTOSELECT=YES one with a URI, else the first with a URI.
int32_t ChooseHlsRendition(const HlsMasterPlaylist& master, std::string_view group);

}  // namespace vexacast
