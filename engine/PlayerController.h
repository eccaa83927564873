// The one object behind the exports: starts the engine thread, turns each request into a posted
// command, converts volume and balance, and ends the engine. Host's thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "common/MediaKind.h"
#include "engine/SoundOutput.h"
#include "input/StreamLimits.h"
#include "platform/Types.h"

namespace vexacast {

struct EngineContext;

class PlayerController {
public:
    // Starts from what the host chose before (the volume and pan an earlier controller was left
    // with, and whether waveforms are wanted), so that the module keeps them across engines.
    explicit PlayerController(const OutputOptions& options = {}) : options_(options) {}
    ~PlayerController();

    // Starts the engine thread and returns once its queue exists. limits: how long the network
    // media it opens wait (today's values unless a test of them asks for shorter ones).
    void Start(platform::WindowHandle callbackWindow, const StreamLimits& limits = {});

    // The kind and the direct-media flag travel with the open: the engine opens what this call
    // asked for, and a later stop closes what it attached, whatever the host has stored since.
    // directMedia as for MpegDecoder::Open.
    void PostOpen(const char* text, MediaKind mediaKind, bool directMedia = true);
    // A medium to follow the playing one once its data end (CMD_QUEUE).
    void PostQueue(const char* text, MediaKind mediaKind, bool directMedia);
    void PostPlay();
    void PostStop();
    void PostPause();
    void PostSeek(int16_t position);
    void PostEqualizer(int32_t enable, const int* clampedValues);

    void SetVolume(int16_t volume);
    int16_t GetVolume();
    void SetBalance(int16_t balance);
    int16_t GetBalance();
    // The volume and pan as last set or read back, and the waveform choice: what the next
    // controller starts from.
    const OutputOptions& Options() const { return options_; }

    // Stops and ends the engine, waiting at most timeoutMs (platform::kInfinite: no limit).
    // False when the engine thread did not end in time (held in a device or a read that hangs):
    // it is then left to finish by itself, never killed, and frees its objects when it ends.
    // Either way the controller may be destroyed and started again afterwards.
    bool Shutdown(uint32_t timeoutMs);

    // The engine thread's queue (for tests that post commands directly).
    platform::ThreadId EngineThreadId() const;

    // Pure conversions between the host's scales and hundredths of a decibel.
    static int32_t VolumeToBuffer(int16_t volume);
    static int16_t VolumeFromBuffer(int32_t value);
    static int32_t BalanceToPan(int16_t balance);
    static int16_t BalanceFromPan(int32_t pan);

private:
    SoundOutput* Output() const;
    void Post(uint32_t command, platform::WParam wParam, platform::LParam lParam);
    // A command that carries a copy of a text, which the engine releases.
    void PostText(unsigned int command, const char* text, MediaKind mediaKind, bool directMedia);
    void KeepVolume(int32_t value);
    void KeepPan(int32_t pan);

    // Held by the controller and by the engine thread: a thread that Shutdown had to leave behind
    // may still use it, so whichever of the two lets go last frees it.
    std::shared_ptr<EngineContext> context_;
    OutputOptions options_;  // host's thread; the engine reads its copy in the context
};

}  // namespace vexacast
