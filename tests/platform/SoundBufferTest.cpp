// The POSIX sound buffer: the owner's locked region is its own until Unlock commits it, so what
// plays (and is recorded) is always whole commits; and a recording holds exactly what was heard,
// across a stop that drops the sound the device still held.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/SoundBuffer.h"
#include "platform/Thread.h"
#include "platform/posix/testing/SteppedOutput.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

using platform::PcmFormat;
using platform::SoundBuffer;

constexpr PcmFormat kMono8{1, 8000, 8, 1, 8000};
constexpr PcmFormat kStereo16{2, 44100, 16, 4, 176400};

struct Region {
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
};

bool Fill(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, const uint8_t* from)
{
    Region r;
    if (!buffer->Lock(offset, bytes, &r.part1, &r.bytes1, &r.part2, &r.bytes2)) {
        return false;
    }
    std::memcpy(r.part1, from, r.bytes1);
    if (r.bytes2 != 0) {
        std::memcpy(r.part2, from + r.bytes1, r.bytes2);
    }
    return buffer->Unlock(r.part1, r.bytes1, r.part2, r.bytes2);
}

std::vector<uint8_t> Read(SoundBuffer* buffer, uint32_t offset, uint32_t bytes)
{
    Region r;
    std::vector<uint8_t> out;
    if (buffer->Lock(offset, bytes, &r.part1, &r.bytes1, &r.part2, &r.bytes2)) {
        out.assign(static_cast<uint8_t*>(r.part1), static_cast<uint8_t*>(r.part1) + r.bytes1);
        if (r.bytes2 != 0) {
            out.insert(out.end(), static_cast<uint8_t*>(r.part2), static_cast<uint8_t*>(r.part2) + r.bytes2);
        }
        buffer->Unlock(r.part1, 0, r.part2, 0);
    }
    return out;
}

// Waits, as long as it takes, for the play cursor to reach at least bytes (no wrap).
uint32_t WaitForCursor(SoundBuffer* buffer, uint32_t bytes)
{
    uint32_t cursor = 0;
    while (buffer->GetCurrentPosition(&cursor) && cursor < bytes) {
        platform::SleepMs(1);
    }
    return cursor;
}

TEST(SoundBufferLock, ARegionIsTheOwnersUntilUnlockCommitsIt)
{
    platform::posix::testing::UseSteppedOutput(true);
    std::unique_ptr<platform::SoundDevice> device = platform::SoundDevice::Create();
    std::unique_ptr<SoundBuffer> buffer = device->CreateBuffer(kMono8, 1000);
    platform::posix::testing::UseSteppedOutput(false);
    ASSERT_NE(buffer, nullptr);
    std::vector<uint8_t> ones(300, 1);
    // |-- 200 --|                      ...       |-- 100 --|   a region across the end
    ASSERT_TRUE(Fill(buffer.get(), 900, 300, ones.data()));
    Region r;
    ASSERT_TRUE(buffer->Lock(850, 200, &r.part1, &r.bytes1, &r.part2, &r.bytes2));
    EXPECT_EQ(r.bytes1, 150u);
    EXPECT_EQ(r.bytes2, 50u);
    // The region comes out as the ring holds it: 50 unwritten bytes, then what was committed.
    std::vector<uint8_t> expected(200, 0);
    std::fill(expected.begin() + 50, expected.end(), 1);
    std::vector<uint8_t> seen(static_cast<uint8_t*>(r.part1), static_cast<uint8_t*>(r.part1) + 150);
    seen.insert(seen.end(), static_cast<uint8_t*>(r.part2), static_cast<uint8_t*>(r.part2) + 50);
    EXPECT_EQ(seen, expected);
    // One region at a time, and only its own pointers commit it.
    void* p1 = nullptr;
    uint32_t b1 = 0;
    EXPECT_FALSE(buffer->Lock(0, 10, &p1, &b1, nullptr, nullptr));
    EXPECT_FALSE(buffer->Unlock(ones.data(), 150, r.part2, 50));
    EXPECT_FALSE(buffer->Unlock(r.part1, 151, r.part2, 50));
    std::memset(r.part1, 7, 150);
    std::memset(r.part2, 7, 50);
    // Unlock commits the bytes it is told were written; the rest of the region stays as it was.
    ASSERT_TRUE(buffer->Unlock(r.part1, 100, r.part2, 0));
    std::vector<uint8_t> after = Read(buffer.get(), 850, 200);
    std::vector<uint8_t> want(200, 1);
    std::fill(want.begin(), want.begin() + 100, 7);
    EXPECT_EQ(after, want);
    EXPECT_FALSE(buffer->Lock(1000, 1, &p1, &b1, nullptr, nullptr));
    EXPECT_FALSE(buffer->Lock(0, 1001, &p1, &b1, nullptr, nullptr));
}

// The owner rewrites the whole ring over and over while it plays: each 10 ms the device is handed
// comes from one commit, never from a region half written.
TEST(SoundBufferLock, WhatPlaysIsNeverARegionHalfWritten)
{
    media::TempDir dir;
    media::UseVirtualOutput(dir.File("rec.wav"), 20.0);
    std::unique_ptr<platform::SoundDevice> device = platform::SoundDevice::Create();
    std::unique_ptr<SoundBuffer> buffer = device->CreateBuffer(kMono8, 8000);
    ASSERT_NE(buffer, nullptr);
    std::vector<uint8_t> fill(8000, 1);
    ASSERT_TRUE(Fill(buffer.get(), 0, 8000, fill.data()));
    ASSERT_TRUE(buffer->Play());
    uint32_t last = 0;
    int laps = 0;
    for (uint8_t value = 2; laps < 2; value = value == 255 ? 2 : value + 1) {
        std::fill(fill.begin(), fill.end(), value);
        ASSERT_TRUE(Fill(buffer.get(), 0, 8000, fill.data()));
        uint32_t cursor = 0;
        ASSERT_TRUE(buffer->GetCurrentPosition(&cursor));
        laps += cursor < last ? 1 : 0;
        last = cursor;
    }
    ASSERT_TRUE(buffer->Stop());
    buffer.reset();
    media::Wav wav;
    ASSERT_TRUE(media::ReadWav(dir.File("rec.wav"), &wav));
    ASSERT_GE(wav.data.size(), 16000u);
    for (size_t block = 0; block + 80 <= wav.data.size(); block += 80) {
        for (size_t i = block; i < block + 80; ++i) {
            ASSERT_EQ(wav.data[i], wav.data[block]) << "at byte " << i;
        }
    }
    unsetenv("VEXACAST_RECORD");
}

// A stop drops what the device held unheard; it is handed again after the restart and recorded
// once, so the recording is the ring's sound from the start, without a repeat.
TEST(SoundBufferRecording, HoldsWhatWasHeardAcrossAStop)
{
    media::TempDir dir;
    media::UseVirtualOutput(dir.File("rec.wav"), 4.0);
    std::unique_ptr<platform::SoundDevice> device = platform::SoundDevice::Create();
    constexpr uint32_t kSize = 352800;  // 2 s
    std::unique_ptr<SoundBuffer> buffer = device->CreateBuffer(kStereo16, kSize);
    ASSERT_NE(buffer, nullptr);
    std::vector<uint8_t> ring(kSize);
    for (uint32_t i = 0; i < kSize; ++i) {
        ring[i] = static_cast<uint8_t>(i * 7 % 251);
    }
    ASSERT_TRUE(Fill(buffer.get(), 0, kSize, ring.data()));
    ASSERT_TRUE(buffer->Play());
    WaitForCursor(buffer.get(), kSize / 8);
    ASSERT_TRUE(buffer->Stop());
    uint32_t stopped = 0;
    ASSERT_TRUE(buffer->GetCurrentPosition(&stopped));
    ASSERT_TRUE(buffer->Play());
    WaitForCursor(buffer.get(), stopped + kSize / 8);
    ASSERT_TRUE(buffer->Stop());
    uint32_t end = 0;
    ASSERT_TRUE(buffer->GetCurrentPosition(&end));
    buffer.reset();
    unsetenv("VEXACAST_RECORD");
    media::Wav wav;
    ASSERT_TRUE(media::ReadWav(dir.File("rec.wav"), &wav));
    ASSERT_GT(wav.data.size(), 0u);
    EXPECT_EQ(wav.data.size() % kSize, end);
    for (size_t i = 0; i < wav.data.size(); ++i) {
        ASSERT_EQ(wav.data[i], ring[i % kSize]) << "at byte " << i;
    }
}

}  // namespace
