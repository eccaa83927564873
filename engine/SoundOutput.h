// The module's sound sink: one looping 262,144-byte device buffer, topped up from the decoder
// of the attached medium every 20 ms. Decoders write straight into the locked buffer; the
// equalizer filters there in place and the waveform snapshot is taken from it.
// Engine thread only, except the four volume and pan operations (any thread).
#pragma once

#include <cstdint>

#include "VexaCast.h"
#include "platform/Lock.h"
#include "platform/SoundBuffer.h"
#include "platform/Types.h"

class MpegDecoder;
class VorbisDecoder;
class WaveDecoder;
class Equalizer;
namespace platform {
class Event;
class PeriodicTimer;
}  // namespace platform

class SoundOutput {
public:
    static constexpr uint32_t kBufferBytes = 0x40000;
    static constexpr uint32_t kPrimeBytes = 0x4000;  // at most this much into a stopped buffer
    static constexpr uint32_t kWriteAheadMs = 20;    // first write ahead of a running cursor

    SoundOutput() = default;
    virtual ~SoundOutput();

    void Open(platform::WindowHandle window, const AudioFormat& format, Equalizer* equalizer);
    void Close();
    void Pump(platform::WindowHandle window);
    int32_t Drained();
    void SetPaused(int32_t paused);
    void SeekReset();

    void ApplyVolume(int32_t volume);
    void ApplyPan(int32_t pan);
    // False when no buffer exists (the value is then untouched).
    bool QueryVolume(int32_t* volume);
    bool QueryPan(int32_t* pan);

    bool IsOpen() const { return device_ != nullptr; }
    bool IsPlaying() const { return playing_ != 0; }
    platform::Event* WakeEvent() const { return wakeEvent_; }

    // The decoder slots; the kind picks the slot the pump reads (1 MPEG, 2 Ogg Vorbis, 3 WAV).
    void SetActiveKind(int16_t kind) { activeKind_ = kind; }
    int16_t ActiveKind() const { return activeKind_; }
    void SetMpeg(MpegDecoder* decoder) { mpegDecoder_ = decoder; }
    void SetVorbis(VorbisDecoder* decoder) { vorbisDecoder_ = decoder; }
    void SetWave(WaveDecoder* decoder) { waveDecoder_ = decoder; }
    bool HasDecoder(int16_t kind) const;
    void ClearDecoder(int16_t kind);

    const WaveformBlock& Waveform() const { return waveform_; }
    int32_t WritePos() const { return writePos_; }

    // The free space from the write position to the play cursor (pure).
    static uint32_t FreeSpaceFor(int32_t writePos, uint32_t playCursor);

private:
    uint32_t FreeSpace();
    void SetPlaying(bool on);
    int32_t ReadDecoder(void* destination, uint32_t* count);
    void CloseDecoder();
    void AdvanceWritePos(uint32_t count);

    MpegDecoder* mpegDecoder_ = nullptr;
    VorbisDecoder* vorbisDecoder_ = nullptr;
    WaveDecoder* waveDecoder_ = nullptr;
    int16_t activeKind_ = 1;
    Equalizer* equalizer_ = nullptr;
    platform::Event* wakeEvent_ = nullptr;
    const char* name_ = "DirectSound Plugout";
    platform::SoundBuffer* buffer_ = nullptr;  // guarded by bufferLock_ against the host's thread
    platform::SoundDevice* device_ = nullptr;
    platform::PcmFormat format_;
    int32_t writePos_ = -1;
    int32_t drainWrapped_ = 0;
    int32_t drainStart_ = -1;
    int32_t lastPlayPos_ = -1;
    platform::PeriodicTimer* timer_ = nullptr;
    int32_t playing_ = 0;
    WaveformBlock waveform_ = {};
    platform::Lock bufferLock_;
};
