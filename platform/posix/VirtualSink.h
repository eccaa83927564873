// No device: the sound is heard at the format's byte rate times VEXACAST_VIRTUAL_SPEED by the
// monotonic clock. It queues one hand-off beside the one being heard, as a device with two
// periods does, so a feeder woken a little late leaves no gap.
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
