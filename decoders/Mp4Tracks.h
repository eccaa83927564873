// What an MP4 file (the ISO media file of .m4a, .mp4 and .m4b) holds, from its boxes: each
// track's handler, the codec of its first sample description and its time figures. Only box
// headers and the few bytes that name a codec or a time are read, so a moov behind a large mdat
// costs no more than one at the front. Pure: the MP4 decoder (for the exact length of a track),
// the command-line host (which tells why that decoder refuses a file), tests and fuzzers share
// it. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decoders/ReadAt.h"

namespace vexacast {

struct Mp4Track {
    char handler[5] = {};  // "soun", "vide", "text", ... (empty when the track has none)
    char codec[5] = {};    // the sample entry's type: "mp4a", "alac", "ac-3", "avc1", ...
    // An "mp4a" entry's decoder configuration: the object type (0x40 MPEG-4 audio, 0x67 MPEG-2
    // AAC-LC, 0x6B MPEG-1 audio, 0xA5 AC-3, ...) and, for MPEG-4 audio, the audio object type of
    // its AudioSpecificConfig (2 AAC-LC, 5 HE-AAC, 29 HE-AAC v2, ...). 0 where not found.
    uint8_t objectType = 0;
    uint8_t audioObjectType = 0;
    // The media header's time scale (ticks a second) and duration in it: the sample table's
    // length, priming included. 0 where not found.
    uint32_t timeScale = 0;
    uint64_t duration = 0;
    // The edit list when it is one edit of the media (empty edits before it aside): where in the
    // media it starts, in the track's time scale, and how long it is, in the movie's. editStart
    // -1: no such edit list.
    int64_t editStart = -1;
    uint64_t editDuration = 0;

    bool IsAudio() const { return std::string(handler) == "soun"; }
    bool IsVideo() const { return std::string(handler) == "vide"; }
    // AAC of a kind the MP4 decoder is built for (AAC-LC, HE-AAC v1 and v2, and Main and LTP,
    // which libfaad2 decodes as well).
    bool IsAac() const;
    // What people call the codec: "AAC-LC", "ALAC", "AC-3", "H.264", ...; the sample entry's
    // type in quotes where it has no better-known name.
    std::string CodecName() const;
};

struct Mp4Contents {
    bool isMp4 = false;  // the file begins with an MP4 box and has a movie box (moov)
    uint32_t movieTimeScale = 0;  // of the movie header, which edit lists count in; 0 not found
    std::vector<Mp4Track> tracks;  // in the order of the file (libavformat's stream order)
};

// Reads the boxes of a file of fileSize bytes (see ReadAt.h).
Mp4Contents ReadMp4Contents(const ReadAt& readAt, uint64_t fileSize);
// The same over bytes in memory.
Mp4Contents ReadMp4Bytes(const uint8_t* bytes, uint64_t size);

}  // namespace vexacast
