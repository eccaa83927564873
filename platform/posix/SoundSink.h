// Where a sound buffer's feeder thread hands the sound: a device of the system, or the virtual
// device paced by the clock. Write blocks as a device does when its queue is full. The feeder
// calls everything, or the buffer's owner while the feeder is idle: never two threads at once.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/SoundBuffer.h"

namespace vexacast::platform::posix {

class SoundSink {
public:
    virtual ~SoundSink() = default;

    // The sink the settings pick for this format; null when there is no device for it.
    static std::unique_ptr<SoundSink> Open(const PcmFormat& format);

    virtual bool Write(const uint8_t* bytes, uint32_t frames) = 0;
    virtual uint32_t DelayFrames() = 0;  // handed but not yet heard
    virtual void Drop() = 0;             // forget what is queued; the next Write starts afresh
};

}  // namespace vexacast::platform::posix
