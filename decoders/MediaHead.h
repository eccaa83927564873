// Which decoder plays a local file, by its first bytes, as a station's stream is played by what
// it carries: a file goes by what it holds, whatever its name says. Pure; any thread.
#pragma once

#include <cstdint>

#include "common/MediaKind.h"
#include "decoders/ReadAt.h"

namespace vexacast {

// The kind whose decoder plays the file of size bytes: behind its ID3v2 tags, a RIFF WAVE header
// (Wave), an MP4 movie (Mp4), native FLAC (Flac), an Ogg stream whose first packet is Vorbis,
// Opus or FLAC (Vorbis, Opus, Flac), or frames of MPEG audio (Mpeg) or ADTS (Aac) that the next
// frame's header confirms, whichever comes first. MediaKind::None when the bytes show none of
// these.
MediaKind KindOfFileHead(const ReadAt& readAt, uint64_t size);

}  // namespace vexacast
