// A real device through libasound, named by VEXACAST_ALSA_DEVICE ("default" when unset).
#pragma once

#include <alsa/asoundlib.h>

#include <memory>

#include "platform/posix/SoundClock.h"
#include "platform/posix/SoundSink.h"

namespace vexacast::platform::posix {

class AlsaSink final : public SoundSink {
public:
    // Null when the device does not open or cannot play the format.
    static std::unique_ptr<AlsaSink> Open(const PcmFormat& format);
    ~AlsaSink() override;

    bool Write(const uint8_t* bytes, uint32_t frames) override;
    uint32_t DelayFrames() override;
    void Drop() override;

private:
    AlsaSink(snd_pcm_t* pcm, uint32_t sampleRate) : pcm_(pcm), clock_(sampleRate, 1.0) {}

    snd_pcm_t* pcm_;
    SoundClock clock_;  // paces a device that keeps no queue
};

}  // namespace vexacast::platform::posix
