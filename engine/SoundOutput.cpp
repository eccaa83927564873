#include "engine/SoundOutput.h"

#include <algorithm>
#include <cstring>

#include "common/ReplayGainSetting.h"
#include "decoders/Decoder.h"
#include "dsp/Equalizer.h"
#include "dsp/WaveformSnapshot.h"
#include "platform/Thread.h"
#include "platform/Window.h"

namespace vexacast {

namespace {

constexpr uint32_t kTimerPeriodMs = 20;

}  // namespace

SoundOutput::~SoundOutput()
{
    Close();
}

uint32_t SoundOutput::FreeSpaceFor(int32_t writePos, uint32_t playCursor)
{
    if (writePos == -1) {
        return kBufferBytes;
    }
    uint32_t write = static_cast<uint32_t>(writePos);
    return write >= playCursor ? kBufferBytes - write + playCursor : playCursor - write;
}

uint32_t SoundOutput::BytesForMs(uint32_t ms) const
{
    return static_cast<uint32_t>(uint64_t{ms} * format_.bytesPerSecond / 1000 / format_.blockAlign * format_.blockAlign);
}

uint32_t SoundOutput::ReadCursor()
{
    uint32_t playCursor = 0;
    uint32_t writeCursor = 0;
    // A failed read is no move: taken as 0 it would count as most of a lap played.
    if (!buffer_->GetCurrentPosition(&playCursor, &writeCursor)) {
        return queuedCursor_;
    }
    uint32_t taken = (writeCursor + kBufferBytes - playCursor) % kBufferBytes;
    uint32_t block = format_.blockAlign > 0 ? format_.blockAlign : 1;
    deviceLead_ = (taken + block - 1) / block * block;
    return playCursor;
}

uint32_t SoundOutput::AheadOfCursor() const
{
    uint32_t ahead = BytesForMs(kWriteAheadMs);
    return deviceLead_ > ahead ? deviceLead_ : ahead;
}

uint32_t SoundOutput::FreeSpace(uint32_t* cursorOut)
{
    uint32_t playCursor = ReadCursor();
    ObserveCursor(playCursor);
    if (cursorOut != nullptr) {
        *cursorOut = playCursor;
    }
    uint32_t free = FreeSpaceFor(writePos_, playCursor);
    if (free == kBufferBytes && queued_ > 0) {
        // The write position is at the cursor and all that lies ahead of it is still to play:
        // the buffer is full, not empty. A cursor that has not moved since the last fill (a
        // device whose mixer was held) must not have the sound it has yet to play overwritten.
        return 0;
    }
    if (writePos_ == -1) {
        writePos_ = static_cast<int32_t>(playCursor);  // a stopped buffer: at its cursor
    }
    return free;
}

void SoundOutput::ObserveCursor(uint32_t playCursor)
{
    uint32_t advance = (playCursor + kBufferBytes - queuedCursor_) % kBufferBytes;
    overran_ = overran_ || advance > queued_;
    queued_ = advance >= queued_ ? 0 : queued_ - advance;
    queuedCursor_ = playCursor;
}

uint32_t SoundOutput::QueuedBytes()
{
    if (device_ == nullptr || queued_ == 0) {
        return 0;  // nothing to count down: the cursor is not asked
    }
    ObserveCursor(ReadCursor());
    return queued_;
}

void SoundOutput::Silence(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) const
{
    if (part1 != nullptr) {
        std::memset(part1, SilenceByte(), bytes1);
    }
    if (part2 != nullptr) {
        std::memset(part2, SilenceByte(), bytes2);
    }
}

void SoundOutput::SilenceWithin(void* part1, uint32_t bytes1, void* part2, uint32_t from, uint32_t to) const
{
    if (from < bytes1) {
        uint32_t end = to < bytes1 ? to : bytes1;
        std::memset(static_cast<uint8_t*>(part1) + from, SilenceByte(), end - from);
        from = end;
    }
    if (from < to && part2 != nullptr) {
        std::memset(static_cast<uint8_t*>(part2) + (from - bytes1), SilenceByte(), to - from);
    }
}

void SoundOutput::SetDecoder(Decoder* decoder)
{
    decoder_ = decoder;
    gain_.SetFactor(decoder != nullptr ? decoder->Gain().Factor(ReplayGainSetting()) : 1.0);
}

int32_t SoundOutput::ReadDecoder(void* destination, uint32_t* count)
{
    if (decoder_ == nullptr) {
        *count = 0;
        return 0;
    }
    return decoder_->Read(destination, count);
}

void SoundOutput::AdvanceWritePos(uint32_t count)
{
    uint32_t next = static_cast<uint32_t>(writePos_) + count;
    while (next >= kBufferBytes) {
        next -= kBufferBytes;
    }
    writePos_ = static_cast<int32_t>(next);
}

void SoundOutput::Open(platform::WindowHandle window, const AudioFormat& format, Equalizer* equalizer,
                       const OutputOptions& options)
{
    wakeEvent_ = platform::Event::Create(false, false);
    std::unique_ptr<platform::SoundDevice> device = platform::SoundDevice::Create();
    platform::LockGuard guard(bufferLock_);
    device_ = std::move(device);
    if (wakeEvent_ == nullptr || device_ == nullptr || !device_->SetCooperativeLevel(window, 1)) {
        Close();
        return;
    }
    format_.channels = format.stereo != 0 ? 2 : 1;
    format_.sampleRate = static_cast<uint32_t>(format.sampleRate);
    format_.bitsPerSample = format.sixteenBit != 0 ? 16 : 8;
    format_.blockAlign = static_cast<uint16_t>(format_.channels * format_.bitsPerSample / 8);
    format_.bytesPerSecond = format_.blockAlign * format_.sampleRate;
    std::memset(&waveform_, 0, sizeof waveform_);
    waveform_.channels = format_.channels;
    buffer_ = device_->CreateBuffer(format_, kBufferBytes);
    if (buffer_ == nullptr) {
        Close();
        return;
    }
    ApplyVolume(options.volume);
    ApplyPan(options.pan);
    showWaveform_ = options.waveform;
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0;
    uint32_t bytes2 = 0;
    if (buffer_->Lock(0, kBufferBytes, &part1, &bytes1, &part2, &bytes2)) {
        Silence(part1, bytes1, part2, bytes2);
        buffer_->Unlock(part1, bytes1, part2, bytes2);
    }
    writePos_ = -1;
    lastPumpDry_ = false;
    queued_ = 0;
    queuedCursor_ = 0;
    drainWrapped_ = false;
    drainStart_ = -1;
    lastPlayPos_ = -1;
    deviceLead_ = 0;
    timer_ = nullptr;
    playing_ = false;
    startPending_ = false;
    platform::Thread::SetCurrentPriority(platform::Priority::TimeCritical);
    equalizer_ = equalizer;
}

void SoundOutput::Close()
{
    platform::Thread::SetCurrentPriority(platform::Priority::Normal);
    timer_ = nullptr;
    platform::LockGuard guard(bufferLock_);
    buffer_ = nullptr;
    device_ = nullptr;
    wakeEvent_ = nullptr;
    playing_ = false;
    startPending_ = false;
    queued_ = 0;
    std::memset(&waveform_, 0, sizeof waveform_);
}

void SoundOutput::Pump(platform::WindowHandle window)
{
    if (device_ == nullptr) {
        return;
    }
    uint32_t cursor = 0;
    uint32_t free = FreeSpace(&cursor);
    if (lastPumpDry_ && overran_ && playing_) {
        // The cursor ran past the last byte written (the engine was held longer than the sound
        // queued lasted): what it plays now is silence laid down earlier, so the sound goes on
        // ahead of it, past what the device has taken, instead of a lap later.
        uint32_t ahead = AheadOfCursor();
        writePos_ = static_cast<int32_t>((cursor + ahead) % kBufferBytes);
        free = kBufferBytes - ahead;
    }
    if (drainStart_ != -1) {
        // A drain laid silence past the last sound, up to the cursor: the next medium's sound
        // follows that sound directly, or once the device has taken the silence behind it starts
        // ahead of the cursor (at it, in a stopped buffer), instead of a lap later.
        uint32_t from = playing_ ? std::max(queued_, AheadOfCursor()) : queued_;
        writePos_ = static_cast<int32_t>((cursor + from) % kBufferBytes);
        free = kBufferBytes - from;
    }
    uint32_t queuedBefore = kBufferBytes - free;  // ahead of the cursor before this pump writes
    if (free > kPrimeBytes && !playing_ && !startPending_) {
        free = kPrimeBytes;
    }
    int32_t moreData = 1;
    bool starved = false;
    bool dryPump = false;
    uint32_t written = 0;
    if (free != 0) {
        void* part1 = nullptr;
        void* part2 = nullptr;
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        if (!buffer_->Lock(static_cast<uint32_t>(writePos_), free, &part1, &bytes1, &part2, &bytes2)) {
            Close();
            return;
        }
        uint32_t read1 = 0;
        uint32_t read2 = 0;
        bool dry = false;  // the decoder has nothing more ready now, though more may follow
        if (bytes1 != 0) {
            read1 = bytes1;
            moreData = ReadDecoder(part1, &read1);
            AdvanceWritePos(read1);
            dry = moreData != 0 && read1 < bytes1;
        }
        if (moreData != 0 && !dry && part2 != nullptr && bytes2 != 0) {
            read2 = bytes2;
            moreData = ReadDecoder(part2, &read2);
            AdvanceWritePos(read2);
            dry = moreData != 0 && read2 < bytes2;
        }
        // Before the equalizer, as the file's own level; 8-bit sound has no such tags.
        if (!gain_.Unity() && format_.bitsPerSample == 16) {
            gain_.Process(part1, read1);
            gain_.Process(part2, read2);
        }
        if (equalizer_ != nullptr) {
            if (read1 != 0) {
                equalizer_->Process(part1, read1);
            }
            if (read2 != 0) {
                equalizer_->Process(part2, read2);
            }
        }
        if (showWaveform_ &&
            Analyse(format_.bitsPerSample, format_.channels, part1, read1, &waveform_) != 0) {
            platform::PostMessage(window, MSG_WAVEFORM, reinterpret_cast<platform::WParam>(&waveform_), 0);
        }
        written = read1 + read2;
        soundWritten_ += written;
        dryPump = dry;
        if (dry) {
            // Whatever the cursor reaches before more sound comes is silence, never the sound of
            // an earlier lap; a short lead of it is queued so the cursor never meets the edge.
            uint32_t queued = queuedBefore + written;
            uint32_t lead = BytesForMs(kUnderrunLeadMs);
            if (queued < lead) {
                starved = true;
                uint32_t silence = lead - queued < free - written ? lead - queued : free - written;
                SilenceWithin(part1, bytes1, part2, written, written + silence);
                AdvanceWritePos(silence);
                written += silence;
            }
            SilenceWithin(part1, bytes1, part2, written, free);
        }
        if (!buffer_->Unlock(part1, bytes1, part2, bytes2)) {
            Close();
            return;
        }
    }
    lastPumpDry_ = dryPump;
    overran_ = false;
    queued_ = queuedBefore + written;
    queuedCursor_ = cursor;
    if (moreData == 0) {
        if (decoder_ != nullptr) {
            decoder_->Close();
            decoder_ = nullptr;
        }
    } else if (starved && decoder_ != nullptr) {
        decoder_->Rebuffer();
    }
    drainWrapped_ = false;
    drainStart_ = -1;
    lastPlayPos_ = -1;
    startPending_ = false;
    if (!playing_) {
        SetPlaying(true);
    }
}

bool SoundOutput::Drained()
{
    if (device_ == nullptr || writePos_ == -1) {
        return true;
    }
    lastPumpDry_ = false;  // the pump after a drain starts from where the drain left off
    if (drainStart_ == -1) {
        drainStart_ = writePos_;
    }
    if (HasDecoder()) {
        return false;
    }
    uint32_t free = FreeSpace();
    if (free != 0) {
        void* part1 = nullptr;
        void* part2 = nullptr;
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        if (buffer_->Lock(static_cast<uint32_t>(writePos_), free, &part1, &bytes1, &part2, &bytes2)) {
            Silence(part1, bytes1, part2, bytes2);
            buffer_->Unlock(part1, bytes1, part2, bytes2);
        }
        AdvanceWritePos(free);
    }
    uint32_t playCursor = ReadCursor();
    ObserveCursor(playCursor);
    // An unmoved cursor is no wrap: only one that went back has passed the end of the buffer.
    if (lastPlayPos_ == -1 || static_cast<uint32_t>(lastPlayPos_) <= playCursor) {
        lastPlayPos_ = static_cast<int32_t>(playCursor);
    } else {
        drainWrapped_ = true;
    }
    return drainWrapped_ && playCursor > static_cast<uint32_t>(drainStart_);
}

void SoundOutput::SetPlaying(bool on)
{
    playing_ = on;
    if (on) {
        buffer_->Play();
        if (timer_ == nullptr) {
            timer_ = platform::PeriodicTimer::Start(kTimerPeriodMs, wakeEvent_.get());
        }
    } else {
        buffer_->Stop();
        timer_ = nullptr;
        // A tick that came before the timer stopped must not wake a pump, which would restart
        // the buffer.
        wakeEvent_->Reset();
    }
}

void SoundOutput::SetPaused(bool paused)
{
    if (device_ == nullptr) {
        return;
    }
    // Nothing written since the open: the first pump fills the whole buffer and then starts it.
    // Started now, the cursor would run on while that pump reads, and a read slower than the
    // write-ahead (a loaded machine) would lose the head of the medium.
    startPending_ = !paused && writePos_ == -1;
    if (!startPending_) {
        SetPlaying(!paused);
    }
}

void SoundOutput::SeekReset()
{
    if (device_ == nullptr) {
        return;
    }
    SetPlaying(false);
    startPending_ = false;
    uint32_t playCursor = ReadCursor();
    writePos_ = static_cast<int32_t>(playCursor);
    lastPumpDry_ = false;
    queued_ = 0;
    queuedCursor_ = playCursor;
}

void SoundOutput::ApplyVolume(int32_t volume)
{
    platform::LockGuard guard(bufferLock_);
    if (buffer_ != nullptr) {
        buffer_->SetVolume(volume);
    }
}

void SoundOutput::ApplyPan(int32_t pan)
{
    platform::LockGuard guard(bufferLock_);
    if (buffer_ != nullptr) {
        buffer_->SetPan(pan);
    }
}

bool SoundOutput::QueryVolume(int32_t* volume)
{
    platform::LockGuard guard(bufferLock_);
    return buffer_ != nullptr && buffer_->GetVolume(volume);
}

bool SoundOutput::QueryPan(int32_t* pan)
{
    platform::LockGuard guard(bufferLock_);
    return buffer_ != nullptr && buffer_->GetPan(pan);
}

}  // namespace vexacast
