#include "engine/EngineThread.h"

#include <algorithm>

#include "VexaCast.h"
#include "common/Commands.h"
#include "common/EqSettings.h"
#include "common/StopWaiting.h"
#include "decoders/Decoder.h"
#include "dsp/Equalizer.h"
#include "engine/ContentOpener.h"
#include "engine/EngineContext.h"
#include "engine/HeardPosition.h"
#include "engine/SoundOutput.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/Window.h"

namespace vexacast {

namespace {

constexpr uint32_t kWaitMs = 1000;
// How much longer than its queued sound lasts a drain may take: a cursor that stalls (a device
// that stopped taking sound) ends the wait instead of holding the engine.
constexpr uint64_t kDrainMarginMs = 1000;

// Bytes of PCM per second of a format as the records carry it; 0 for an empty record.
int64_t ByteRate(int32_t sampleRate, int32_t stereo, int32_t sixteenBit)
{
    return int64_t{sampleRate} * (stereo != 0 ? 2 : 1) * (sixteenBit != 0 ? 2 : 1);
}

class Engine {
public:
    explicit Engine(EngineContext& context) : ctx_(context), output_(context.output.get()) {}

    void Run();
    void Shutdown();

private:
    void Handle(const platform::Message& msg);
    void HandleOpen(char* text, MediaKind kind, bool directMedia);
    void HandleSeek(int16_t position, int32_t scale);
    void HandlePlay();
    void HandleStop();
    void HandlePause();
    void HandleSetEq(EqSettings* settings);

    void PumpStep();
    void OpenOutput();
    // tell: STATE_STOPPED for the host once closed; a format change inside a stream tells nothing.
    void DrainAndClose(bool tell = true);
    // A chained stream's new link brought another format: the output plays out what it holds and
    // opens again for the new one, as for a new medium of another format.
    void FollowFormatChange();
    // The data ended at a chained stream's link of another kind: its decoder, opened on the
    // stream, is attached as the same medium. False when the stream ended there.
    bool FollowNextLink();
    void ReportPosition(bool atLastSample = false);
    void PostState(uint32_t state);
    // Posts the STATE_ENDED of a medium whose data ended once the output has played its last
    // sample; true when it did.
    bool TellEndIfHeard();

    void RestartPositionCount();
    void CountPumpedSound();
    int32_t HeardSecond(bool atLastSample = false);
    // Bytes per second of the attached decoder's format; 0 before any open.
    int64_t AttachedByteRate();

    // The decoder of the last successful open; the output reads it until its medium ends.
    bool Attached() const { return output_->HasDecoder(); }
    void CloseAttached();
    // The record of the last successful open (its decoder may have ended since); null before.
    AudioFormat* AttachedFormat() { return attached_ != nullptr ? attached_->Format() : nullptr; }

    EngineContext& ctx_;
    SoundOutput* output_;
    Decoder* attached_ = nullptr;
    bool quit_ = false;
    bool pumpNow_ = false;
    // The medium of attached_ delivered its last byte and was detached, and its sound still
    // plays: the host hears of its end when the output has played it. A medium replaced before
    // then (an open without a stop, whose sound follows it in the same output) is not told.
    bool ending_ = false;
    HeardPosition heard_;
};

void Engine::PostState(uint32_t state)
{
    platform::PostMessage(ctx_.callbackWindow, MSG_STATE, state, 0);
}

void Engine::CloseAttached()
{
    if (!Attached()) {
        return;
    }
    attached_->Close();
    output_->ClearDecoder();
}

int64_t Engine::AttachedByteRate()
{
    AudioFormat* format = AttachedFormat();
    return format != nullptr ? ByteRate(format->sampleRate, format->stereo, format->sixteenBit) : 0;
}

void Engine::Handle(const platform::Message& msg)
{
    switch (msg.message) {
    case CMD_QUIT:
        quit_ = true;
        PostState(STATE_STOPPED);
        break;
    case CMD_OPEN:
        HandleOpen(reinterpret_cast<char*>(msg.wParam), OpenedKind(msg.lParam), OpensDirectMedia(msg.lParam));
        break;
    case CMD_SEEK:
        HandleSeek(static_cast<int16_t>(msg.wParam), static_cast<int32_t>(msg.lParam));
        break;
    case CMD_PLAY:
        HandlePlay();
        break;
    case CMD_STOP:
        HandleStop();
        break;
    case CMD_PAUSE:
        HandlePause();
        break;
    case CMD_SET_EQ:
        HandleSetEq(reinterpret_cast<EqSettings*>(msg.wParam));
        break;
    default:
        break;
    }
}

void Engine::HandleOpen(char* text, MediaKind kind, bool directMedia)
{
    platform::Message waiting;
    if (!platform::PeekMessage(&waiting, CMD_OPEN, CMD_OPEN, false)) {
        CloseAttached();
        Decoder* opened = OpenMedium(ctx_, text, kind, directMedia);
        if (opened == nullptr) {
            // Marked, so that the host hears of the failure although nothing was playing.
            platform::PostMessage(ctx_.callbackWindow, MSG_STATE, STATE_ENDED, kStateOpenFailed);
        } else {
            attached_ = opened;
            if (ctx_.outputOpen) {
                AudioFormat* format = AttachedFormat();
                if (format->sampleRate != ctx_.formatRate || format->stereo != ctx_.formatStereo ||
                    format->sixteenBit != ctx_.formatSixteenBit) {
                    DrainAndClose();
                    OpenOutput();
                    pumpNow_ = true;
                }
            }
            ending_ = false;
            output_->SetDecoder(opened);
            RestartPositionCount();
        }
    }
    delete[] text;
}

void Engine::HandleSeek(int16_t position, int32_t scale)
{
    platform::Message waiting;
    if (!ctx_.outputOpen || platform::PeekMessage(&waiting, CMD_SEEK, CMD_SEEK, false)) {
        return;
    }
    if (Attached()) {
        attached_->Seek(position, scale);
    }
    output_->SeekReset();
    if (Attached()) {
        RestartPositionCount();
    }
    pumpNow_ = true;
}

void Engine::HandlePlay()
{
    if (!Attached()) {
        return;
    }
    if (!ctx_.outputOpen) {
        OpenOutput();
        pumpNow_ = true;
    }
    ctx_.paused = false;
    output_->SetPaused(false);
    PostState(STATE_PLAYING);
    ctx_.lastPosition = -1;
    ReportPosition();
}

void Engine::HandleStop()
{
    CloseAttached();
    ending_ = false;
    if (ctx_.outputOpen) {
        ctx_.outputOpen = false;
        output_->Close();
    }
    PostState(STATE_STOPPED);
}

void Engine::HandlePause()
{
    if (ctx_.outputOpen) {
        ctx_.paused = !ctx_.paused;
        if (ctx_.paused && pumpNow_) {
            // A refill asked for earlier in this batch (a seek, an equalizer switch) is done now,
            // before the pause: left for later it would restart the paused buffer.
            PumpStep();
            pumpNow_ = false;
        }
        output_->SetPaused(ctx_.paused);
    }
    PostState(STATE_PAUSE_TOGGLED);
}

void Engine::HandleSetEq(EqSettings* settings)
{
    if (settings != nullptr) {
        bool changed = ctx_.equalizer->SetGains(*settings) != 0;
        if (changed && ctx_.outputOpen) {
            output_->SeekReset();
            pumpNow_ = true;
        }
    }
    delete settings;
}

void Engine::OpenOutput()
{
    AudioFormat* format = AttachedFormat();
    ctx_.outputOpen = true;
    ctx_.formatRate = format->sampleRate;
    ctx_.formatStereo = format->stereo;
    ctx_.formatSixteenBit = format->sixteenBit;
    ctx_.equalizer->Init(format->sampleRate, format->sixteenBit);
    OutputOptions options{ctx_.volume.load(), ctx_.pan.load(), ctx_.waveform};
    output_->Open(ctx_.callbackWindow, *format, ctx_.equalizer.get(), options);
}

void Engine::DrainAndClose(bool tell)
{
    if (!ctx_.outputOpen) {
        return;
    }
    // A stopped buffer (paused, or reset by a seek and not refilled since) never plays its queue
    // out: its sound is dropped rather than the engine stalled.
    if (output_->IsPlaying()) {
        int64_t rate = ByteRate(ctx_.formatRate, ctx_.formatStereo, ctx_.formatSixteenBit);
        uint64_t lasts = rate > 0 ? uint64_t{output_->QueuedBytes()} * 1000 / static_cast<uint64_t>(rate) : 0;
        uint64_t deadline = platform::NowMs() + lasts + kDrainMarginMs;
        for (;;) {
            output_->Drained();  // lays silence behind the last sound
            uint64_t now = platform::NowMs();
            if (output_->QueuedBytes() == 0 || now >= deadline) {
                break;
            }
            if (platform::Event* wake = output_->WakeEvent()) {
                wake->Wait(static_cast<uint32_t>(deadline - now < kWaitMs ? deadline - now : kWaitMs));
            }
            if (Attached()) {
                ReportPosition();
            }
        }
        TellEndIfHeard();
    }
    ctx_.outputOpen = false;
    output_->Close();
    if (tell) {
        PostState(STATE_STOPPED);
    }
}

void Engine::FollowFormatChange()
{
    AudioFormat* format = AttachedFormat();
    if (format->sampleRate == ctx_.formatRate && format->stereo == ctx_.formatStereo &&
        format->sixteenBit == ctx_.formatSixteenBit) {
        return;
    }
    DrainAndClose(false);
    OpenOutput();
    RestartPositionCount();
}

bool Engine::FollowNextLink()
{
    Decoder* next = OpenNextLink(ctx_, *attached_);
    if (next == nullptr) {
        return false;
    }
    attached_ = next;
    output_->SetDecoder(next);
    RestartPositionCount();
    return true;
}

void Engine::ReportPosition(bool atLastSample)
{
    bool sounding = ctx_.outputOpen && (Attached() || ending_);
    int32_t position = sounding ? HeardSecond(atLastSample) : 0;
    if (position == ctx_.lastPosition) {
        return;
    }
    ctx_.lastPosition = position;
    if (!sounding) {
        return;
    }
    AudioFormat* format = AttachedFormat();
    format->positionSeconds = position;
    platform::PostMessage(ctx_.callbackWindow, MSG_POSITION, reinterpret_cast<platform::WParam>(format), 0);
}

bool Engine::TellEndIfHeard()
{
    if (!ending_ || output_->QueuedBytes() != 0) {
        return false;
    }
    // The second of the last sample is told before the end, however late this look comes.
    ReportPosition(true);
    ending_ = false;
    PostState(STATE_ENDED);
    return true;
}

void Engine::RestartPositionCount()
{
    heard_.Restart(attached_->Position(), AttachedByteRate(), output_->SoundWritten());
}

void Engine::CountPumpedSound()
{
    // A closed decoder has no position to ask: its last bytes are all counted.
    heard_.Count(output_->SoundWritten(), Attached() ? attached_->Position() : -1, AttachedByteRate());
}

int32_t Engine::HeardSecond(bool atLastSample)
{
    return heard_.Heard(output_->QueuedBytes(), AttachedByteRate(), atLastSample);
}

void Engine::PumpStep()
{
    if (Attached() && !output_->IsOpen()) {
        // No sound device: the medium cannot play, so it ends instead of being pumped in vain.
        CloseAttached();
        PostState(STATE_ENDED);
        return;
    }
    if (Attached()) {
        // Again for each link of a chained stream that another decoder goes on with: a loop, for
        // a stream of many links that bring no sound.
        do {
            FollowFormatChange();
            output_->Pump(ctx_.callbackWindow);
            CountPumpedSound();
            if (Attached()) {
                ReportPosition();
                return;
            }
        } while (FollowNextLink());
        // A read that a waiting stop cut short is no end of the medium: the stop reports it.
        if (StopCommandWaiting()) {
            return;
        }
        ending_ = true;
    }
    bool drained = output_->Drained();
    if (ending_) {
        if (!TellEndIfHeard()) {
            ReportPosition();
        }
    } else if (drained) {
        PostState(STATE_STOPPED);
    }
}

void Engine::Run()
{
    while (!quit_) {
        pumpNow_ = false;
        platform::Message msg;
        while (platform::PeekMessage(&msg, 0, 0, true)) {
            Handle(msg);
        }
        if (quit_) {
            break;
        }
        // A closed output (no device) has no ticks to wait for: wait for commands instead.
        if (!ctx_.outputOpen || (!pumpNow_ && output_->WakeEvent() == nullptr)) {
            platform::WaitForMessage(platform::kInfinite);
            continue;
        }
        if (!pumpNow_) {
            platform::WaitResult woke =
                platform::WaitForEventOrMessage(output_->WakeEvent(), kWaitMs);
            if (woke != platform::WaitResult::Event) {
                continue;
            }
        }
        PumpStep();
    }
}

void Engine::Shutdown()
{
    CloseAttached();
    if (ctx_.outputOpen) {
        ctx_.outputOpen = false;
        output_->Close();
    }
    ctx_.equalizer.reset();
    ctx_.decoders.Clear();
}

}  // namespace

uint32_t EngineThreadMain(EngineContext& ctx)
{
    ctx.outputOpen = false;
    ctx.paused = false;
    ctx.lastPosition = -1;
    platform::PeekMessage(nullptr, platform::kMsgUser, platform::kMsgUser, false);
    ctx.readyEvent->Set();

    ctx.equalizer = std::make_unique<Equalizer>();

    Engine engine(ctx);
    engine.Run();
    engine.Shutdown();
    return 0;
}

}  // namespace vexacast
