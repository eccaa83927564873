#include "input/StreamBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/Thread.h"

using namespace vexacast;

namespace {

// A stall limit for the tests of it: short, and still far beyond the steps a test takes before
// it looks.
constexpr uint32_t kShortStallMs = 1000;

// Freed at the end of each test; the storage is 8 bytes so the ring states stay drawable.
class Ring {
public:
    explicit Ring(uint32_t capacity, uint32_t stallMs = StreamBuffer::kReadWaitMs)
        : buffer_(std::make_unique<StreamBuffer>())
    {
        buffer_->Init(capacity, stallMs);
    }
    StreamBuffer* operator->() { return buffer_.get(); }
    StreamBuffer& operator*() { return *buffer_; }

    void Put(const char* text) { buffer_->Write(text, static_cast<uint32_t>(std::strlen(text))); }

    // Reads count bytes; returns them as text with the result and delivered count.
    std::string Take(uint32_t count, int32_t* result = nullptr, uint32_t* delivered = nullptr)
    {
        std::vector<char> out(count + 1, '\0');
        uint32_t got = 0xFFFF;
        int32_t r = buffer_->Read(out.data(), count, &got);
        if (result != nullptr) {
            *result = r;
        }
        if (delivered != nullptr) {
            *delivered = got;
        }
        return std::string(out.data(), got);
    }

private:
    std::unique_ptr<StreamBuffer> buffer_;
};

TEST(StreamBuffer, FreeSpaceKeepsOneByteInReserveOnceDataWait)
{
    Ring ring(8);
    EXPECT_EQ(ring->FreeSpace(), 8u);  // [........] empty: the whole capacity
    EXPECT_EQ(ring->Level(), 0u);
    ring.Put("a");                     // [a.......] r=0 w=1
    EXPECT_EQ(ring->FreeSpace(), 6u);
    EXPECT_EQ(ring->Level(), 2u);
}

TEST(StreamBuffer, WriteEndingAtTheEndOfStorageWrapsTheWriteIndexToZero)
{
    Ring ring(8);
    ring.Put("abc");
    EXPECT_EQ(ring.Take(3), "abc");  // [...|....] r=3 w=3
    ring.Put("defgh");               // [...defgh] r=3 w=0 (wrapped)
    // w below r: r - w - 1 free. Had w stayed at 8 the buffer would count 8 - 3 = 5 waiting.
    EXPECT_EQ(ring->FreeSpace(), 2u);
    EXPECT_EQ(ring->Level(), 6u);
    ring.Put("ij");                  // [ij.defgh] r=3 w=2
    EXPECT_EQ(ring.Take(7), "defghij");
}

TEST(StreamBuffer, ReadAcrossTheEndDeliversTailThenHead)
{
    Ring ring(8);
    ring.Put("abcdef");
    EXPECT_EQ(ring.Take(4), "abcd");  // [....ef..] r=4 w=6
    ring.Put("ghij");                 // [ij..efgh] r=4 w=2
    int32_t result = 0;
    EXPECT_EQ(ring.Take(6, &result), "efghij");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ring->Level(), 0u);
}

TEST(StreamBuffer, ReadOfNothingReturnsAtOnce)
{
    Ring ring(8);
    int32_t result = 0;
    uint32_t delivered = 1;
    ring.Take(0, &result, &delivered);
    EXPECT_EQ(result, 1);  // a wait would have timed out with 0
    EXPECT_EQ(delivered, 0u);
}

TEST(StreamBuffer, TheCallThatTakesTheLastByteOfAnEndedBufferReportsTheEnd)
{
    Ring ring(8);
    ring.Put("wxyz");
    ring->MarkEnded();
    EXPECT_TRUE(ring->IsEnded());
    int32_t result = 0;
    EXPECT_EQ(ring.Take(2, &result), "wx");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ring.Take(2, &result), "yz");  // filled, and still the end
    EXPECT_EQ(result, 0);
}

// A seek of a stream that plays like a file: what waited and the end are dropped, and what the
// producer writes next is all the reader gets.
TEST(StreamBuffer, ARestartDropsWhatWaitsAndTheEnd)
{
    Ring ring(8);
    ring.Put("old");
    ring->MarkEnded();
    ring->Restart();
    EXPECT_FALSE(ring->IsEnded());
    EXPECT_EQ(ring->Level(), 0u);
    ring.Put("new");
    int32_t result = 0;
    EXPECT_EQ(ring.Take(8, &result), "new");
    EXPECT_EQ(result, 1);
}

TEST(StreamBuffer, EndedEmptyBufferEndsAtOnceWithNothing)
{
    Ring ring(8);
    ring->MarkEnded();
    int32_t result = 1;
    uint32_t delivered = 1;
    ring.Take(4, &result, &delivered);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(delivered, 0u);
}

// A read takes what is waiting at once; with nothing waiting it waits for the first bytes, up to
// the caller's limit (1 and nothing: try again) and never past the inactivity limit (0: the end).
TEST(StreamBuffer, ReadTakesWhatIsWaitingAndWaitsOnlyForTheFirstBytes)
{
    Ring ring(16, kShortStallMs);
    ring.Put("abcd");
    int32_t result = 0;
    uint32_t delivered = 0;
    EXPECT_EQ(ring.Take(10, &result, &delivered), "abcd");
    EXPECT_EQ(result, 1);
    char out[4];
    EXPECT_EQ(ring->Read(out, sizeof out, &delivered, 0), 1);  // nothing yet, and no wait
    EXPECT_EQ(delivered, 0u);
    EXPECT_FALSE(ring->Stalled());
    // Four bytes are no stream: once the limit has passed, the empty buffer reads as the end.
    EXPECT_EQ(ring.Take(2, &result, &delivered), "");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ring->Stalled());
}

TEST(StreamBuffer, AnEndedBufferThatWasReadToItsEndStaysEnded)
{
    Ring ring(16);
    ring.Put("ab");
    ring->MarkEnded();
    int32_t result = 1;
    EXPECT_EQ(ring.Take(2, &result), "ab");
    EXPECT_EQ(result, 0);
    uint32_t delivered = 1;
    ring.Take(2, &result, &delivered);  // at once: nothing can follow the end
    EXPECT_EQ(result, 0);
    EXPECT_EQ(delivered, 0u);
}

// A producer that trickles a byte at a time keeps the event busy but brings no stream: the stall
// limit still ends the read, with what arrived. A dozen bytes fall in each limit.
constexpr uint32_t kTrickleMs = kShortStallMs / 12;

struct TrickleRun {
    StreamBuffer* buffer = nullptr;
    std::atomic<bool> stop{false};
    int written = 0;
};

uint32_t Trickle(void* argument)
{
    auto* run = static_cast<TrickleRun*>(argument);
    for (; run->written < 40 && !run->stop.load(); ++run->written) {
        run->buffer->Write("x", 1);
        platform::SleepMs(kTrickleMs);
    }
    run->buffer->MarkEnded();
    return 0;
}

TEST(StreamBuffer, AProducerThatTricklesBytesDoesNotHoldTheReader)
{
    Ring ring(64, kShortStallMs);
    TrickleRun run;
    run.buffer = &*ring;
    std::unique_ptr<platform::Thread> producer = platform::Thread::Start(Trickle, &run);
    ASSERT_NE(producer, nullptr);
    std::vector<uint8_t> chunk(4096);
    uint32_t total = 0;
    int32_t result = 1;
    while (result == 1) {
        uint32_t delivered = 0;
        result = ring->Read(chunk.data(), static_cast<uint32_t>(chunk.size()), &delivered);
        total += delivered;
    }
    run.stop.store(true);
    EXPECT_TRUE(producer->Join(10000));
    EXPECT_GT(total, 0u);
    EXPECT_LT(total, 40u);  // ended by the limit, not by the producer's end
}

struct ProducerRun {
    StreamBuffer* buffer = nullptr;
    std::vector<uint8_t> data;
};

uint32_t Produce(void* argument)
{
    auto* run = static_cast<ProducerRun*>(argument);
    std::mt19937 random(7);
    size_t sent = 0;
    while (sent < run->data.size()) {
        auto block = static_cast<uint32_t>(std::min<size_t>(1 + random() % 700, run->data.size() - sent));
        // As the receiver does: write only with room for twice the block.
        if (run->buffer->FreeSpace() < 2 * block) {
            platform::SleepMs(1);
            continue;
        }
        run->buffer->Write(run->data.data() + sent, block);
        sent += block;
    }
    run->buffer->MarkEnded();
    return 0;
}

TEST(StreamBuffer, ProducerAndConsumerThreadsMoveEveryByteInOrder)
{
    Ring ring(1024);
    ProducerRun run;
    run.buffer = &*ring;
    std::mt19937 random(3);
    for (int i = 0; i < 300000; ++i) {
        run.data.push_back(static_cast<uint8_t>(random()));
    }
    std::unique_ptr<platform::Thread> producer = platform::Thread::Start(Produce, &run);
    ASSERT_NE(producer, nullptr);
    std::vector<uint8_t> received;
    std::vector<uint8_t> chunk(4096);
    int32_t result = 1;
    while (result == 1) {
        uint32_t want = 1 + random() % 2000;
        uint32_t delivered = 0;
        result = ring->Read(chunk.data(), want, &delivered);
        received.insert(received.end(), chunk.begin(), chunk.begin() + delivered);
        if (result == 1) {
            ASSERT_GT(delivered, 0u);  // a waiting read returns with the first bytes, never empty
            ASSERT_LE(delivered, want);
        }
    }
    EXPECT_TRUE(producer->Join(10000));
    EXPECT_EQ(received, run.data);
}

}  // namespace

// A reader that is told to give up (a stop queued for its thread) ends a blocked read at once,
// instead of sitting out the read limit; other messages do not end it.
TEST(StreamBuffer, AReaderToldToGiveUpEndsABlockedRead)
{
    static std::atomic<bool> stopQueued{false};
    auto buffer = std::make_unique<StreamBuffer>();
    buffer->Init(64);
    platform::PeekMessage(nullptr, 0, 0, false);  // the reader's queue
    struct Poster {
        platform::ThreadId reader;
        static uint32_t Main(void* self)
        {
            auto* p = static_cast<Poster*>(self);
            platform::SleepMs(50);
            platform::PostThreadMessage(p->reader, platform::kMsgUser + 1, 0, 0);  // not a stop
            platform::SleepMs(50);
            stopQueued = true;
            platform::PostThreadMessage(p->reader, platform::kMsgUser + 2, 0, 0);
            return 0;
        }
    } poster{platform::Thread::CurrentId()};
    std::unique_ptr<platform::Thread> thread = platform::Thread::Start(Poster::Main, &poster);
    char out[16] = {};
    uint32_t delivered = 0;
    EXPECT_EQ(buffer->Read(out, 10, &delivered, StreamBuffer::kReadWaitMs, [] { return stopQueued.load(); }), 0);
    EXPECT_EQ(delivered, 0u);
    EXPECT_TRUE(stopQueued.load()) << "ended by the give-up, not by the first message";
    thread->Join(platform::kInfinite);
    platform::Message drain;
    while (platform::PeekMessage(&drain, 0, 0, true)) {
    }
    buffer->MarkEnded();
}

// The receiver's wait when the ring is full: each read that frees room wakes it, and so does a
// stop (WakeProducer), also one that came before the wait began.
TEST(StreamBuffer, AProducerWaitingForSpaceWakesAsTheReaderFreesRoomAndOnAStop)
{
    Ring ring(8);
    struct Producer {
        StreamBuffer* buffer;
        std::atomic<bool> stop{false};
        static uint32_t Main(void* self)
        {
            auto* p = static_cast<Producer*>(self);
            StreamBuffer& b = *p->buffer;
            b.Write("abcdefg", 7);  // full: [abcdefg.] with the one-byte reserve
            while (b.FreeSpace() < 4) {
                b.WaitForSpace(platform::kInfinite);
            }
            b.Write("hijk", 4);
            while (!p->stop.load()) {
                b.WaitForSpace(platform::kInfinite);
            }
            return 0;
        }
    } producer{&*ring};
    std::unique_ptr<platform::Thread> thread(platform::Thread::Start(Producer::Main, &producer));
    ASSERT_NE(thread, nullptr);
    std::string taken;
    while (taken.size() < 11) {
        taken += ring.Take(4);
    }
    EXPECT_EQ(taken, "abcdefghijk");
    producer.stop = true;
    ring->WakeProducer();
    EXPECT_TRUE(thread->Join(10000));
}
