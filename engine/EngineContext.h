// What the controller (host's thread) and the engine thread share.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/Equalizer.h"
#include "engine/DecoderSet.h"
#include "engine/SoundOutput.h"
#include "input/StreamLimits.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/Types.h"

namespace vexacast {

struct EngineContext {
    // Made and freed by the engine thread.
    DecoderSet decoders;
    std::unique_ptr<Equalizer> equalizer;
    // Created by the controller before the engine thread starts and destroyed with the context,
    // once the engine thread has ended (see PlayerController); the engine thread opens and closes
    // it, the host's thread reaches it for volume and pan.
    std::unique_ptr<SoundOutput> output;

    // Engine thread only.
    bool outputOpen = false;
    bool paused = false;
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
    std::unique_ptr<platform::Thread> thread;  // the controller's handle: host's thread only
    platform::ThreadId threadId = 0;
    std::unique_ptr<platform::Event> readyEvent;
    platform::WindowHandle callbackWindow = nullptr;
};

}  // namespace vexacast
