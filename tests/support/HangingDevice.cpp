#include "support/HangingDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

HangingDevice::HangingDevice(const media::TempDir& dir) : fifo_(dir.File("device-44100"))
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

bool HangingDevice::ReleaseAndWaitForClose(int timeoutMs)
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
