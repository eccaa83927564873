// The bytes of a network Ogg stream for a decoding library's read callback, page by page. While
// the library opens the stream a read waits for the source; once it plays, a read takes only what
// has arrived, and a read that finds nothing reports the end of the data for now (the library
// keeps its state and reads on at its next call), so that a slow stream never holds the engine
// thread inside the library. A chained stream's link of a codec that another decoder plays ends
// the reads at its first page (OtherLinkAhead), which goes with the rest to that decoder. Does not own
// the source. Engine thread only.
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/MediaKind.h"

namespace vexacast {

class MediaSource;

class OggStreamInput {
public:
    static constexpr size_t kCapacity = 65536;

    // kind: the decoder's own, whose links it reads on.
    OggStreamInput(MediaSource* media, MediaKind kind);
    ~OggStreamInput();
    OggStreamInput(const OggStreamInput&) = delete;
    OggStreamInput& operator=(const OggStreamInput&) = delete;

    // From here on a read never waits.
    void StopWaiting() { waiting_ = false; }
    // The library's read: what is staged, else what the source has (waiting for it only while
    // opening). 0 when nothing is there: at the end of the stream, at a link of another kind, or
    // for now (Dry).
    size_t Read(void* destination, size_t count);
    // The last read found nothing although the stream goes on.
    bool Dry() const { return dry_; }
    bool Ended() const { return ended_; }
    // The reads have reached a link of another kind (LinkKind): the bytes from its first page on
    // that were taken from the source already.
    bool OtherLinkAhead() const { return linkKind_ != MediaKind::None && begin_ == end_; }
    MediaKind LinkKind() const { return linkKind_; }
    std::vector<uint8_t> TakeLinkBytes();

private:
    bool SourceEnded(int32_t ok, uint32_t got) const;
    // The next whole page staged; false when none is there, or the next begins a foreign link.
    bool StagePage();

    MediaSource* media_;
    const MediaKind kind_;
    std::vector<uint8_t> staged_;  // one page
    size_t begin_ = 0;
    size_t end_ = 0;
    bool waiting_ = true;
    bool ended_ = false;
    bool dry_ = false;
    MediaKind linkKind_ = MediaKind::None;
    std::vector<uint8_t> linkBytes_;
    ogg_sync_state sync_ {};
};

}  // namespace vexacast
