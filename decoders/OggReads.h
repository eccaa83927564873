// The read loop that the Ogg decoders share (local Vorbis files, Vorbis and Opus streams): pieces
// decoded in turn until the region is full; a stream that has nothing more yet ends the read
// short, the end of the data or too many pieces in a row that the library cannot decode end the
// medium. Engine thread only.
#pragma once

#include <climits>
#include <cstdint>

#include "decoders/OggStreamInput.h"

namespace vexacast {

// What a step may return besides the bytes it wrote (> 0), 0 for the end of the data, or another
// negative number for a piece that did not decode.
constexpr long kOggStopShort = LONG_MIN;    // the read ends here, more follows (a new format begins)
constexpr long kOggEnd = LONG_MIN + 1;      // the medium ends, whatever the stream may still bring

// step(written, room) decodes the next piece behind the `written` bytes already in the region,
// at most `room` bytes. input is the stream's, null for a local file. Returns as Decoder::Read.
template <class Step>
int32_t ReadOggPieces(const OggStreamInput* input, uint32_t wanted, int maxFailures, uint32_t* count, Step step)
{
    uint32_t written = 0;
    int failures = 0;
    while (written < wanted) {
        long got = step(written, wanted - written);
        if (got == kOggStopShort) {
            break;
        }
        if (got == kOggEnd) {
            *count = written;
            return 0;
        }
        if (got <= 0 && input != nullptr && input->Dry()) {
            break;  // a stream that has not brought more yet: the rest comes with a later read
        }
        if (got == 0 || (got < 0 && ++failures >= maxFailures)) {
            // The bytes of this call still play: the output adds them before it ends the medium.
            *count = written;
            return 0;
        }
        if (got > 0) {
            failures = 0;
            written += static_cast<uint32_t>(got);
        }
    }
    *count = written;
    return 1;
}

}  // namespace vexacast
