// The position the host is told: where the decoder stands at the end of what it has written into
// the output, less what the output still holds unheard, in whole seconds, never going back within
// one count. Pure: the engine hands it what the decoder and the output tell. Engine thread only.
#pragma once

#include <cstdint>

namespace vexacast {

class HeardPosition {
public:
    // A new count (an open, a seek, a new format): the decoder stands at `seconds`, and no earlier
    // second is told; soundWritten is what the output has taken over its whole life so far.
    void Restart(int32_t seconds, int64_t byteRate, uint64_t soundWritten);
    // After a pump: the output has taken soundWritten in all. decoderSeconds is the decoder's own
    // whole seconds, negative once it is closed (its last bytes are then all counted).
    void Count(uint64_t soundWritten, int32_t decoderSeconds, int64_t byteRate);
    // The second heard while queuedBytes of what was written are still to play; atLastSample:
    // all was heard, and the position is that of the last sample (a 20 s medium ends in 19).
    int32_t Heard(uint32_t queuedBytes, int64_t byteRate, bool atLastSample);

private:
    // The decoder's place in bytes of PCM: its whole seconds made finer by the bytes the output
    // took from it since.
    int64_t decodedBytes_ = 0;
    uint64_t countedBytes_ = 0;  // the output's count of bytes that decodedBytes_ includes
    int32_t heardFloor_ = 0;     // the highest position heard since the count began
    bool closed_ = false;        // the decoder is closed: its last bytes are all counted
};

}  // namespace vexacast
