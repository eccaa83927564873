#include "decoders/OggStreamInput.h"

#include <algorithm>
#include <cstring>

#include "input/MediaSource.h"

namespace vexacast {

bool OggStreamInput::SourceEnded(int32_t ok, uint32_t got) const
{
    // A local file (the fuzzers' stand-in for a stream) ends with a read of nothing.
    return ok == 0 || (got == 0 && media_->IsLocal() != 0);
}

size_t OggStreamInput::Read(void* destination, size_t count)
{
    dry_ = false;
    if (begin_ == end_ && !ended_) {
        begin_ = end_ = 0;
        // While opening, up to the source's read wait at a time until it brings something or ends.
        do {
            uint32_t got = 0;
            int32_t ok = waiting_ ? media_->Read(staged_.data(), static_cast<uint32_t>(kCapacity), &got)
                                  : media_->ReadReady(staged_.data(), static_cast<uint32_t>(kCapacity), &got);
            end_ = got;
            ended_ = SourceEnded(ok, got);
        } while (waiting_ && end_ == 0 && !ended_);
        dry_ = end_ == 0 && !ended_;
    }
    size_t n = std::min(count, end_ - begin_);
    std::memcpy(destination, staged_.data() + begin_, n);
    begin_ += n;
    return n;
}

}  // namespace vexacast
