// A host that plays media through the public header onto the virtual output, and reads back
// what was played.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VexaCast.h"
#include "support/Media.h"
#include "support/TestHost.h"

class PlaybackTest : public ::testing::Test {
protected:
    static constexpr double kSpeed = 4.0;
    // 100 ms of 44.1 kHz 16-bit stereo.
    static constexpr size_t kTrailBytes = 17640;

    // Times real time that the virtual output plays at; 1 for a source that paces itself.
    virtual double OutputSpeed() const { return kSpeed; }

    void SetUp() override
    {
        media::UseVirtualOutput(Recording(), OutputSpeed());
        ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    }

    void TearDown() override { ExitVexaCast(); }

    std::string Recording() const { return dir.File("played.wav"); }

    void Play(const std::string& path)
    {
        ASSERT_GT(SetCastURL(path.c_str()), 0);
        StartCast();
    }

    bool WaitForState(VcLParam state, unsigned timeoutMs = 20000)
    {
        return host.RunUntil([&] { return host.Has(MSG_STATE, state); }, timeoutMs);
    }

    // Waits for the natural end, which is told once the last sample has been heard, and for a
    // little of the silence after it (tests look at what follows the sound), then stops the
    // module.
    void PlayToEnd()
    {
        ASSERT_TRUE(WaitForState(STATE_ENDED, 60000));
        size_t atEnd = PlayedBytes();
        ASSERT_TRUE(host.RunUntil([&] { return PlayedBytes() >= atEnd + kTrailBytes; }, 10000));
        ExitVexaCast();
    }

    std::vector<int16_t> Played()
    {
        media::Wav wav;
        if (!media::ReadWav(Recording(), &wav)) {
            return {};
        }
        return media::Samples16(wav);
    }

    size_t PlayedBytes() { return media::ReadFile(Recording()).size(); }

    // The newest MSG_POSITION the host received, or null.
    const Notification* LastPosition() const
    {
        const Notification* last = nullptr;
        for (const auto& note : host.Notifications()) {
            last = note.code == MSG_POSITION ? &note : last;
        }
        return last;
    }

    media::TempDir dir;
    TestHost host;
};

// Every sample of expected, at the place where the recording's sound begins, within tolerance.
inline ::testing::AssertionResult PlayedAsExpected(const std::vector<int16_t>& played,
                                                   const std::vector<int16_t>& expected, int tolerance)
{
    size_t e = media::FirstNonZero(expected);
    size_t p = media::FirstNonZero(played);
    if (e == expected.size() || p == played.size() || p < e) {
        return ::testing::AssertionFailure() << "no sound recorded";
    }
    size_t start = p - e;
    if (played.size() - start < expected.size()) {
        return ::testing::AssertionFailure()
               << "recording too short: " << played.size() - start << " of " << expected.size();
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::abs(played[start + i] - expected[i]) > tolerance) {
            return ::testing::AssertionFailure() << "sample " << i << ": played " << played[start + i]
                                                 << ", expected " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}
