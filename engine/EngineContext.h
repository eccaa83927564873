// What the controller (host's thread) and the engine thread share.
#pragma once

#include <atomic>
#include <cstdint>

#include "input/StreamLimits.h"
#include "platform/Types.h"

namespace vexacast {

class MpegDecoder;
class WaveDecoder;
class VorbisDecoder;
class SoundOutput;
class Equalizer;
namespace platform {
class Event;
class Thread;
}  // namespace platform

struct EngineContext {
    virtual ~EngineContext() = default;  // closes nothing

    // Created by the engine thread and kept until it ends.
    MpegDecoder* mpegDecoder = nullptr;
    WaveDecoder* waveDecoder = nullptr;
    VorbisDecoder* vorbisDecoder = nullptr;
    // Created by the engine thread, destroyed with the context once the thread has ended (see
    // PlayerController); the host's thread reaches it for volume and pan.
    std::atomic<SoundOutput*> output{nullptr};
    Equalizer* equalizer = nullptr;

    // Engine thread only.
    int32_t outputOpen = 0;
    int32_t paused = 0;
    int32_t lastPosition = -1;
    int32_t formatRate = 0;
    int32_t formatStereo = 0;
    int32_t formatSixteenBit = 0;

    // The host's volume and pan (hundredths of a decibel) for the next output the engine opens:
    // written by the controller, read by the engine thread as it opens the output.
    std::atomic<int32_t> volume{0};
    std::atomic<int32_t> pan{0};

    // Set by the controller before the engine thread may use them.
    bool waveform = false;  // every refill is shown to the host as a waveform
    StreamLimits streamLimits;  // how long each network medium the engine opens waits
    platform::Thread* thread = nullptr;
    platform::ThreadId threadId = 0;
    platform::Event* readyEvent = nullptr;
    platform::WindowHandle callbackWindow = nullptr;
};

}  // namespace vexacast
