#include "engine/EngineThread.h"

#include <algorithm>
#include <deque>
#include <memory>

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
    void HandleQueue(char* text, MediaKind kind, bool directMedia);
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

    // The queued medium takes the output over from the one whose data ended: its sound follows
    // the last sound written (after a play-out and a reopen where its format differs). True when
    // it opened.
    bool TakeQueued();
    void DropQueued();
    void PostNext(int32_t event);
    // NEXT_HEARD once the output plays the first sound of the medium that followed.
    void TellNextIfHeard();
    // The second heard of the medium whose sound still plays before the one that follows it.
    int32_t TailSecond();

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
    // The medium a CMD_QUEUE named, not yet opened.
    char* queuedText_ = nullptr;
    MediaKind queuedKind_ = MediaKind::None;
    bool queuedDirect_ = false;
    // The output's count of sound written where each medium that followed begins, oldest first;
    // its NEXT_HEARD is told when the output has played that much (a short medium may follow
    // and be followed within one buffer).
    std::deque<uint64_t> nextStarts_;
    // The record and the count of the medium heard before the first of nextStarts_, copied as
    // the next one took over (the same decoder may play both); tailKnown_: that medium is the one
    // the copies describe (not so once a second short medium followed before the first was heard).
    AudioFormat tailFormat_{};
    HeardPosition tailHeard_;
    bool tailKnown_ = false;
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
    case CMD_QUEUE:
        HandleQueue(reinterpret_cast<char*>(msg.wParam), OpenedKind(msg.lParam), OpensDirectMedia(msg.lParam));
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

void Engine::HandleQueue(char* text, MediaKind kind, bool directMedia)
{
    DropQueued();  // only the last of several queued media follows
    queuedText_ = text;
    queuedKind_ = kind;
    queuedDirect_ = directMedia;
    if (Attached()) {
        return;  // taken when the playing medium's data end
    }
    if (ending_) {
        // The data ended and the sound still plays: the queued medium follows that sound.
        if (TakeQueued()) {
            pumpNow_ = true;
        }
        return;
    }
    // Nothing plays: the queued medium starts as an open and a play would start it.
    queuedText_ = nullptr;
    HandleOpen(text, kind, directMedia);
    HandlePlay();
}

bool Engine::TakeQueued()
{
    if (queuedText_ == nullptr) {
        return false;
    }
    std::unique_ptr<char[]> text(queuedText_);
    queuedText_ = nullptr;
    if (nextStarts_.empty() && AttachedFormat() != nullptr) {
        tailFormat_ = *AttachedFormat();
        tailHeard_ = heard_;
        tailKnown_ = true;
    }
    Decoder* opened = OpenMedium(ctx_, text.get(), queuedKind_, queuedDirect_);
    if (opened == nullptr) {
        PostNext(NEXT_FAILED);
        return false;
    }
    attached_ = opened;
    ending_ = false;  // the medium before is not told ended: this one goes on from it
    AudioFormat* format = AttachedFormat();
    if (ctx_.outputOpen && (format->sampleRate != ctx_.formatRate || format->stereo != ctx_.formatStereo ||
                            format->sixteenBit != ctx_.formatSixteenBit)) {
        DrainAndClose(false);
        OpenOutput();
    }
    nextStarts_.push_back(output_->SoundWritten());
    output_->SetDecoder(opened);
    RestartPositionCount();
    PostNext(NEXT_OPENED);
    return true;
}

void Engine::DropQueued()
{
    delete[] queuedText_;
    queuedText_ = nullptr;
}

void Engine::PostNext(int32_t event)
{
    platform::PostMessage(ctx_.callbackWindow, MSG_NEXT_MEDIUM, static_cast<platform::WParam>(event), 0);
}

void Engine::TellNextIfHeard()
{
    uint64_t played = output_->SoundWritten() - output_->QueuedBytes();
    bool heard = false;
    while (!nextStarts_.empty() && played >= nextStarts_.front()) {
        nextStarts_.pop_front();
        PostNext(NEXT_HEARD);
        heard = true;
    }
    if (heard) {
        tailKnown_ = false;
        ctx_.lastPosition = -1;  // the medium now heard has its own first second to tell
    }
}

int32_t Engine::TailSecond()
{
    uint64_t following = output_->SoundWritten() - nextStarts_.front();
    uint32_t queued = output_->QueuedBytes();
    uint32_t tailQueued = queued > following ? static_cast<uint32_t>(queued - following) : 0;
    return tailHeard_.Heard(tailQueued, ByteRate(ctx_.formatRate, ctx_.formatStereo, ctx_.formatSixteenBit), false);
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
    DropQueued();
    nextStarts_.clear();
    tailKnown_ = false;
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
    AudioFormat* record = nullptr;
    int32_t position = 0;
    if (!nextStarts_.empty()) {
        // The attached record describes a medium not heard yet: the one before it is told.
        if (!tailKnown_) {
            return;
        }
        record = &tailFormat_;
        position = TailSecond();
    } else if (ctx_.outputOpen && (Attached() || ending_)) {
        record = AttachedFormat();
        position = HeardSecond(atLastSample);
    }
    if (position == ctx_.lastPosition) {
        return;
    }
    ctx_.lastPosition = position;
    if (record == nullptr) {
        return;
    }
    record->positionSeconds = position;
    platform::PostMessage(ctx_.callbackWindow, MSG_POSITION, reinterpret_cast<platform::WParam>(record), 0);
}

bool Engine::TellEndIfHeard()
{
    if (!ending_ || output_->QueuedBytes() != 0) {
        return false;
    }
    TellNextIfHeard();  // a medium that followed and ended within the sound queued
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
        // Again for each link of a chained stream that another decoder goes on with, and for a
        // queued medium that follows: a loop, for a stream of many links that bring no sound.
        for (;;) {
            FollowFormatChange();
            output_->Pump(ctx_.callbackWindow);
            CountPumpedSound();
            if (Attached()) {
                TellNextIfHeard();
                ReportPosition();
                return;
            }
            if (FollowNextLink()) {
                continue;
            }
            // A read that a waiting stop cut short is no end of the medium: the stop reports it.
            if (StopCommandWaiting()) {
                return;
            }
            if (!TakeQueued()) {
                break;
            }
            // The rest of this pump's room is the queued medium's first sound.
        }
        ending_ = true;
    }
    bool drained = output_->Drained();
    if (ending_) {
        TellNextIfHeard();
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
    DropQueued();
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
