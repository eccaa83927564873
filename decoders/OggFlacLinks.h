// The links of a local chained Ogg FLAC file, found from its page headers: where each begins and
// ends, its samples and its format, so that the decoder plays them in turn, tells their sum as
// the length and seeks inside the link a time falls in. Pure: read through a ReadAt. Any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "decoders/ReadAt.h"

namespace vexacast {

struct OggFlacLink {
    uint64_t start = 0;  // the link's first page
    uint64_t end = 0;    // the next link's first page, or the end of the file
    uint64_t samples = 0;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
};

// The file's FLAC links in order, up to the first link of another codec or the first damaged
// page; empty when it does not begin with an Ogg FLAC link. A link's samples are its STREAMINFO's
// count, else the last granule position of its stream.
std::vector<OggFlacLink> ReadOggFlacLinks(const ReadAt& readAt, uint64_t fileSize);

}  // namespace vexacast
