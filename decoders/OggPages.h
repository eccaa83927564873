// The page structure of an Ogg file, read through a ReadAt: where the header packets of a link end
// (what a bit rate of the sound leaves out: a cover picture in the comments may outweigh the
// audio), and the channels a Vorbis file names (what the command-line host tells of a file the
// reader refuses). Pure: the decoders, the command-line host, tests and fuzzers share it. Any
// thread.
#pragma once

#include <cstdint>

#include "decoders/ReadAt.h"

namespace vexacast {

struct OggPage {
    uint32_t serial = 0;
    uint32_t bytes = 0;         // the header, its segment table and the body
    uint32_t bodyOffset = 0;    // from the page's start
    uint32_t packetsEnded = 0;  // packets whose last segment lies on the page
    bool beginsStream = false;  // the first page of a logical stream
    int64_t granule = -1;       // -1 where no packet ends on the page
};

// False when no page header ("OggS", version 0) starts at offset, or the page is cut short.
bool ReadOggPage(const ReadAt& readAt, uint64_t offset, OggPage* out);
// The bytes from start through the page on which the first `packets` packets of the stream that
// starts there end (Vorbis has three header packets, Opus two): 0 when the pages stop first.
uint64_t OggHeaderBytes(const ReadAt& readAt, uint64_t start, uint32_t packets);
// The channel count of the Vorbis identification header that starts a file; 0 when it starts
// with none.
int VorbisChannels(const ReadAt& readAt);

}  // namespace vexacast
