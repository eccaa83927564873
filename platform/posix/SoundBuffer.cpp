// POSIX sound: a feeder thread per buffer hands the bytes at the play cursor, with volume and pan
// applied, to a sink: ALSA, or a virtual device paced by the monotonic clock.
#include "platform/SoundBuffer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/Settings.h"
#include "platform/posix/LibraryHold.h"
#include "platform/posix/OutputSettings.h"
#include "platform/posix/WavRecorder.h"
#include "platform/posix/testing/SteppedOutput.h"

namespace vexacast::platform {
namespace {

std::atomic<bool> steppedOutput{false};
std::atomic<uint32_t> steppedCursor{0};

// Where the feeder hands the sound. Write blocks as a device would; all calls on the feeder.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool Write(const uint8_t* bytes, uint32_t frames) = 0;
    virtual uint32_t DelayFrames() = 0;  // handed but not yet heard
    virtual void Drop() = 0;             // forget what is queued; the next Write starts afresh
};

// Paces hand-offs by the monotonic clock, as a device would consume them.
class Pacer {
public:
    Pacer(uint32_t sampleRate, double speed) : rate_(sampleRate), speed_(speed) {}

    void Wait(uint32_t frames)
    {
        using namespace std::chrono;
        if (handed_ == 0) {
            start_ = steady_clock::now();
        }
        handed_ += frames;
        auto due = start_ + duration_cast<steady_clock::duration>(
                                duration<double>(static_cast<double>(handed_) / rate_ / speed_));
        std::this_thread::sleep_until(due);
    }

    void Reset() { handed_ = 0; }

private:
    uint32_t rate_;
    double speed_;
    uint64_t handed_ = 0;
    std::chrono::steady_clock::time_point start_;
};

class AlsaSink : public Sink {
public:
    static std::unique_ptr<AlsaSink> Open(const PcmFormat& format)
    {
        std::string device = GetSetting("VEXACAST_ALSA_DEVICE");
        if (device.empty()) {
            device = "default";
        }
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            return nullptr;
        }
        snd_pcm_format_t sampleFormat =
            format.bitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
        // 100 ms of device latency: short enough for a precise cursor, long enough not to starve.
        if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                               format.sampleRate, 1, 100000) < 0) {
            snd_pcm_close(pcm);
            return nullptr;
        }
        return std::unique_ptr<AlsaSink>(new AlsaSink(pcm, format.sampleRate));
    }

    ~AlsaSink() override
    {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }

    bool Write(const uint8_t* bytes, uint32_t frames) override
    {
        uint32_t frameBytes = static_cast<uint32_t>(snd_pcm_frames_to_bytes(pcm_, 1));
        uint32_t handed = 0;
        while (frames > 0) {
            snd_pcm_sframes_t written = snd_pcm_writei(pcm_, bytes, frames);
            if (written < 0) {
                if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) {
                    return false;
                }
                continue;
            }
            frames -= static_cast<uint32_t>(written);
            bytes += static_cast<uint32_t>(written) * frameBytes;
            handed += static_cast<uint32_t>(written);
        }
        // A device that keeps no queue (a null or file device) would take a whole stream at once:
        // such a device is paced by the clock instead.
        if (DelayFrames() == 0) {
            pacer_.Wait(handed);
        } else {
            pacer_.Reset();
        }
        return true;
    }

    uint32_t DelayFrames() override
    {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) {
            return 0;
        }
        return static_cast<uint32_t>(delay);
    }

    void Drop() override
    {
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
        pacer_.Reset();
    }

private:
    AlsaSink(snd_pcm_t* pcm, uint32_t sampleRate) : pcm_(pcm), pacer_(sampleRate, 1.0) {}
    snd_pcm_t* pcm_;
    Pacer pacer_;
};

int32_t ScaleSample(int32_t sample, double factor)
{
    return static_cast<int32_t>(std::lround(sample * factor));
}

}  // namespace

// How the play cursor moves: a feeder thread hands the sound to ALSA; the virtual device derives
// the cursor from the clock when asked (no thread, no wake-ups); the stepped one from the test.
enum class Mode { Feeder, Clock, Stepped };

struct SoundBuffer::State {
    Mode mode = Mode::Feeder;
    PcmFormat format;
    std::vector<uint8_t> memory;
    std::unique_ptr<Sink> sink;

    std::mutex mutex;  // everything below
    std::condition_variable wake;
    bool playing = false;
    bool feederIdle = true;     // the feeder is not inside a chunk
    bool quit = false;
    uint32_t handedPos = 0;     // next byte to hand to the sink
    uint32_t delayBytes = 0;    // handed but not yet heard, as the sink last said
    int32_t volume = 0;
    int32_t pan = 0;
    std::thread feeder;

    // VEXACAST_RECORD as it was when the buffer was made; empty: no recording. Never changes.
    std::string recordPath;

    // Clock mode: bytes played since creation (the cursor is this modulo the size), as of the
    // last Play or Stop, and how many of them were recorded.
    double speed = 1.0;
    uint64_t playedAtAnchor = 0;
    std::chrono::steady_clock::time_point anchor;
    uint64_t recorded = 0;

    uint64_t PlayedLocked() const
    {
        if (!playing) {
            return playedAtAnchor;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - anchor).count();
        auto frames = static_cast<uint64_t>(seconds * format.sampleRate * speed);
        return playedAtAnchor + frames * format.blockAlign;
    }

    uint32_t CursorLocked()
    {
        uint32_t size = static_cast<uint32_t>(memory.size());
        switch (mode) {
        case Mode::Stepped:
            return steppedCursor.load() % size;
        case Mode::Clock: {
            uint64_t played = PlayedLocked();
            RecordUpToLocked(played);
            return static_cast<uint32_t>(played % size);
        }
        default:
            return (handedPos + size - (delayBytes % size)) % size;
        }
    }

    // Records what the clock says was heard since the last look. Only the owner writes the
    // memory, and only ahead of the cursor, so these bytes are final.
    void RecordUpToLocked(uint64_t played)
    {
        if (recordPath.empty() || played <= recorded) {
            return;
        }
        uint32_t size = static_cast<uint32_t>(memory.size());
        double left = 1.0;
        double right = 1.0;
        FactorsLocked(&left, &right);
        std::vector<uint8_t> chunk;
        while (recorded < played) {
            uint32_t pos = static_cast<uint32_t>(recorded % size);
            uint64_t n = std::min<uint64_t>(played - recorded, size - pos);
            chunk.assign(memory.begin() + pos, memory.begin() + pos + static_cast<long>(n));
            ApplyGain(chunk.data(), static_cast<uint32_t>(n), left, right);
            posix::RecordPlayed(recordPath, format, chunk.data(), static_cast<uint32_t>(n));
            recorded += n;
        }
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
        uint32_t size = static_cast<uint32_t>(memory.size());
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
            for (uint32_t i = 0, pos = start; i < chunkBytes; ++i) {
                chunk[i] = memory[pos];
                pos = pos + 1 == size ? 0 : pos + 1;
            }
            double left = 1.0;
            double right = 1.0;
            FactorsLocked(&left, &right);
            lock.unlock();
            ApplyGain(chunk.data(), chunkBytes, left, right);
            bool ok = sink->Write(chunk.data(), chunkFrames);
            if (ok) {
                posix::RecordPlayed(recordPath, format, chunk.data(), chunkBytes);
            }
            uint32_t delay = sink->DelayFrames() * format.blockAlign;
            lock.lock();
            // Counted as handed even when a Stop came meanwhile: Stop then takes back only what
            // the sink says was not heard.
            handedPos = (start + chunkBytes) % size;
            delayBytes = delay;
            if (!ok) {
                playing = false;
            }
        }
    }
};

SoundBuffer::SoundBuffer(std::unique_ptr<State> state) : state_(std::move(state)) {}

SoundBuffer::~SoundBuffer()
{
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        if (state_->mode == Mode::Clock) {
            state_->RecordUpToLocked(state_->PlayedLocked());
        }
        state_->quit = true;
        state_->wake.notify_all();
    }
    if (state_->feeder.joinable()) {
        state_->feeder.join();
    }
}

bool SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                       void** part2, uint32_t* bytes2)
{
    uint32_t size = static_cast<uint32_t>(state_->memory.size());
    if (offset >= size || bytes > size) {
        return false;
    }
    uint32_t first = bytes <= size - offset ? bytes : size - offset;
    *part1 = state_->memory.data() + offset;
    *bytes1 = first;
    if (part2 != nullptr && bytes2 != nullptr) {
        *part2 = bytes > first ? state_->memory.data() : nullptr;
        *bytes2 = bytes - first;
    }
    return true;
}

bool SoundBuffer::Unlock(void*, uint32_t, void*, uint32_t)
{
    return true;
}

bool SoundBuffer::Play()
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    if (state_->playing) {
        return true;
    }
    state_->anchor = std::chrono::steady_clock::now();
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
    if (state_->mode == Mode::Clock) {
        state_->playedAtAnchor = state_->PlayedLocked();
        state_->RecordUpToLocked(state_->playedAtAnchor);
    }
    state_->playing = false;
    if (state_->mode != Mode::Feeder) {
        return true;
    }
    // The cursor freezes at what was heard; the feeder finishes its chunk within a period.
    state_->wake.wait(lock, [this] { return state_->feederIdle; });
    state_->handedPos = state_->CursorLocked();
    state_->delayBytes = 0;
    state_->sink->Drop();
    return true;
}

bool SoundBuffer::GetCurrentPosition(uint32_t* playCursor)
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    *playCursor = state_->CursorLocked();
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
    state->recordPath = GetSetting("VEXACAST_RECORD");
    if (steppedOutput.load()) {
        state->mode = Mode::Stepped;
    } else if (posix::UseVirtualOutput()) {
        state->mode = Mode::Clock;
        state->speed = posix::VirtualSpeed();
    } else {
        state->sink = AlsaSink::Open(format);
        if (state->sink == nullptr) {
            return nullptr;
        }
        // The buffer owns the state and joins the feeder before the state goes.
        state->feeder = std::thread([raw = state.get()] {
            posix::HoldLibraryWhileThreadLives();
            raw->Feed();
        });
    }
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

}  // namespace posix::testing

}  // namespace vexacast::platform
