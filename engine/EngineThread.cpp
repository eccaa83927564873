#include "engine/EngineThread.h"

#include "Commands.h"
#include "EqSettings.h"
#include "StopWaiting.h"
#include "VexaCast.h"
#include "decoders/MpegDecoder.h"
#include "decoders/VorbisDecoder.h"
#include "decoders/WaveDecoder.h"
#include "dsp/Equalizer.h"
#include "engine/DecoderDispatch.h"
#include "engine/EngineContext.h"
#include "engine/SoundOutput.h"
#include "host/ModuleState.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"

namespace {

constexpr uint32_t kWaitMs = 1000;

// Puts an adapter into the output's slot of its kind.
void SetSlot(SoundOutput& output, MpegDecoder* decoder)
{
    output.SetMpeg(decoder);
}
void SetSlot(SoundOutput& output, VorbisDecoder* decoder)
{
    output.SetVorbis(decoder);
}
void SetSlot(SoundOutput& output, WaveDecoder* decoder)
{
    output.SetWave(decoder);
}

class Engine {
public:
    explicit Engine(EngineContext& context) : ctx_(context), output_(context.output.load()) {}

    void Run();
    void Shutdown();

private:
    void Handle(const platform::Message& msg);
    void HandleOpen(char* text, int16_t kind);
    void HandleSeek(int16_t position, int32_t scale);
    void HandlePlay();
    void HandleStop();
    void HandlePause();
    void HandleSetEq(EqSettings* settings);

    void PumpStep();
    void OpenOutput();
    void DrainAndClose();
    void ReportPosition();
    void PostState(uint32_t state);

    // The attached adapter: the one the last successful open put into the output's slot.
    bool Attached() const { return output_->HasDecoder(attachedKind_); }
    void CloseAttached();
    AudioFormat* AttachedFormat();
    int32_t AttachedPosition();
    void AttachedSeek(int32_t position, int32_t scale);

    EngineContext& ctx_;
    SoundOutput* output_;
    int16_t attachedKind_ = kMediaMpeg;
    bool quit_ = false;
    bool pumpNow_ = false;
};

template <class Visit>
auto WithAdapter(EngineContext& ctx, int16_t kind, Visit visit)
{
    return WithDecoder(kind, ctx.mpegDecoder, ctx.vorbisDecoder, ctx.waveDecoder, visit);
}

void Engine::PostState(uint32_t state)
{
    platform::PostMessage(ctx_.callbackWindow, MSG_STATE, state, 0);
}

void Engine::CloseAttached()
{
    if (!Attached()) {
        return;
    }
    WithAdapter(ctx_, attachedKind_, [](auto* adapter) {
        adapter->Close();
        return 0;
    });
    output_->ClearDecoder(attachedKind_);
}

AudioFormat* Engine::AttachedFormat()
{
    return WithAdapter(ctx_, attachedKind_, [](auto* adapter) { return adapter->Format(); });
}

int32_t Engine::AttachedPosition()
{
    return WithAdapter(ctx_, attachedKind_, [](auto* adapter) { return adapter->Position(); });
}

void Engine::AttachedSeek(int32_t position, int32_t scale)
{
    WithAdapter(ctx_, attachedKind_, [position, scale](auto* adapter) {
        adapter->Seek(position, scale);
        return 0;
    });
}

void Engine::Handle(const platform::Message& msg)
{
    switch (msg.message) {
    case CMD_QUIT:
        quit_ = true;
        PostState(STATE_STOPPED);
        break;
    case CMD_OPEN:
        HandleOpen(reinterpret_cast<char*>(msg.wParam), static_cast<int16_t>(msg.lParam));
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

void Engine::HandleOpen(char* text, int16_t kind)
{
    platform::Message waiting;
    if (!platform::PeekMessage(&waiting, CMD_OPEN, CMD_OPEN, false)) {
        CloseAttached();
        int32_t opened = WithAdapter(ctx_, kind, [this, text](auto* adapter) {
            return adapter->Open(text, ctx_.callbackWindow);
        });
        if (opened == 0) {
            // Marked, so that the host hears of the failure although nothing was playing.
            platform::PostMessage(ctx_.callbackWindow, MSG_STATE, STATE_ENDED, kStateOpenFailed);
        } else {
            attachedKind_ = kind;
            if (ctx_.outputOpen == 1) {
                AudioFormat* format = AttachedFormat();
                if (format->sampleRate != ctx_.formatRate || format->stereo != ctx_.formatStereo ||
                    format->sixteenBit != ctx_.formatSixteenBit) {
                    DrainAndClose();
                    OpenOutput();
                    pumpNow_ = true;
                }
            }
            output_->SetActiveKind(kind);
            WithAdapter(ctx_, kind, [this](auto* adapter) {
                SetSlot(*output_, adapter);
                return 0;
            });
        }
    }
    delete[] text;
}

void Engine::HandleSeek(int16_t position, int32_t scale)
{
    platform::Message waiting;
    if (ctx_.outputOpen != 1 || platform::PeekMessage(&waiting, CMD_SEEK, CMD_SEEK, false)) {
        return;
    }
    if (Attached()) {
        AttachedSeek(position, scale);
    }
    output_->SeekReset();
    pumpNow_ = true;
}

void Engine::HandlePlay()
{
    if (!Attached()) {
        return;
    }
    if (ctx_.outputOpen == 0) {
        OpenOutput();
        pumpNow_ = true;
    }
    ctx_.paused = 0;
    output_->SetPaused(0);
    PostState(STATE_PLAYING);
    ctx_.lastPosition = -1;
    ReportPosition();
}

void Engine::HandleStop()
{
    CloseAttached();
    if (ctx_.outputOpen == 1) {
        ctx_.outputOpen = 0;
        output_->Close();
    }
    PostState(STATE_STOPPED);
}

void Engine::HandlePause()
{
    if (ctx_.outputOpen == 1) {
        ctx_.paused = ctx_.paused != 0 ? 0 : 1;
        if (ctx_.paused != 0 && pumpNow_) {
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
        int changed = ctx_.equalizer->SetGains(*settings);
        if (changed != 0 && ctx_.outputOpen == 1) {
            output_->SeekReset();
            pumpNow_ = true;
        }
    }
    delete settings;
}

void Engine::OpenOutput()
{
    AudioFormat* format = AttachedFormat();
    ctx_.outputOpen = 1;
    ctx_.formatRate = format->sampleRate;
    ctx_.formatStereo = format->stereo;
    ctx_.formatSixteenBit = format->sixteenBit;
    ctx_.equalizer->Init(format->sampleRate, format->sixteenBit);
    output_->Open(ctx_.callbackWindow, *format, ctx_.equalizer);
}

void Engine::DrainAndClose()
{
    if (ctx_.outputOpen == 0) {
        return;
    }
    // A paused buffer never drains: its sound is dropped rather than the engine stalled.
    while (ctx_.paused == 0 && output_->Drained() == 0) {
        if (platform::Event* wake = output_->WakeEvent()) {
            wake->Wait(kWaitMs);
        }
        if (Attached()) {
            ReportPosition();
        }
    }
    ctx_.outputOpen = 0;
    output_->Close();
    PostState(STATE_STOPPED);
}

void Engine::ReportPosition()
{
    int32_t position = ctx_.outputOpen == 1 && Attached() ? AttachedPosition() : 0;
    if (position == ctx_.lastPosition) {
        return;
    }
    ctx_.lastPosition = position;
    if (!Attached()) {
        return;
    }
    AudioFormat* format = AttachedFormat();
    format->positionSeconds = position;
    platform::PostMessage(ctx_.callbackWindow, MSG_POSITION, reinterpret_cast<platform::WParam>(format), 0);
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
        output_->Pump(ctx_.callbackWindow);
        if (!Attached()) {
            // A read that a waiting stop cut short is no end of the medium: the stop reports it.
            if (!StopCommandWaiting()) {
                PostState(STATE_ENDED);
            }
        } else {
            ReportPosition();
        }
    } else if (output_->Drained() == 1) {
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
        if (ctx_.outputOpen == 0 || (!pumpNow_ && output_->WakeEvent() == nullptr)) {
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
    if (ctx_.outputOpen == 1) {
        ctx_.outputOpen = 0;
        output_->Close();
    }
    delete ctx_.equalizer;
    ctx_.equalizer = nullptr;
    ctx_.mpegDecoder->Close();
    ctx_.mpegDecoder->Release();
    ctx_.mpegDecoder = nullptr;
    ctx_.vorbisDecoder->Close();
    ctx_.vorbisDecoder->Release();
    ctx_.vorbisDecoder = nullptr;
    ctx_.waveDecoder->Close();
    ctx_.waveDecoder->Release();
    ctx_.waveDecoder = nullptr;
}

}  // namespace

uint32_t EngineThreadMain(void* argument)
{
    auto& ctx = *static_cast<EngineContext*>(argument);
    ctx.outputOpen = 0;
    ctx.paused = 0;
    ctx.lastPosition = -1;
    platform::PeekMessage(nullptr, platform::kMsgUser, platform::kMsgUser, false);
    ctx.readyEvent->Set();

    ctx.mpegDecoder = new MpegDecoder;
    ctx.mpegDecoder->Init();
    ctx.vorbisDecoder = new VorbisDecoder;
    ctx.vorbisDecoder->Init();
    ctx.waveDecoder = new WaveDecoder;
    ctx.waveDecoder->Init();
    ctx.output = new SoundOutput;
    ctx.equalizer = new Equalizer;

    Engine engine(ctx);
    engine.Run();
    engine.Shutdown();
    return 0;
}
