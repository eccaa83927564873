// A local name that is not a regular file is refused at its open, whichever reader it names: a
// FIFO nobody writes would hold the engine in open() for good, a device behind a symlink would
// feed a probe for ever. The host hears the failed open at once and the engine stays free for the
// next medium.
#include <sys/stat.h>
#include <unistd.h>

#include "engine/PlaybackFixture.h"

TEST_F(PlaybackTest, WhatIsNotARegularFileFailsToOpenAtOnce)
{
    for (const char* name : {"fifo.mp3", "fifo.wav", "fifo.ogg"}) {
        ASSERT_EQ(mkfifo(dir.File(name).c_str(), 0600), 0) << name;
    }
    for (const char* name : {"folder.mp3", "folder.wav", "folder.ogg"}) {
        ASSERT_EQ(mkdir(dir.File(name).c_str(), 0700), 0) << name;
    }
    struct Link {
        const char* name;
        const char* target;
    } links[] = {
        {"zero.mp3", "/dev/zero"},  // a character device without end
        {"zero.wav", "/dev/zero"},
        {"zero.ogg", "/dev/zero"},
        {"null.mp3", "/dev/null"},  // a character device that ends at once
    };
    for (const Link& link : links) {
        ASSERT_EQ(symlink(link.target, dir.File(link.name).c_str()), 0) << link.name;
    }
    const char* refused[] = {"fifo.mp3", "fifo.wav", "fifo.ogg", "folder.mp3", "folder.wav",
                             "folder.ogg", "zero.mp3", "zero.wav", "zero.ogg", "null.mp3"};
    for (const char* name : refused) {
        host.Clear();
        Play(dir.File(name));
        EXPECT_TRUE(WaitForState(STATE_ENDED)) << name;
        EXPECT_FALSE(host.Has(MSG_STATE, STATE_PLAYING)) << name;
    }

    // The engine was never held: a regular file, named through a symlink, plays whole.
    auto samples = media::Signal(44100, 2, 1.0);
    ASSERT_TRUE(media::WriteWav16(dir.File("a.wav"), 44100, 2, samples));
    ASSERT_EQ(symlink(dir.File("a.wav").c_str(), dir.File("link.wav").c_str()), 0);
    host.Clear();
    Play(dir.File("link.wav"));
    ASSERT_TRUE(WaitForState(STATE_PLAYING));
    PlayToEnd();
    EXPECT_TRUE(PlayedAsExpected(Played(), samples, 0));
}
