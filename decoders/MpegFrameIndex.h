// Where the frames of a local MPEG audio file start, found by walking their headers: what a seek
// in a VBR file needs to land on the frame of its time, which the Xing table of contents (a
// hundred points with bytes in 256ths) places only roughly in a long file. The walk reads only
// as far as a seek asks and goes on from there at the next one, so opening a file costs nothing.
// Junk is passed over as the decoder passes it: a header found after a lost sync counts only
// when the header that follows it is of the same stream. Pure: bytes come through a ReadAt.
// Engine thread only (the decoder's).
#pragma once

#include <cstdint>
#include <vector>

#include "decoders/MpegStream.h"
#include "decoders/ReadAt.h"

namespace vexacast {

class MpegFrameIndex {
public:
    // Every this many frames the offset is kept; a seek decodes the frames between.
    static constexpr uint32_t kStride = 16;
    static constexpr uint32_t kBlockBytes = 65536;

    // Frame 0 starts at `start`, and the audio ends at `end`; frames count only of the stream of
    // `like`.
    void Reset(uint64_t start, uint64_t end, const MpegFrameHeader& like);
    // Walks up to `frame` (or the end of the audio); false when no frame was found there, or the
    // stream's frames tell no length (free format). Else *entry is the last kept frame at or
    // before `frame`, and *offset where it starts; *entry < frame when the audio ended before.
    bool Find(const ReadAt& readAt, uint64_t frame, uint64_t* entry, uint64_t* offset);
    // Frames found so far; all of them once the walk has reached the end.
    uint64_t Frames() const { return frames_; }
    bool Ended() const { return ended_; }

private:
    // The bytes at offset, at least count of them, in block_; null where the file holds fewer.
    const uint8_t* Bytes(const ReadAt& readAt, uint64_t offset, uint32_t count);
    bool HeaderAt(const ReadAt& readAt, uint64_t offset, MpegFrameHeader* out);

    std::vector<uint64_t> offsets_;  // of frames 0, kStride, 2 kStride, ...
    uint64_t start_ = 0;
    uint64_t end_ = 0;
    uint64_t next_ = 0;    // where the walk goes on
    uint64_t frames_ = 0;  // frames before next_
    bool synced_ = false;  // next_ follows a frame that counted
    bool ended_ = true;
    MpegFrameHeader like_;
    std::vector<uint8_t> block_;
    uint64_t blockStart_ = 0;
};

}  // namespace vexacast
