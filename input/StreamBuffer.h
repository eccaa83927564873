// The byte ring between the network receiver (the one producer) and the decoder on the engine
// thread (the one consumer). The reader blocks on the data event; the writer never blocks in a
// write: it checks FreeSpace first and, when there is too little, waits for the space event.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "input/StreamLimits.h"
#include "platform/Event.h"
#include "platform/Lock.h"

namespace vexacast {

class StreamBuffer {
public:
    static constexpr uint32_t kReadWaitMs = StreamLimits::kReadWaitMs;
    // Less than this in the stall limit (kReadWaitMs unless Init is told another) is no stream at
    // all: the slowest MPEG audio brings 3000 bytes in 3 s.
    static constexpr uint32_t kProgressBytes = 1024;

    StreamBuffer() = default;
    ~StreamBuffer() = default;  // once neither the producer nor the consumer uses it
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // Once, before any other call. The storage is not cleared. stallMs is the stall limit below.
    void Init(uint32_t capacity, uint32_t stallMs = kReadWaitMs);
    // Producer. count must not exceed FreeSpace(); unread bytes would be overwritten.
    void Write(const void* source, uint32_t count);
    // Consumer. Delivers what is waiting, up to count, as soon as any of it is there, waiting at
    // most waitMs for the first byte. 1 while more may follow (with *delivered 0 when nothing came
    // in waitMs); 0 at the end: the call that takes the last byte of an ended buffer, an ended
    // and empty buffer, or an empty one that has had less than kProgressBytes written in the last
    // stall limit (a stalled stream). With giveUp, a wait also ends (with 0) as soon as giveUp
    // answers true, asked whenever a message reaches the reader's queue: a stop waiting for the
    // reader does not sit out a stalled stream.
    using GiveUp = bool (*)();
    int32_t Read(void* destination, uint32_t count, uint32_t* delivered, uint32_t waitMs = kReadWaitMs,
                 GiveUp giveUp = nullptr);
    // Producer: waits until the consumer has taken bytes since the last wait (or the previous
    // one came back), WakeProducer is called, or timeoutMs passes.
    void WaitForSpace(uint32_t timeoutMs);
    // Any thread: ends the producer's wait for space, now or, if it does not wait, its next one.
    void WakeProducer();
    // Consumer: copies what is waiting, up to count, without taking it. Returns the bytes copied.
    uint32_t Peek(void* destination, uint32_t count);
    // Consumer, before its first Read: waits until the next write or the end, or timeoutMs.
    void WaitForWrite(uint32_t timeoutMs);
    // Any thread: no stretch of kProgressBytes has been written in the last stall limit.
    bool Stalled();
    // Any thread. One byte is held in reserve when data are waiting: capacity - waiting - 1.
    uint32_t FreeSpace();
    // Any thread: capacity - FreeSpace().
    uint32_t Level();
    // Any thread: Level() in percent of the capacity, rounded down (so never 100 while the
    // one-byte reserve holds).
    uint32_t LevelPercent();
    uint32_t Capacity() const { return capacity_; }
    // Any thread: no more data will come.
    void MarkEnded();
    // Producer: a stream that brings its data in pieces far apart (HLS segments) is stalled only
    // after stallMs without a stretch of data.
    void SetStallLimit(uint32_t stallMs);
    // Producer, while the consumer takes nothing (a seek it waits for): drops what is waiting and
    // the end, as if nothing had been written yet.
    void Restart();
    bool IsEnded() const { return ended_.load(); }

private:
    enum class Woke { Data, Timeout, GaveUp };
    uint32_t FreeSpaceLocked() const;
    uint32_t TakeLocked(uint8_t* out, uint32_t count);
    bool StalledLocked(uint64_t now) const;
    Woke WaitForData(uint32_t timeoutMs, GiveUp giveUp);

    std::unique_ptr<uint8_t[]> storage_;
    uint32_t capacity_ = 0;
    uint32_t stallMs_ = kReadWaitMs;  // guarded by lock_ once Init is done
    uint32_t readIndex_ = 0;   // guarded by lock_
    uint32_t writeIndex_ = 0;  // guarded by lock_
    std::unique_ptr<platform::Event> dataEvent_;
    std::unique_ptr<platform::Event> spaceEvent_;  // set by the consumer as it frees room
    std::unique_ptr<platform::Lock> lock_;
    std::atomic<bool> ended_{false};  // written under lock_, read without it by IsEnded
    uint64_t progressAt_ = 0;         // guarded by lock_: when the last stretch was complete
    uint32_t sinceProgress_ = 0;      // guarded by lock_: bytes written since then
};

}  // namespace vexacast
