// The sound device and its looping, lockable buffer, as the output expects them.
//
// A buffer plays its memory in a loop from the play cursor on while told to play. The owner
// writes ahead of the play cursor through Lock/Unlock; a region that crosses the end comes back
// in two parts, the second at offset 0. One region is locked at a time; what is written into it
// plays once Unlock has taken it. Volume and pan are in hundredths of a decibel: volume
// -10000..0 (a positive value is refused and the old one kept), pan -10000..10000 (positive
// attenuates the left channel). Calls may come from several threads.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Types.h"

namespace vexacast::platform {

struct PcmFormat {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint16_t blockAlign = 0;
    uint32_t bytesPerSecond = 0;
};

class SoundBuffer {
public:
    ~SoundBuffer();  // stops and releases the buffer

    bool Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
              uint32_t* bytes2);
    bool Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
    bool Play();  // always looping
    bool Stop();
    // The offset of the next byte to be played and, where writeCursor is given, of the first
    // byte the device has not taken yet: what lies from the play cursor up to the write cursor
    // is already on its way to be heard, and writing there changes nothing that plays.
    bool GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor = nullptr);
    bool SetVolume(int32_t volume);
    bool GetVolume(int32_t* volume);
    bool SetPan(int32_t pan);
    bool GetPan(int32_t* pan);

    struct State;
    explicit SoundBuffer(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

class SoundDevice {
public:
    // The device the settings pick ("alsa" or "virtual"); null when there is none.
    static std::unique_ptr<SoundDevice> Create();
    ~SoundDevice();

    bool SetCooperativeLevel(WindowHandle window, int level);
    // Null when the device cannot play this format.
    std::unique_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format, uint32_t bytes);

    struct State;  // the system's device object, where the backend keeps one
    State* state() const { return state_.get(); }

private:
    explicit SoundDevice(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vexacast::platform
