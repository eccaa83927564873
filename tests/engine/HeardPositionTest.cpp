// The position told to the host follows what is heard: the decoder's place less what the output
// still holds, bounded by the decoder's own whole seconds, never going back within one count.
#include <gtest/gtest.h>

#include "engine/HeardPosition.h"

using namespace vexacast;

namespace {

constexpr int64_t kRate = 176400;  // 44.1 kHz, 16-bit stereo

TEST(HeardPosition, FollowsTheSoundAsItIsHeard)
{
    struct Step {
        uint64_t written;     // the output's count of bytes taken over its life
        int32_t decoder;      // the decoder's whole seconds, -1 once closed
        uint32_t queued;      // of what was written, still to play
        bool atLastSample;
        int32_t heard;
    };
    // The count starts 1000 bytes into the output's life, the decoder at second 2 (a seek).
    const Step steps[] = {
        {1000, 2, 0, false, 2},
        {1000 + kRate, 2, kRate, false, 2},      // a second written, held short of the decoder's next
        {1000 + kRate, 3, kRate / 2, false, 2},  // the decoder reached second 3: half of it heard
        {1000 + kRate, 3, 0, false, 3},
        {1000 + 2 * kRate, 3, 0, false, 3},      // held short of second 4, which it has not reached
        {1000 + 2 * kRate, 3, kRate, false, 3},  // a look with more queued never goes back
        {1000 + 3 * kRate, -1, 0, true, 4},      // closed: all counted; the last sample's second
        {1000 + 3 * kRate, -1, 0, false, 4},
    };
    HeardPosition position;
    position.Restart(2, kRate, 1000);
    for (const Step& step : steps) {
        position.Count(step.written, step.decoder, kRate);
        EXPECT_EQ(position.Heard(step.queued, kRate, step.atLastSample), step.heard)
            << "written " << step.written << ", queued " << step.queued;
    }
}

TEST(HeardPosition, ARestartCountsFromTheNewPlaceAndAnUnknownRateIsZero)
{
    HeardPosition position;
    position.Restart(10, kRate, 0);
    position.Count(5 * kRate, 15, kRate);
    EXPECT_EQ(position.Heard(0, kRate, false), 15);
    position.Restart(1, kRate, 5 * kRate);  // a seek back
    EXPECT_EQ(position.Heard(0, kRate, false), 1);
    // A stream that seeks: the output laid half a second of silence ahead while it waited.
    position.Restart(10, kRate, 5 * kRate);
    position.Count(5 * kRate, 10, kRate);
    EXPECT_EQ(position.Heard(kRate / 2, kRate, false), 10);
    // All counted, all heard, the end not yet noticed: still the last sample's second.
    position.Restart(0, kRate, 0);
    position.Count(3 * kRate, -1, kRate);
    EXPECT_EQ(position.Heard(0, kRate, false), 2);
    position.Restart(0, 0, 0);
    position.Count(1000, 0, 0);
    EXPECT_EQ(position.Heard(0, 0, false), 0);
}

}  // namespace
