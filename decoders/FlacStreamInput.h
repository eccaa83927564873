// The bytes of a network FLAC stream for libFLAC's read callback, always as native FLAC: an Ogg
// FLAC stream's packets are handed over as the native stream they carry (the first packet of a
// link without the mapping's head), one packet at most a read, so that the library never holds
// more than the frame it decodes; and each new link of a chained stream as a native stream of its
// own: the reads end at its start (LinkAhead) until the decoder begins it. A link of another codec
// ends the reads for good (OtherLinkAhead): its bytes go on to its own decoder. libFLAC pulls its input
// and cannot stop inside a frame, so the decoder asks for a frame only once it can be had whole
// (Gather): a staged Ogg packet that holds one, or in a native stream the bytes of the largest
// frame. While the stream opens, a read that finds nothing waits for the source; once it plays,
// such a read reports that nothing is there (Dry) and the decoder gives up the frame in progress
// (a native frame larger than it gathered, or junk). Does not own the source. Engine thread only.
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "common/MediaKind.h"

namespace vexacast {

class MediaSource;

class FlacStreamInput {
public:
    explicit FlacStreamInput(MediaSource* media);
    ~FlacStreamInput();
    FlacStreamInput(const FlacStreamInput&) = delete;
    FlacStreamInput& operator=(const FlacStreamInput&) = delete;

    // Waits for the stream's first bytes; from then on an Ogg stream's packets are what is read.
    // True when it is Ogg.
    bool Begin();
    // From here on a read never waits.
    void StopWaiting() { waiting_ = false; }
    // Stages what has arrived, without waiting, until a frame can be had whole: an Ogg packet
    // that holds one (header packets before it are passed over as a native stream's metadata
    // is), or `ahead` bytes of a native stream. True when one can, or when the stream has ended.
    bool Gather(size_t ahead);
    // The library's read: what is staged, else (while opening) what the source brings. 0 when
    // nothing is there: at the end of the stream, or for now (Dry).
    size_t Read(uint8_t* destination, size_t count);
    bool Dry() const { return dry_; }
    // The reads have reached the start of the next link of a chained Ogg stream; NextLink goes on
    // into it.
    bool LinkAhead() const { return !links_.empty() && links_.front() == readTotal_; }
    void NextLink() { links_.pop_front(); }
    // The reads have reached a link of another kind (LinkKind): the bytes from its first page on
    // that were taken from the source already.
    bool OtherLinkAhead() const { return linkKind_ != MediaKind::None && readTotal_ == otherLinkAt_; }
    MediaKind LinkKind() const { return linkKind_; }
    std::vector<uint8_t> TakeLinkBytes();
    // The source has ended and everything it brought was read.
    bool Ended() const { return ended_ && begin_ == end_; }
    // Bytes the source has brought.
    uint64_t Received() const { return received_; }

private:
    // One read of the source, without waiting unless `wait`; false when it brought nothing.
    bool Take(bool wait);
    uint8_t* Room(size_t size);
    void TakePages();
    void Stage(const uint8_t* bytes, size_t size);

    MediaSource* media_;
    std::vector<uint8_t> staged_;  // native FLAC for the library
    size_t begin_ = 0;
    size_t end_ = 0;
    // Counted from the stream's start: bytes staged and read, and where the last Ogg packet
    // that holds a frame ends.
    uint64_t stagedTotal_ = 0;
    uint64_t readTotal_ = 0;
    uint64_t frameEnd_ = 0;
    std::deque<uint64_t> links_;    // where the links after the first begin, in the staged bytes
    std::deque<uint64_t> packets_;  // where the staged Ogg packets end
    uint64_t received_ = 0;
    bool waiting_ = true;
    bool ended_ = false;
    bool dry_ = false;
    bool ogg_ = false;
    bool linkStarted_ = false;  // ogg_stream_ follows a link
    MediaKind linkKind_ = MediaKind::None;  // of a link that another decoder plays
    uint64_t otherLinkAt_ = 0;             // where it begins in the staged bytes
    std::vector<uint8_t> linkBytes_;
    ogg_sync_state sync_ {};
    ogg_stream_state stream_ {};
};

}  // namespace vexacast
