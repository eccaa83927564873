// ExitVexaCast returns although the engine is held in a device that hangs: the engine is left to
// finish by itself, with what it uses kept alive, and a fresh engine starts meanwhile.
#include <gtest/gtest.h>

#include "VexaCast.h"
#include "support/HangingDevice.h"
#include "support/Media.h"
#include "support/TestHost.h"

TEST(StuckEngine, ExitReturnsAndTheEngineFinishesByItselfLater)
{
    media::TempDir dir;
    ASSERT_TRUE(media::WriteWav16(dir.File("held.wav"), 44100, 2, media::Signal(44100, 2, 0.5)));
    ASSERT_TRUE(media::WriteWav16(dir.File("fresh.wav"), 22050, 2, media::Signal(22050, 2, 0.5)));
    HangingDevice device(dir);
    ASSERT_TRUE(device.ok());

    TestHost host;
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    SetCastURL(dir.File("held.wav").c_str());
    StartCast();
    // The engine handles its commands in order: it opens the output for the play, and is held
    // there, before it sees the stop and the quit that ExitVexaCast posts.
    ExitVexaCast();

    // A fresh engine plays, at another rate, while the old one is still held.
    host.Clear();
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    SetCastURL(dir.File("fresh.wav").c_str());
    StartCast();
    EXPECT_TRUE(host.RunUntil([&] { return host.Has(MSG_STATE, STATE_ENDED); }, 20000));
    ExitVexaCast();

    // Released, the old engine goes on by itself: it plays, stops and closes its device.
    EXPECT_TRUE(device.ReleaseAndWaitForClose(20000)) << "the old engine was not held in the device";
}
