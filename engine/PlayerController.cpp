#include "engine/PlayerController.h"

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

PlayerController::~PlayerController() = default;

void PlayerController::Start(platform::WindowHandle callbackWindow, const StreamLimits& limits)
{
    context_ = std::make_shared<EngineContext>();
    context_->callbackWindow = callbackWindow;
    context_->output = std::make_unique<SoundOutput>();
    context_->streamLimits = limits;
    context_->volume = options_.volume;
    context_->pan = options_.pan;
    context_->waveform = options_.waveform;
    context_->readyEvent = platform::Event::Create(false, false);
    context_->thread = platform::Thread::StartSharing(EngineThreadMain, context_);
    if (context_->thread != nullptr) {
        context_->threadId = context_->thread->Id();
        context_->readyEvent->Wait(platform::kInfinite);
    }
    context_->readyEvent.reset();
}

void PlayerController::Post(uint32_t command, platform::WParam wParam, platform::LParam lParam)
{
    platform::PostThreadMessage(context_ != nullptr ? context_->threadId : 0, command, wParam, lParam);
}

void PlayerController::PostOpen(const char* text, MediaKind mediaKind, bool directMedia)
{
    PostText(CMD_OPEN, text, mediaKind, directMedia);
}

void PlayerController::PostQueue(const char* text, MediaKind mediaKind, bool directMedia)
{
    PostText(CMD_QUEUE, text, mediaKind, directMedia);
}

void PlayerController::PostText(unsigned int command, const char* text, MediaKind mediaKind, bool directMedia)
{
    size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    if (context_ == nullptr ||
        !platform::PostThreadMessage(context_->threadId, command, reinterpret_cast<platform::WParam>(copy),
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
    return context_ != nullptr ? context_->output.get() : nullptr;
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
    if (std::unique_ptr<platform::Thread> thread = std::move(context_->thread)) {
        ended = thread->Join(timeoutMs);
        if (!ended) {
            thread->Detach();
        }
    }
    // From here on the context may be gone: a thread left behind frees it when it ends.
    context_.reset();
    return ended;
}

}  // namespace vexacast
