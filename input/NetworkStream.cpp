#include "input/NetworkStream.h"

#include "VexaCast.h"
#include "common/Commands.h"
#include "common/StopWaiting.h"
#include "input/StreamBuffer.h"
#include "input/StreamReceiver.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/Window.h"

namespace vexacast {

NetworkStream* NetworkStream::Open(const char* url, platform::WindowHandle notifyWindow, bool directMedia,
                                   const StreamLimits& limits)
{
    auto* buffer = new StreamBuffer;
    buffer->Init(kBufferCapacity, limits.readWaitMs);
    ReceiverParams* params =
        ReceiverParams::Create(url, buffer, directMedia ? 1 : 0, notifyWindow);
    platform::Thread* thread = platform::Thread::Start(StreamReceiver::Run, params);
    if (thread == nullptr) {
        params->Drop();  // the receiver's share
        params->Drop();
        return nullptr;
    }
    auto* stream = new NetworkStream;
    stream->buffer_ = buffer;
    stream->thread_ = thread;
    stream->params_ = params;
    stream->notifyWindow_ = notifyWindow;
    stream->limits_ = limits;
    stream->WaitForFirstData();
    return stream;
}

void NetworkStream::WaitForFirstData()
{
    bool done = false;
    bool stopWaiting = false;
    while (!done) {
        // Every test of the pass is made, also after an earlier one has said stop.
        if (buffer_->IsEnded() != 0) {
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

int32_t NetworkStream::Read(void* destination, uint32_t count, uint32_t* delivered, uint32_t waitMs)
{
    if (rebuffering_) {
        if (buffer_->Level() < params_->prebufferBytes.load() && buffer_->IsEnded() == 0 &&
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

void NetworkStream::Close()
{
    params_->stopRequest.store(1);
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
    delete thread_;
    params_->Drop();
    delete this;
}

}  // namespace vexacast
