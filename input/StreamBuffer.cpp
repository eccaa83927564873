#include "input/StreamBuffer.h"

#include <algorithm>
#include <cstring>

#include "platform/MessageQueue.h"
#include "platform/Thread.h"

void StreamBuffer::Init(uint32_t capacity)
{
    storage_ = new uint8_t[capacity];
    capacity_ = capacity;
    readIndex_ = 0;
    writeIndex_ = 0;
    ended_.store(0);
    dataEvent_ = platform::Event::Create(false, false);
    lock_ = new platform::Lock;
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

void StreamBuffer::Write(const void* source, uint32_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    {
        platform::LockGuard guard(*lock_);
        if (writeIndex_ >= readIndex_) {
            uint32_t first = std::min(capacity_ - writeIndex_, count);
            std::memcpy(storage_ + writeIndex_, bytes, first);
            writeIndex_ += first;
            if (writeIndex_ == capacity_) {
                writeIndex_ = 0;
            }
            bytes += first;
            count -= first;
        }
        if (count > 0) {
            std::memcpy(storage_ + writeIndex_, bytes, count);
            writeIndex_ += count;
        }
    }
    dataEvent_->Set();
}

bool StreamBuffer::WaitForData(uint32_t timeoutMs, GiveUp giveUp)
{
    if (giveUp == nullptr) {
        return dataEvent_->Wait(timeoutMs);
    }
    uint64_t deadline = platform::NowMs() + timeoutMs;
    for (;;) {
        if (dataEvent_->Wait(0)) {
            return true;
        }
        if (giveUp()) {
            return false;
        }
        uint64_t now = platform::NowMs();
        if (now >= deadline) {
            return false;
        }
        platform::WaitResult woke =
            platform::WaitForEventOrMessage(dataEvent_, static_cast<uint32_t>(deadline - now));
        if (woke == platform::WaitResult::Event) {
            return true;
        }
        if (woke == platform::WaitResult::Timeout) {
            return false;
        }
    }
}

int32_t StreamBuffer::Read(void* destination, uint32_t count, uint32_t* delivered, GiveUp giveUp)
{
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t done = 0;
    bool finished = false;
    // The read limit runs from the last stretch of kProgressBytes, not from the last byte: a
    // stream that trickles a byte now and then would otherwise hold the reader for ever.
    uint64_t progressAt = platform::NowMs();
    uint32_t doneAtProgress = 0;
    while (count > 0 && !finished) {
        uint64_t now = platform::NowMs();
        uint64_t deadline = progressAt + kReadWaitMs;
        if (!WaitForData(now < deadline ? static_cast<uint32_t>(deadline - now) : 0, giveUp)) {
            *delivered = done;
            return 0;
        }
        platform::LockGuard guard(*lock_);
        if (readIndex_ > writeIndex_) {
            uint32_t part = std::min(capacity_ - readIndex_, count);
            std::memcpy(out + done, storage_ + readIndex_, part);
            readIndex_ += part;
            if (readIndex_ == capacity_) {
                readIndex_ = 0;
            }
            done += part;
            count -= part;
        }
        if (count > 0 && readIndex_ < writeIndex_) {
            uint32_t part = std::min(writeIndex_ - readIndex_, count);
            std::memcpy(out + done, storage_ + readIndex_, part);
            readIndex_ += part;
            done += part;
            count -= part;
        }
        if (done - doneAtProgress >= kProgressBytes) {
            progressAt = platform::NowMs();
            doneAtProgress = done;
        }
        if (readIndex_ == writeIndex_) {
            finished = ended_.load() != 0;
        } else {
            dataEvent_->Set();  // bytes remain: the next wait, here or in the next call, passes
        }
    }
    *delivered = done;
    return finished ? 0 : 1;
}

void StreamBuffer::MarkEnded()
{
    {
        platform::LockGuard guard(*lock_);
        ended_.store(1);
    }
    dataEvent_->Set();
}

void StreamBuffer::Release()
{
    delete lock_;
    lock_ = nullptr;
    delete dataEvent_;
    dataEvent_ = nullptr;
    delete[] storage_;
    storage_ = nullptr;
    delete this;
}
