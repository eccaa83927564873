#include "engine/PlayerController.h"

#include <atomic>
#include <cstring>

#include "common/Commands.h"
#include "common/EqSettings.h"
#include "engine/EngineContext.h"
#include "engine/EngineThread.h"
#include "engine/SoundOutput.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

namespace vexacast {

// The engine's context (and the output it refers to) belongs to the controller and the engine
// thread together: a thread that Shutdown had to leave behind may still use it, so whichever of
// the two lets go last frees it.
struct EngineShare {
    EngineContext* context = nullptr;
    std::atomic<int> holders{2};
};

namespace {

void Release(EngineShare* share)
{
    if (share->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete share->context->output.load();  // closed by the engine thread before it ended
        delete share->context;
        delete share;
    }
}

uint32_t RunEngine(void* argument)
{
    auto* share = static_cast<EngineShare*>(argument);
    uint32_t result = EngineThreadMain(share->context);
    Release(share);
    return result;
}

}  // namespace

PlayerController::~PlayerController() = default;

void PlayerController::Start(platform::WindowHandle callbackWindow, const StreamLimits& limits)
{
    context_ = new EngineContext;
    context_->callbackWindow = callbackWindow;
    context_->streamLimits = limits;
    context_->volume = options_.volume;
    context_->pan = options_.pan;
    context_->waveform = options_.waveform;
    context_->readyEvent = platform::Event::Create(false, false);
    share_ = new EngineShare;
    share_->context = context_;
    context_->thread = platform::Thread::Start(RunEngine, share_);
    if (context_->thread != nullptr) {
        context_->threadId = context_->thread->Id();
        context_->readyEvent->Wait(platform::kInfinite);
    } else {
        share_->holders = 1;  // no thread to hold it
    }
    delete context_->readyEvent;
    context_->readyEvent = nullptr;
}

void PlayerController::Post(uint32_t command, platform::WParam wParam, platform::LParam lParam)
{
    platform::PostThreadMessage(context_ != nullptr ? context_->threadId : 0, command, wParam, lParam);
}

void PlayerController::PostOpen(const char* text, MediaKind mediaKind, bool directMedia)
{
    size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    if (context_ == nullptr ||
        !platform::PostThreadMessage(context_->threadId, CMD_OPEN,
                                     reinterpret_cast<platform::WParam>(copy),
                                     OpenParameter(mediaKind, directMedia))) {
        delete[] copy;  // nobody will receive it
    }
}

void PlayerController::PostPlay()
{
    Post(CMD_PLAY, 0, 0);
}

void PlayerController::PostStop()
{
    Post(CMD_STOP, 0, 0);
}

void PlayerController::PostPause()
{
    Post(CMD_PAUSE, 0, 0);
}

void PlayerController::PostSeek(int16_t position)
{
    Post(CMD_SEEK, static_cast<platform::WParam>(static_cast<platform::LParam>(position)), 100);
}

void PlayerController::PostEqualizer(int32_t enable, const int* clampedValues)
{
    auto* settings = new EqSettings{};
    settings->enable = enable;
    for (int i = 0; i < 8; ++i) {
        settings->values[i] = static_cast<int8_t>(clampedValues[i] & 0xFF);
    }
    if (context_ == nullptr ||
        !platform::PostThreadMessage(context_->threadId, CMD_SET_EQ,
                                     reinterpret_cast<platform::WParam>(settings), 0)) {
        delete settings;
    }
}

int32_t PlayerController::VolumeToBuffer(int16_t volume)
{
    return volume <= 0 ? -10000 : (100 * volume - 10000) / 4;
}

int16_t PlayerController::VolumeFromBuffer(int32_t value)
{
    return value <= -10000 ? 0 : static_cast<int16_t>((4 * value + 10000) / 100);
}

int32_t PlayerController::BalanceToPan(int16_t balance)
{
    if (balance == 0) {
        return 0;
    }
    if (balance <= -100) {
        return 10000;
    }
    if (balance >= 100) {
        return -10000;
    }
    return -(100 * balance / 4);
}

int16_t PlayerController::BalanceFromPan(int32_t pan)
{
    if (pan == 0) {
        return 0;
    }
    if (pan >= 10000) {
        return -100;
    }
    if (pan <= -10000) {
        return 100;
    }
    return static_cast<int16_t>(-(4 * pan / 100));
}

platform::ThreadId PlayerController::EngineThreadId() const
{
    return context_ != nullptr ? context_->threadId : 0;
}

SoundOutput* PlayerController::Output() const
{
    return context_ != nullptr ? context_->output.load() : nullptr;
}

void PlayerController::KeepVolume(int32_t value)
{
    options_.volume = value;
    if (context_ != nullptr) {
        context_->volume = value;
    }
}

void PlayerController::KeepPan(int32_t pan)
{
    options_.pan = pan;
    if (context_ != nullptr) {
        context_->pan = pan;
    }
}

// The output's own lock makes these calls safe against the engine opening and closing its buffer.
void PlayerController::SetVolume(int16_t volume)
{
    int32_t value = VolumeToBuffer(volume);
    KeepVolume(value);
    if (SoundOutput* output = Output()) {
        output->ApplyVolume(value);
    }
}

int16_t PlayerController::GetVolume()
{
    int32_t value = 0;
    SoundOutput* output = Output();
    if (output != nullptr && output->QueryVolume(&value)) {
        KeepVolume(value);
    } else {
        value = options_.volume;
    }
    return VolumeFromBuffer(value);
}

void PlayerController::SetBalance(int16_t balance)
{
    int32_t pan = BalanceToPan(balance);
    KeepPan(pan);
    if (SoundOutput* output = Output()) {
        output->ApplyPan(pan);
    }
}

int16_t PlayerController::GetBalance()
{
    int32_t pan = 0;
    SoundOutput* output = Output();
    if (output != nullptr && output->QueryPan(&pan)) {
        KeepPan(pan);
    } else {
        pan = options_.pan;
    }
    return BalanceFromPan(pan);
}

bool PlayerController::Shutdown(uint32_t timeoutMs)
{
    if (context_ == nullptr) {
        return true;
    }
    PostStop();
    Post(CMD_QUIT, 0, 0);
    bool ended = true;
    if (platform::Thread* thread = context_->thread) {
        ended = thread->Join(timeoutMs);
        if (!ended) {
            thread->Detach();
        }
        context_->thread = nullptr;
        delete thread;
    }
    // From here on the context may be gone: a thread left behind frees it when it ends.
    Release(share_);
    share_ = nullptr;
    context_ = nullptr;
    return ended;
}

}  // namespace vexacast
