// A sound device that hangs, for hosts whose engine must be held in its output.
#pragma once

#include <string>

#include "support/Media.h"

// A sound device that hangs, as a device or a network mount can: ALSA's "default" is a file
// device whose file is named after the sample rate, and the one of 44.1 kHz is a FIFO that nobody
// reads yet. ALSA opens that file when the engine sets the output's format, and the open waits for
// a reader. At other rates the file is a plain one and ALSA plays on in real time.
class HangingDevice {
public:
    // Sets HOME and the output settings, so that the outputs the module opens are ALSA's default.
    // They stay so while the module runs: a held engine reads the settings again when it goes on.
    explicit HangingDevice(const media::TempDir& dir);

    bool ok() const { return ok_; }

    // Comes as the reader, so that a writer held in its open goes on, and reads what it writes
    // until it closes the FIFO. True only when a writer was already waiting: a reader that comes
    // first is told of no hang-up until a writer has come and gone.
    bool ReleaseAndWaitForClose(int timeoutMs);

private:
    std::string fifo_;
    bool ok_ = false;
};
