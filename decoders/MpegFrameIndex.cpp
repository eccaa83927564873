/*
 * Walks an audio range header by header and turns a frame number into a nearby byte offset. Reset
 * sets the range and the reference header; until then Find returns false. Find advances the walk
 * through HeaderAt, which takes its bytes from the one block that Bytes keeps.
 */
#include "decoders/MpegFrameIndex.h"

#include <algorithm>

namespace vexacast {

void MpegFrameIndex::Reset(uint64_t start, uint64_t end, const MpegFrameHeader& like)
{
    offsets_.clear();
    start_ = start;
    end_ = end;
    next_ = start;
    frames_ = 0;
    synced_ = false;
    // A zero frame length gives the walk no step, so it ends before it starts and Find returns
    // false.
    ended_ = like.frameBytes == 0 || start >= end;
    like_ = like;
    block_.clear();
    blockStart_ = 0;
}

const uint8_t* MpegFrameIndex::Bytes(const ReadAt& readAt, uint64_t offset, uint32_t count)
{
    if (offset + count > end_) {
        return nullptr;
    }
    // A header straddling the block's end reloads from its own offset, keeping its bytes
    // contiguous.
    if (offset < blockStart_ || offset + count > blockStart_ + block_.size()) {
        auto size = static_cast<uint32_t>(std::min<uint64_t>(kBlockBytes, end_ - offset));
        block_.resize(size);
        blockStart_ = offset;
        if (!readAt(offset, block_.data(), size)) {
            // Emptied so that the next call reads again instead of serving a failed block.
            block_.clear();
            return nullptr;
        }
    }
    return block_.data() + (offset - blockStart_);
}

bool MpegFrameIndex::HeaderAt(const ReadAt& readAt, uint64_t offset, MpegFrameHeader* out)
{
    const uint8_t* bytes = Bytes(readAt, offset, 4);
    return bytes != nullptr && ReadMpegFrameHeader(bytes, 4, out) && SameStream(*out, like_) && out->frameBytes != 0;
}

bool MpegFrameIndex::Find(const ReadAt& readAt, uint64_t frame, uint64_t* entry, uint64_t* offset)
{
    while (!ended_ && frames_ <= frame) {
        MpegFrameHeader h;
        MpegFrameHeader following;
        bool counts = HeaderAt(readAt, next_, &h) && next_ + h.frameBytes <= end_;
        if (counts && !synced_) {
            // After junk, or at the start: the header behind must agree, or the audio end there.
            uint64_t after = next_ + h.frameBytes;
            counts = after == end_ || HeaderAt(readAt, after, &following);
        }
        if (!counts) {
            synced_ = false;
            ++next_;
            ended_ = next_ + 4 > end_;
            continue;
        }
        // Tested before the count rises, so offsets_[k] belongs to frame k * kStride.
        if (frames_ % kStride == 0) {
            offsets_.push_back(next_);
        }
        ++frames_;
        synced_ = true;
        next_ += h.frameBytes;
        ended_ = next_ + 4 > end_;
    }
    if (offsets_.empty()) {
        return false;
    }
    // With 20 frames found, frame 40 clamps to 19, and 19 / 16 = 1 gives entry 16.
    uint64_t last = std::min<uint64_t>(frame, frames_ - 1) / kStride;
    *entry = last * kStride;
    *offset = offsets_[last];
    return true;
}

}  // namespace vexacast
