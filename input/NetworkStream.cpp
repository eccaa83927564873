#include "input/NetworkStream.h"

#include <vector>

#include "VexaCast.h"
#include "common/Commands.h"
#include "common/StopWaiting.h"
#include "input/StreamBuffer.h"
#include "input/StreamContent.h"
#include "input/StreamReceiver.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/Window.h"

namespace vexacast {

std::unique_ptr<NetworkStream> NetworkStream::Open(const char* url, platform::WindowHandle notifyWindow,
                                                   bool directMedia, const StreamLimits& limits)
{
    auto buffer = std::make_unique<StreamBuffer>();
    buffer->Init(kBufferCapacity, limits.readWaitMs);
    std::shared_ptr<ReceiverParams> params = ReceiverParams::Create(url, std::move(buffer), directMedia, notifyWindow);
    std::unique_ptr<platform::Thread> thread = platform::Thread::StartSharing(StreamReceiver::Run, params);
    if (thread == nullptr) {
        return nullptr;
    }
    std::unique_ptr<NetworkStream> stream(new NetworkStream);
    stream->buffer_ = params->buffer.get();
    stream->thread_ = std::move(thread);
    stream->params_ = std::move(params);
    stream->notifyWindow_ = notifyWindow;
    stream->limits_ = limits;
    stream->WaitForFirstData();
    stream->DecideKind();
    return stream;
}

void NetworkStream::WaitForFirstData()
{
    bool done = false;
    bool stopWaiting = false;
    while (!done) {
        // Every test of the pass is made, also after an earlier one has said stop.
        if (buffer_->IsEnded()) {
            done = true;
        }
        // Woken by each write, so the pass ends as soon as there is enough.
        buffer_->WaitForWrite(kPrebufferPassMs);
        uint32_t level = buffer_->Level();
        platform::Message waiting;
        if (platform::PeekMessage(&waiting, CMD_STOP, CMD_STOP, false)) {
            done = true;
            stopWaiting = true;
        }
        if (level >= params_->prebufferBytes.load()) {
            done = true;
        }
    }
    if (stopWaiting) {
        // The medium is closed as soon as its open is over: the decoder's first reads take what
        // is there instead of waiting out a silent stream.
        buffer_->MarkEnded();
    }
}

void NetworkStream::DecideKind()
{
    // Enough for a page with a comment header, or several frames of any audio.
    constexpr uint32_t kSniffBytes = 16384;
    std::vector<uint8_t> first(kSniffBytes);
    uint32_t size = buffer_->Peek(first.data(), kSniffBytes);
    if (size == 0) {
        return;
    }
    contentType_ = params_->contentType;
    kind_ = DecideStreamKind(contentType_, first.data(), size);
    std::string codec = OggCodecName(first.data(), size);
    if (kind_ == MediaKind::None && !codec.empty()) {
        contentType_ = codec;  // "Ogg Speex" says more than "application/ogg"
    }
}

uint32_t NetworkStream::LengthMs() const
{
    return params_->lengthMs.load();
}

void NetworkStream::SeekTo(uint32_t ms)
{
    if (LengthMs() == 0) {
        return;
    }
    params_->RequestSeek(ms);
    rebuffering_ = true;
}

int32_t NetworkStream::Read(void* destination, uint32_t count, uint32_t* delivered, uint32_t waitMs)
{
    if (params_->SeekPending()) {
        *delivered = 0;
        return 1;
    }
    if (rebuffering_) {
        if (buffer_->Level() < params_->prebufferBytes.load() && !buffer_->IsEnded() &&
            !buffer_->Stalled()) {
            *delivered = 0;
            return 1;
        }
        rebuffering_ = false;
    }
    return buffer_->Read(destination, count, delivered, waitMs, StopCommandWaiting);
}

void NetworkStream::Rebuffer()
{
    if (rebuffering_) {
        return;
    }
    rebuffering_ = true;
    platform::PostMessage(notifyWindow_, MSG_BUFFERING, 1, static_cast<platform::LParam>(buffer_->LevelPercent()));
}

NetworkStream::~NetworkStream()
{
    params_->RequestStop();
    // A receiver blocked in a read (a whole metadata interval, or a stalled server) would hold
    // the close: its connection is broken at once, and it sees the stop request as it returns.
    params_->CloseHandles();
    if (!thread_->Join(limits_.stopWaitMs)) {
        buffer_->MarkEnded();
        params_->PostStopped();
        if (!thread_->Join(limits_.runOutMs)) {
            thread_->Detach();
        }
    }
}

}  // namespace vexacast
