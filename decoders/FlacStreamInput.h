// The bytes of a network FLAC stream for libFLAC's read callback. libFLAC pulls its input and
// cannot stop inside a frame, so the decoder asks for a frame only once the bytes of the largest
// one have arrived (Gather) or the stream has ended. While the stream opens, a read that finds
// nothing staged waits for the source; once it plays, such a read reports that nothing is there
// (Dry) and the decoder gives up the frame in progress, which happens only for a frame larger
// than it gathered or junk. Does not own the source. Engine thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexacast {

class MediaSource;

class FlacStreamInput {
public:
    explicit FlacStreamInput(MediaSource* media) : media_(media) {}

    // From here on a read never waits.
    void StopWaiting() { waiting_ = false; }
    // While opening: waits for the source until `size` bytes are staged or it ends.
    void Await(size_t size);
    // Stages what has arrived, without waiting, until `ahead` bytes are staged; true when they
    // are, or when the stream has ended.
    bool Gather(size_t ahead);
    // The library's read: what is staged, else (while opening) what the source brings. 0 when
    // nothing is there: at the end of the stream, or for now (Dry).
    size_t Read(uint8_t* destination, size_t count);
    // The staged bytes, for a look at what the stream begins with.
    const uint8_t* Staged() const { return staged_.data() + begin_; }
    size_t StagedSize() const { return end_ - begin_; }
    bool Dry() const { return dry_; }
    // The source has ended and everything it brought was read.
    bool Ended() const { return ended_ && begin_ == end_; }
    // Bytes handed to the library so far.
    uint64_t Consumed() const { return consumed_; }

private:
    // One read of the source behind the staged bytes; false when it brought nothing.
    bool Take(bool wait);

    MediaSource* media_;
    std::vector<uint8_t> staged_;
    size_t begin_ = 0;
    size_t end_ = 0;
    uint64_t consumed_ = 0;
    bool waiting_ = true;
    bool ended_ = false;
    bool dry_ = false;
};

}  // namespace vexacast
