// Pure reader of an ID3v2 tag (v2.3 and v2.4): timed metadata in a TS segment's ID3 stream, the
// head of a packed audio segment, the tag at the start of a local MP3 or AAC file. Never reads
// beyond the bytes given; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ReplayGain.h"

namespace vexacast {

struct Id3Tag {
    bool found = false;     // bytes begin with an ID3v2 header of a known version
    uint8_t version = 0;    // 2, 3 or 4 (frames are read for 3 and 4 only)
    size_t size = 0;        // the whole tag as its header declares it: header, frames, footer
    bool complete = false;  // size bytes were given; frames past the given bytes are not read
    std::string title;      // TIT2, converted to UTF-8; its first value when it holds several
    std::string artist;     // TPE1, the same
    ReplayGain replayGain;  // from the TXXX frames REPLAYGAIN_*
    bool hasTimestamp = false;
    // The PRIV "com.apple.streaming.transportStreamTimestamp": a 33-bit MPEG-2 timestamp in 90 kHz
    // units, of the first sample of the packed audio that follows.
    uint64_t timestamp = 0;
};

// Reads the tag at the start of bytes. Sizes are syncsafe where the version says so; the
// unsynchronisation of v2.3 (the whole tag) and v2.4 (each frame) is undone; text encodings 0
// (Latin-1), 1 (UTF-16 with a byte-order mark), 2 (UTF-16BE) and 3 (UTF-8) give UTF-8, an unpaired
// surrogate as U+FFFD. Compressed and encrypted frames are passed over.
Id3Tag ReadId3Tag(const uint8_t* bytes, size_t size);

}  // namespace vexacast
