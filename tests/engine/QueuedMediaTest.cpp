// Media queued through the public header (VcQueueCast) follow the playing one in the same output
// once its data end: of one format joined sample for sample, of another after a reopen, one end
// told for the whole sequence.
#include <string>
#include <vector>

#include "engine/PcmBytes.h"
#include "engine/PlaybackFixture.h"

namespace {

bool Queue(const std::string& path)
{
    return SetCastURL(path.c_str()) > 0 && VcQueueCast() == 1;
}

}  // namespace

TEST_F(PlaybackTest, AQueuedFileOfTheSameFormatJoinsSampleForSampleAndOneEndIsTold)
{
    auto first = media::Signal(44100, 2, 2.0);
    auto second = media::Signal(44100, 2, 3.0);
    second.erase(second.begin(), second.begin() + 2 * 2 * 44100);  // the signal's third second
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, first));
    ASSERT_TRUE(media::WriteWav16(dir.File("b.wav"), 44100, 2, second));
    Play(dir.File("a.wav"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    ASSERT_TRUE(Queue(dir.File("b.wav")));
    PlayToEnd();
    EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_PLAYING, STATE_ENDED}));
    EXPECT_EQ(host.Count(MSG_NEXT_MEDIUM, NEXT_OPENED), 1);
    EXPECT_EQ(host.Count(MSG_NEXT_MEDIUM, NEXT_HEARD), 1);
    std::vector<int16_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    std::vector<int16_t> played = Played();
    EXPECT_NE(media::Find(played, both), -1) << "the two files heard as one";
    // Positions describe the first file until the second is heard, then the second from 0.
    std::vector<int> positions;
    bool heard = false;
    for (const Notification& note : host.Notifications()) {
        heard = heard || (note.code == MSG_NEXT_MEDIUM && note.data == NEXT_HEARD);
        if (note.code == MSG_POSITION) {
            positions.push_back(note.format.positionSeconds + (heard ? 100 : 0));
        }
    }
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 100}));
}

TEST_F(PlaybackTest, AQueuedFileOfAnotherFormatFollowsAReopenAndAQueuedFailureLetsTheLastEnd)
{
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, media::Signal(44100, 2, 1.0)));
    ASSERT_TRUE(media::WriteWav16(dir.File("b.wav"), 22050, 1, media::Signal(22050, 1, 1.0)));
    Play(dir.File("a.wav"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    ASSERT_TRUE(Queue(dir.File("b.wav")));
    ASSERT_TRUE(host.RunUntil([&] { return host.Has(MSG_NEXT_MEDIUM, NEXT_OPENED); }, 20000));
    ASSERT_TRUE(Queue(dir.File("missing.wav")));
    ASSERT_TRUE(WaitForState(STATE_ENDED, 60000));
    EXPECT_EQ(host.Count(MSG_NEXT_MEDIUM, NEXT_FAILED), 1);
    EXPECT_EQ(host.Count(MSG_NEXT_MEDIUM, NEXT_HEARD), 1);
    EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_PLAYING, STATE_ENDED}));
    const Notification* last = LastPosition();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->format.sampleRate, 22050);
    EXPECT_EQ(last->format.stereo, 0);
}

TEST_F(PlaybackTest, AQueueWhileNothingPlaysStartsAtOnceAndAStopDropsWhatIsQueued)
{
    EXPECT_EQ(VcQueueCast(), 0) << "nothing stored to queue";
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, media::Signal(44100, 2, 1.0)));
    ASSERT_TRUE(media::WriteWav16(dir.File("long.wav"), 8000, 1, media::Signal(8000, 1, 30.0)));
    EXPECT_EQ(SetCastURL("no-dot"), 6);
    EXPECT_EQ(VcQueueCast(), 0) << "a text StartCast refuses";
    ASSERT_TRUE(Queue(dir.File("a.wav")));
    ASSERT_TRUE(WaitForState(STATE_ENDED, 60000));
    EXPECT_EQ(host.States(), (std::vector<VcLParam>{STATE_PLAYING, STATE_ENDED}));
    host.Clear();
    Play(dir.File("long.wav"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    ASSERT_TRUE(Queue(dir.File("a.wav")));
    StopCast();
    ASSERT_TRUE(WaitForState(STATE_STOPPED));
    Play(dir.File("a.wav"));
    ASSERT_TRUE(WaitForState(STATE_ENDED, 60000));
    EXPECT_EQ(host.Count(MSG_NEXT_MEDIUM), 0) << "the stop dropped the queued file";
}
