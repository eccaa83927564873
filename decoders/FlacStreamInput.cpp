#include "decoders/FlacStreamInput.h"

#include <algorithm>
#include <cstring>

#include "input/MediaSource.h"

namespace vexacast {

namespace {

constexpr size_t kReadBytes = 16384;

}  // namespace

bool FlacStreamInput::Take(bool wait)
{
    if (ended_) {
        return false;
    }
    if (begin_ > 0 && begin_ == end_) {
        begin_ = end_ = 0;
    }
    if (staged_.size() - end_ < kReadBytes) {
        if (begin_ > 0) {
            std::memmove(staged_.data(), staged_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (staged_.size() - end_ < kReadBytes) {
            staged_.resize(end_ + kReadBytes);
        }
    }
    uint32_t got = 0;
    auto room = static_cast<uint32_t>(staged_.size() - end_);
    int32_t ok = wait ? media_->Read(staged_.data() + end_, room, &got) : media_->ReadReady(staged_.data() + end_, room, &got);
    end_ += got;
    // A local file (the fuzzers' stand-in for a stream) ends with a read of nothing.
    ended_ = ok == 0 || (got == 0 && media_->IsLocal());
    return got > 0;
}

void FlacStreamInput::Await(size_t size)
{
    while (waiting_ && end_ - begin_ < size && !ended_) {
        Take(true);
    }
}

bool FlacStreamInput::Gather(size_t ahead)
{
    while (end_ - begin_ < ahead && Take(false)) {
    }
    return end_ - begin_ >= ahead || ended_;
}

size_t FlacStreamInput::Read(uint8_t* destination, size_t count)
{
    dry_ = false;
    if (begin_ == end_) {
        // While opening, up to the source's read wait at a time until it brings something or ends.
        while (!Take(waiting_) && waiting_ && !ended_) {
        }
        dry_ = begin_ == end_ && !ended_;
    }
    size_t n = std::min(count, end_ - begin_);
    std::memcpy(destination, staged_.data() + begin_, n);
    begin_ += n;
    consumed_ += n;
    return n;
}

}  // namespace vexacast
