// POSIX sound: a feeder thread per buffer hands the bytes at the play cursor, with volume and pan
// applied, to a sink (ALSA or the virtual device) and to the recording of what plays.
//
// The owner writes through a private staging region: Lock copies the region out of the ring and
// Unlock copies it back under the buffer's mutex, so the feeder never reads bytes while the
// owner writes them, and waits at most for that copy, never for a decode.
#include "platform/SoundBuffer.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Settings.h"
#include "platform/posix/LibraryHold.h"
#include "platform/posix/SoundRecording.h"
#include "platform/posix/SoundSink.h"
#include "platform/posix/testing/SteppedOutput.h"

namespace vexacast::platform {
namespace {

std::atomic<bool> steppedOutput{false};
std::atomic<uint32_t> steppedCursor{0};
std::atomic<uint32_t> steppedWriteLead{0};

int32_t ScaleSample(int32_t sample, double factor)
{
    return static_cast<int32_t>(std::lround(sample * factor));
}

}  // namespace

// How the play cursor moves: a feeder thread hands the sound to a sink, or the test steps it.
enum class Mode { Feeder, Stepped };

struct SoundBuffer::State {
    Mode mode = Mode::Feeder;
    PcmFormat format;
    std::unique_ptr<posix::SoundSink> sink;            // feeder mode
    std::unique_ptr<posix::SoundRecording> recording;  // feeder mode

    std::mutex mutex;  // everything below
    std::condition_variable wake;
    std::vector<uint8_t> memory;   // the ring: written only by Unlock, read by the feeder
    std::vector<uint8_t> staging;  // what Lock hands out; the owner's alone until Unlock
    bool locked = false;
    uint32_t lockedOffset = 0;
    uint32_t lockedFirst = 0;   // bytes of the first part, from lockedOffset
    uint32_t lockedSecond = 0;  // bytes of the second part, from 0
    bool playing = false;
    bool feederIdle = true;  // the feeder is not inside a chunk
    bool quit = false;
    uint32_t handedPos = 0;   // next byte to hand to the sink
    uint32_t inHand = 0;      // bytes from handedPos on that the feeder has taken into its chunk
    uint32_t delayBytes = 0;  // handed but not yet heard, as the sink last said
    int32_t volume = 0;
    int32_t pan = 0;
    std::thread feeder;

    uint32_t Size() const { return static_cast<uint32_t>(memory.size()); }

    uint32_t CursorLocked() const
    {
        uint32_t size = Size();
        if (mode == Mode::Stepped) {
            return steppedCursor.load() % size;
        }
        return (handedPos + size - (delayBytes % size)) % size;
    }

    uint32_t WriteCursorLocked() const
    {
        if (mode == Mode::Stepped) {
            return (steppedCursor.load() + steppedWriteLead.load()) % Size();
        }
        return (handedPos + inHand) % Size();
    }

    // Amplitude factors of the two channels: 10^(attenuation / 2000).
    void FactorsLocked(double* left, double* right) const
    {
        double base = std::pow(10.0, volume / 2000.0);
        *left = base * (pan > 0 ? std::pow(10.0, -pan / 2000.0) : 1.0);
        *right = base * (pan < 0 ? std::pow(10.0, pan / 2000.0) : 1.0);
    }

    void ApplyGain(uint8_t* bytes, uint32_t count, double left, double right) const
    {
        if (left == 1.0 && right == 1.0) {
            return;
        }
        bool stereo = format.channels == 2;
        if (format.bitsPerSample == 16) {
            for (uint32_t i = 0; i + 1 < count; i += 2) {
                double factor = (stereo && (i / 2) % 2 == 1) ? right : left;
                int16_t s;
                std::memcpy(&s, bytes + i, 2);
                int32_t v = ScaleSample(s, factor);
                s = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
                std::memcpy(bytes + i, &s, 2);
            }
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                double factor = (stereo && i % 2 == 1) ? right : left;
                bytes[i] = static_cast<uint8_t>(128 + ScaleSample(bytes[i] - 128, factor));
            }
        }
    }

    void Feed()
    {
        uint32_t size = Size();
        uint32_t chunkFrames = format.sampleRate / 100 > 0 ? format.sampleRate / 100 : 1;
        uint32_t chunkBytes = chunkFrames * format.blockAlign;
        std::vector<uint8_t> chunk(chunkBytes);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            feederIdle = true;
            wake.notify_all();
            wake.wait(lock, [this] { return quit || playing; });
            if (quit) {
                return;
            }
            feederIdle = false;
            uint32_t start = handedPos;
            for (uint32_t done = 0; done < chunkBytes;) {
                uint32_t pos = (start + done) % size;
                uint32_t n = chunkBytes - done <= size - pos ? chunkBytes - done : size - pos;
                std::memcpy(chunk.data() + done, memory.data() + pos, n);
                done += n;
            }
            inHand = chunkBytes;
            double left = 1.0;
            double right = 1.0;
            FactorsLocked(&left, &right);
            lock.unlock();
            ApplyGain(chunk.data(), chunkBytes, left, right);
            bool ok = sink->Write(chunk.data(), chunkFrames);
            if (ok) {
                recording->Played(chunk.data(), chunkBytes);
            }
            uint32_t delay = sink->DelayFrames() * format.blockAlign;
            lock.lock();
            // Counted as handed even when a Stop came meanwhile: Stop then takes back only what
            // the sink says was not heard.
            handedPos = (start + chunkBytes) % size;
            inHand = 0;
            delayBytes = delay;
            if (!ok) {
                playing = false;
            }
        }
    }

    // With the feeder idle: what the sink still holds is never heard, and the cursor stays at
    // what was.
    void DropUnheard()
    {
        uint32_t unheard = sink->DelayFrames() * format.blockAlign % Size();
        handedPos = (handedPos + Size() - unheard) % Size();
        delayBytes = 0;
        sink->Drop();
        recording->TakeBack(unheard);
    }
};

SoundBuffer::SoundBuffer(std::unique_ptr<State> state) : state_(std::move(state)) {}

SoundBuffer::~SoundBuffer()
{
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->quit = true;
        state_->wake.notify_all();
    }
    if (state_->feeder.joinable()) {
        state_->feeder.join();
        state_->DropUnheard();  // the feeder is gone: nothing else touches the state now
    }
}

bool SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                       void** part2, uint32_t* bytes2)
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    uint32_t size = state_->Size();
    if (state_->locked || offset >= size || bytes > size) {
        return false;
    }
    uint32_t first = bytes <= size - offset ? bytes : size - offset;
    uint8_t* staging = state_->staging.data();
    // The region comes out as the ring holds it: what the owner leaves unwritten stays so.
    std::memcpy(staging, state_->memory.data() + offset, first);
    std::memcpy(staging + first, state_->memory.data(), bytes - first);
    state_->locked = true;
    state_->lockedOffset = offset;
    state_->lockedFirst = first;
    state_->lockedSecond = 0;
    *part1 = staging;
    *bytes1 = first;
    if (part2 != nullptr && bytes2 != nullptr) {
        state_->lockedSecond = bytes - first;
        *part2 = bytes > first ? staging + first : nullptr;
        *bytes2 = bytes - first;
    }
    return true;
}

bool SoundBuffer::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2)
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    uint8_t* staging = state_->staging.data();
    if (!state_->locked || part1 != staging || bytes1 > state_->lockedFirst ||
        bytes2 > state_->lockedSecond || (bytes2 != 0 && part2 != staging + state_->lockedFirst)) {
        return false;
    }
    std::memcpy(state_->memory.data() + state_->lockedOffset, staging, bytes1);
    std::memcpy(state_->memory.data(), staging + state_->lockedFirst, bytes2);
    state_->locked = false;
    return true;
}

bool SoundBuffer::Play()
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->playing = true;
    state_->wake.notify_all();
    return true;
}

bool SoundBuffer::Stop()
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (!state_->playing) {
        return true;
    }
    state_->playing = false;
    if (state_->mode != Mode::Feeder) {
        return true;
    }
    // The feeder finishes its chunk within a period.
    state_->wake.wait(lock, [this] { return state_->feederIdle; });
    state_->DropUnheard();
    return true;
}

bool SoundBuffer::GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor)
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    *playCursor = state_->CursorLocked();
    if (writeCursor != nullptr) {
        *writeCursor = state_->WriteCursorLocked();
    }
    return true;
}

bool SoundBuffer::SetVolume(int32_t volume)
{
    if (volume > 0 || volume < -10000) {
        return false;
    }
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->volume = volume;
    return true;
}

bool SoundBuffer::GetVolume(int32_t* volume)
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    *volume = state_->volume;
    return true;
}

bool SoundBuffer::SetPan(int32_t pan)
{
    if (pan > 10000 || pan < -10000) {
        return false;
    }
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->pan = pan;
    return true;
}

bool SoundBuffer::GetPan(int32_t* pan)
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    *pan = state_->pan;
    return true;
}

struct SoundDevice::State {};  // no system object: the buffers reach the sinks themselves

SoundDevice::SoundDevice(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<SoundDevice> SoundDevice::Create()
{
    return std::unique_ptr<SoundDevice>(new SoundDevice(nullptr));
}

SoundDevice::~SoundDevice() = default;

bool SoundDevice::SetCooperativeLevel(WindowHandle, int)
{
    return true;
}

std::unique_ptr<SoundBuffer> SoundDevice::CreateBuffer(const PcmFormat& format, uint32_t bytes)
{
    if (format.channels == 0 || format.sampleRate == 0 || format.blockAlign == 0 || bytes == 0 ||
        bytes % format.blockAlign != 0) {
        return nullptr;
    }
    auto state = std::make_unique<SoundBuffer::State>();
    state->format = format;
    state->memory.assign(bytes, 0);
    state->staging.assign(bytes, 0);
    if (steppedOutput.load()) {
        state->mode = Mode::Stepped;
        return std::make_unique<SoundBuffer>(std::move(state));
    }
    state->sink = posix::SoundSink::Open(format);
    if (state->sink == nullptr) {
        return nullptr;
    }
    state->recording = std::make_unique<posix::SoundRecording>(GetSetting("VEXACAST_RECORD"), format);
    // The buffer owns the state and joins the feeder before the state goes.
    state->feeder = std::thread([raw = state.get()] {
        posix::HoldLibraryWhileThreadLives();
        raw->Feed();
    });
    return std::make_unique<SoundBuffer>(std::move(state));
}

namespace posix::testing {

void UseSteppedOutput(bool on)
{
    steppedOutput = on;
}

void SetSteppedPlayCursor(uint32_t cursor)
{
    steppedCursor = cursor;
}

void SetSteppedWriteLead(uint32_t bytes)
{
    steppedWriteLead = bytes;
}

}  // namespace posix::testing

}  // namespace vexacast::platform
