// The module's sound sink: one looping 262,144-byte device buffer, topped up from the decoder
// of the attached medium every 20 ms. Decoders write straight into the locked buffer; the
// equalizer filters there in place and the waveform snapshot is taken from it.
// Engine thread only, except the four volume and pan operations (any thread).
#pragma once

#include <cstdint>
#include <memory>

#include "VexaCast.h"
#include "dsp/GainStage.h"
#include "platform/Event.h"
#include "platform/Lock.h"
#include "platform/PeriodicTimer.h"
#include "platform/SoundBuffer.h"
#include "platform/Types.h"

namespace vexacast {

class Decoder;
class Equalizer;

// What the host chose for the sound, handed to each output as it opens: volume and pan in
// hundredths of a decibel (later changes go to the open output directly), and whether every
// refill is also shown to the host as a waveform.
struct OutputOptions {
    int32_t volume = 0;
    int32_t pan = 0;
    bool waveform = false;
};

class SoundOutput {
public:
    static constexpr uint32_t kBufferBytes = 0x40000;
    static constexpr uint32_t kPrimeBytes = 0x4000;  // at most this much into a stopped buffer
    static constexpr uint32_t kWriteAheadMs = 20;    // writes into a running buffer start this far ahead of its cursor
    // When the decoder has nothing ready, at least this much is kept queued ahead of the play
    // cursor, as silence where no sound is: more than a pump period and a device's own queue, so
    // that neither the cursor nor a device feeder ever reaches sound of an earlier lap.
    static constexpr uint32_t kUnderrunLeadMs = 150;

    SoundOutput() = default;
    ~SoundOutput();

    void Open(platform::WindowHandle window, const AudioFormat& format, Equalizer* equalizer,
              const OutputOptions& options);
    void Close();
    void Pump(platform::WindowHandle window);
    // True once the sound written has been heard (or nothing is open or was written).
    bool Drained();
    void SetPaused(bool paused);
    void SeekReset();

    void ApplyVolume(int32_t volume);
    void ApplyPan(int32_t pan);
    // False when no buffer exists (the value is then untouched).
    bool QueryVolume(int32_t* volume);
    bool QueryPan(int32_t* pan);

    bool IsOpen() const { return device_ != nullptr; }
    bool IsPlaying() const { return playing_; }
    // What the pumps wrote (sound, and silence where a decoder had none) that the play cursor
    // has not reached yet; the silence laid behind the last sound while draining does not count.
    // 0 once the last sound has been heard, after a seek reset and while closed.
    uint32_t QueuedBytes();
    // Bytes the decoders delivered into the buffer, counted over the output's whole life.
    uint64_t SoundWritten() const { return soundWritten_; }
    platform::Event* WakeEvent() const { return wakeEvent_.get(); }

    // The decoder the pumps read (not owned), until its medium ends: the pump that reads its
    // last byte closes it and lets go of it. Its sound is scaled by the ReplayGain its tags and
    // the setting ask for, from the first byte read from it on.
    void SetDecoder(Decoder* decoder);
    bool HasDecoder() const { return decoder_ != nullptr; }
    void ClearDecoder() { decoder_ = nullptr; }

    const WaveformBlock& Waveform() const { return waveform_; }
    // The device buffer, for tests that look at what lies in it; null while closed.
    platform::SoundBuffer* Buffer() const { return buffer_.get(); }
    int32_t WritePos() const { return writePos_; }

    // The free space from the write position to the play cursor (pure).
    static uint32_t FreeSpaceFor(int32_t writePos, uint32_t playCursor);

private:
    uint32_t FreeSpace(uint32_t* playCursor = nullptr);
    // The play cursor, or where it was last seen when the device cannot tell; notes how far
    // ahead of it the device has taken sound.
    uint32_t ReadCursor();
    // Where a write into a running buffer may start, counted from the play cursor: past what the
    // device has taken, and at least kWriteAheadMs.
    uint32_t AheadOfCursor() const;
    // Counts the cursor's advance since the last look off what is queued ahead of it.
    void ObserveCursor(uint32_t playCursor);
    uint8_t SilenceByte() const { return format_.bitsPerSample == 8 ? 0x80 : 0x00; }
    // Writes silence over the whole locked region (one or two parts).
    void Silence(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) const;
    // The region's bytes [from, to), counted from its start, across its two parts.
    void SilenceWithin(void* part1, uint32_t bytes1, void* part2, uint32_t from, uint32_t to) const;
    uint32_t BytesForMs(uint32_t ms) const;
    void SetPlaying(bool on);
    int32_t ReadDecoder(void* destination, uint32_t* count);
    void AdvanceWritePos(uint32_t count);

    Decoder* decoder_ = nullptr;
    GainStage gain_;  // of decoder_
    Equalizer* equalizer_ = nullptr;
    std::unique_ptr<platform::Event> wakeEvent_;
    std::unique_ptr<platform::SoundBuffer> buffer_;  // guarded by bufferLock_ against the host's thread
    std::unique_ptr<platform::SoundDevice> device_;
    platform::PcmFormat format_;
    int32_t writePos_ = -1;
    bool drainWrapped_ = false;
    int32_t drainStart_ = -1;
    int32_t lastPlayPos_ = -1;
    uint32_t deviceLead_ = 0;  // bytes from the play cursor to the device's write cursor, last seen
    std::unique_ptr<platform::PeriodicTimer> timer_;  // ticks wakeEvent_: declared after it, so it stops first
    bool playing_ = false;
    bool startPending_ = false;  // asked to play before anything was written: the next pump starts it
    // What QueuedBytes tells, as it stood when the cursor was at queuedCursor_, counted down at
    // every look at the cursor. Engine thread.
    uint32_t queued_ = 0;
    uint32_t queuedCursor_ = 0;
    // Since the last pump the cursor ran past the last byte written (a held engine).
    bool overran_ = false;
    // Only a pump that ran dry can be overrun: one that filled what it was given leaves the
    // cursor as much sound as the buffer holds (or, primed, what the buffer started with).
    bool lastPumpDry_ = false;
    uint64_t soundWritten_ = 0;
    WaveformBlock waveform_ = {};
    bool showWaveform_ = false;  // from the options of the last Open
    platform::Lock bufferLock_;
};

}  // namespace vexacast
