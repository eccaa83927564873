// ExitVexaCast returns although the engine is held in a device that hangs: the engine is left to
// finish by itself, with what it uses kept alive, and a fresh engine starts meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "VexaCast.h"
#include "support/Media.h"
#include "support/TestHost.h"

namespace {

// A sound device that hangs, as a device or a network mount can: ALSA's "default" is a file
// device whose file is named after the sample rate, and the one of 44.1 kHz is a FIFO that nobody
// reads yet. ALSA opens that file when the engine sets the output's format, and the open waits for
// a reader. At other rates the file is a plain one and ALSA plays on in real time.
class HangingDevice {
public:
    // Sets HOME and the output settings, so that the outputs the module opens are ALSA's default.
    // They stay so while the module runs: a held engine reads the settings again when it goes on.
    explicit HangingDevice(const media::TempDir& dir) : fifo_(dir.File("device-44100"))
    {
        std::string config = "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" +
                             dir.File("device-%r") + "\"\n  format \"raw\"\n}\n";
        ok_ = mkfifo(fifo_.c_str(), 0600) == 0 &&
              media::WriteFile(dir.File(".asoundrc"), std::vector<uint8_t>(config.begin(), config.end()));
        setenv("HOME", dir.path().c_str(), 1);
        unsetenv("VEXACAST_OUTPUT");
        unsetenv("VEXACAST_ALSA_DEVICE");
        unsetenv("VEXACAST_RECORD");
    }

    bool ok() const { return ok_; }

    // Comes as the reader, so that a writer held in its open goes on, and reads what it writes
    // until it closes the FIFO. True only when a writer was already waiting: a reader that comes
    // first is told of no hang-up until a writer has come and gone.
    bool ReleaseAndWaitForClose(int timeoutMs)
    {
        int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0) {
            return false;
        }
        std::vector<char> bytes(65536);
        bool closed = false;
        for (;;) {
            pollfd ready{reader, POLLIN, 0};
            if (poll(&ready, 1, timeoutMs) <= 0) {
                break;
            }
            ssize_t got = read(reader, bytes.data(), bytes.size());
            if (got == 0 && (ready.revents & POLLHUP) != 0) {
                closed = true;
                break;
            }
        }
        close(reader);
        return closed;
    }

private:
    std::string fifo_;
    bool ok_ = false;
};

}  // namespace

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
