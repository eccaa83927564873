// No device: the sound is heard at the format's byte rate times VEXACAST_VIRTUAL_SPEED by the
// monotonic clock. A hand-off returns once it has been heard: the feeder is never more than the
// hand-off in flight ahead of the play cursor, well within the lead the output writes at.
#pragma once

#include <memory>

#include "platform/posix/SoundClock.h"
#include "platform/posix/SoundSink.h"

namespace vexacast::platform::posix {

class VirtualSink final : public SoundSink {
public:
    VirtualSink(const PcmFormat& format, double speed) : clock_(format.sampleRate, speed) {}

    bool Write(const uint8_t* bytes, uint32_t frames) override;
    uint32_t DelayFrames() override { return clock_.Queued(); }
    void Drop() override { clock_.Reset(); }

private:
    SoundClock clock_;
};

}  // namespace vexacast::platform::posix
