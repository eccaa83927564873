#include "input/StreamBuffer.h"

#include <algorithm>
#include <cstring>

#include "platform/MessageQueue.h"
#include "platform/Thread.h"

namespace vexacast {

void StreamBuffer::Init(uint32_t capacity, uint32_t stallMs)
{
    storage_ = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    capacity_ = capacity;
    stallMs_ = stallMs;
    readIndex_ = 0;
    writeIndex_ = 0;
    ended_.store(false);
    progressAt_ = platform::NowMs();
    sinceProgress_ = 0;
    dataEvent_ = platform::Event::Create(false, false);
    spaceEvent_ = platform::Event::Create(false, false);
    lock_ = std::make_unique<platform::Lock>();
}

uint32_t StreamBuffer::FreeSpaceLocked() const
{
    if (writeIndex_ == readIndex_) {
        return capacity_;
    }
    if (writeIndex_ > readIndex_) {
        return readIndex_ + capacity_ - writeIndex_ - 1;
    }
    return readIndex_ - writeIndex_ - 1;
}

uint32_t StreamBuffer::FreeSpace()
{
    platform::LockGuard guard(*lock_);
    return FreeSpaceLocked();
}

uint32_t StreamBuffer::Level()
{
    return capacity_ - FreeSpace();
}

uint32_t StreamBuffer::LevelPercent()
{
    return static_cast<uint32_t>(uint64_t{Level()} * 100 / capacity_);
}

void StreamBuffer::Write(const void* source, uint32_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    uint32_t total = count;
    {
        platform::LockGuard guard(*lock_);
        if (writeIndex_ >= readIndex_) {
            uint32_t first = std::min(capacity_ - writeIndex_, count);
            std::memcpy(storage_.get() + writeIndex_, bytes, first);
            writeIndex_ += first;
            if (writeIndex_ == capacity_) {
                writeIndex_ = 0;
            }
            bytes += first;
            count -= first;
        }
        if (count > 0) {
            std::memcpy(storage_.get() + writeIndex_, bytes, count);
            writeIndex_ += count;
        }
        sinceProgress_ += total;
        if (sinceProgress_ >= kProgressBytes) {
            progressAt_ = platform::NowMs();
            sinceProgress_ = 0;
        }
    }
    dataEvent_->Set();
}

StreamBuffer::Woke StreamBuffer::WaitForData(uint32_t timeoutMs, GiveUp giveUp)
{
    if (giveUp == nullptr) {
        return dataEvent_->Wait(timeoutMs) ? Woke::Data : Woke::Timeout;
    }
    uint64_t deadline = platform::NowMs() + timeoutMs;
    for (;;) {
        if (dataEvent_->Wait(0)) {
            return Woke::Data;
        }
        if (giveUp()) {
            return Woke::GaveUp;
        }
        uint64_t now = platform::NowMs();
        if (now >= deadline) {
            return Woke::Timeout;
        }
        platform::WaitResult woke =
            platform::WaitForEventOrMessage(dataEvent_.get(), static_cast<uint32_t>(deadline - now));
        if (woke == platform::WaitResult::Event) {
            return Woke::Data;
        }
        if (woke == platform::WaitResult::Timeout) {
            return Woke::Timeout;
        }
    }
}

void StreamBuffer::WaitForWrite(uint32_t timeoutMs)
{
    dataEvent_->Wait(timeoutMs);
}

// At most two block copies: the tail of the ring, then its head.
uint32_t StreamBuffer::TakeLocked(uint8_t* out, uint32_t count)
{
    uint32_t done = 0;
    if (readIndex_ > writeIndex_) {
        uint32_t part = std::min(capacity_ - readIndex_, count);
        std::memcpy(out, storage_.get() + readIndex_, part);
        readIndex_ += part;
        if (readIndex_ == capacity_) {
            readIndex_ = 0;
        }
        done += part;
    }
    if (done < count && readIndex_ < writeIndex_) {
        uint32_t part = std::min(writeIndex_ - readIndex_, count - done);
        std::memcpy(out + done, storage_.get() + readIndex_, part);
        readIndex_ += part;
        done += part;
    }
    return done;
}

bool StreamBuffer::StalledLocked(uint64_t now) const
{
    return now >= progressAt_ + stallMs_;
}

bool StreamBuffer::Stalled()
{
    platform::LockGuard guard(*lock_);
    return StalledLocked(platform::NowMs());
}

int32_t StreamBuffer::Read(void* destination, uint32_t count, uint32_t* delivered, uint32_t waitMs,
                           GiveUp giveUp)
{
    *delivered = 0;
    if (count == 0) {
        return 1;
    }
    uint64_t deadline = platform::NowMs() + waitMs;
    for (;;) {
        uint64_t stallAt = 0;
        int32_t result = -1;
        {
            platform::LockGuard guard(*lock_);
            uint32_t done = TakeLocked(static_cast<uint8_t*>(destination), count);
            bool empty = readIndex_ == writeIndex_;
            if (done > 0 || ended_.load()) {
                *delivered = done;
                result = empty && ended_.load() ? 0 : 1;
            } else if (StalledLocked(platform::NowMs())) {
                return 0;
            }
            stallAt = progressAt_ + stallMs_;
        }
        if (result != -1) {
            if (*delivered > 0) {
                spaceEvent_->Set();
            }
            return result;
        }
        uint64_t now = platform::NowMs();
        if (now >= deadline) {
            return 1;
        }
        uint64_t until = std::min(deadline, stallAt);
        if (WaitForData(static_cast<uint32_t>(until > now ? until - now : 0), giveUp) == Woke::GaveUp) {
            return 0;
        }
    }
}

void StreamBuffer::WaitForSpace(uint32_t timeoutMs)
{
    spaceEvent_->Wait(timeoutMs);
}

void StreamBuffer::WakeProducer()
{
    spaceEvent_->Set();
}

uint32_t StreamBuffer::Peek(void* destination, uint32_t count)
{
    platform::LockGuard guard(*lock_);
    uint32_t readIndex = readIndex_;
    uint32_t done = TakeLocked(static_cast<uint8_t*>(destination), count);
    readIndex_ = readIndex;
    return done;
}

void StreamBuffer::SetStallLimit(uint32_t stallMs)
{
    platform::LockGuard guard(*lock_);
    stallMs_ = stallMs;
}

void StreamBuffer::Restart()
{
    {
        platform::LockGuard guard(*lock_);
        readIndex_ = 0;
        writeIndex_ = 0;
        ended_.store(false);
        progressAt_ = platform::NowMs();
        sinceProgress_ = 0;
    }
    spaceEvent_->Set();
}

void StreamBuffer::MarkEnded()
{
    {
        platform::LockGuard guard(*lock_);
        ended_.store(true);
    }
    dataEvent_->Set();
}

}  // namespace vexacast
