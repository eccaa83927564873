// The bytes of a network Ogg stream for a decoding library's read callback. While the library
// opens the stream a read waits for the source; once it plays, a read takes only what has
// arrived, and a read that finds nothing reports the end of the data for now (the library keeps
// its state and reads on at its next call), so that a slow stream never holds the engine thread
// inside the library. Does not own the source. Engine thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexacast {

class MediaSource;

class OggStreamInput {
public:
    static constexpr size_t kCapacity = 65536;

    explicit OggStreamInput(MediaSource* media) : media_(media), staged_(kCapacity) {}

    // From here on a read never waits.
    void StopWaiting() { waiting_ = false; }
    // The library's read: what is staged, else what the source has (waiting for it only while
    // opening). 0 when nothing is there: at the end of the stream, or for now (Dry).
    size_t Read(void* destination, size_t count);
    // The last read found nothing although the stream goes on.
    bool Dry() const { return dry_; }
    bool Ended() const { return ended_; }

private:
    bool SourceEnded(int32_t ok, uint32_t got) const;

    MediaSource* media_;
    std::vector<uint8_t> staged_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool waiting_ = true;
    bool ended_ = false;
    bool dry_ = false;
};

}  // namespace vexacast
