// The network part of a media source: the ring buffer, the receiver thread and the record they
// share. Engine thread only.
#pragma once

#include <cstdint>

#include "input/StreamBuffer.h"
#include "input/StreamLimits.h"
#include "platform/Types.h"

namespace vexacast {

struct ReceiverParams;
namespace platform {
class Thread;
}

class NetworkStream {
public:
    static constexpr uint32_t kBufferCapacity = 262144;
    // The most the pre-buffer waits for; the receiver lowers it to about a second of the stream
    // once it knows the stream's bit rate, so that a slow stream does not wait long to start.
    static constexpr uint32_t kPrebufferBytes = 32768;
    static constexpr uint32_t kPrebufferPassMs = 100;

    // Starts the receiver and waits for the first stretch of data (or its end, or a stop
    // command waiting in the calling thread's queue, which stays queued). Null when nothing
    // could be started. directMedia: the URL names a media file, fetched as it is; else a
    // playlist (or a server's "listen.pls") whose entries are tried.
    static NetworkStream* Open(const char* url, platform::WindowHandle notifyWindow, bool directMedia,
                               const StreamLimits& limits = {});
    // What has arrived, up to count, waiting at most waitMs for the first byte; 1 with nothing
    // delivered when nothing came in time, 0 at the end of the stream (see StreamBuffer::Read).
    // While it rebuffers, nothing is delivered until the pre-buffer amount has arrived again.
    int32_t Read(void* destination, uint32_t count, uint32_t* delivered, uint32_t waitMs);
    // The listener ran out of sound: gather the pre-buffer amount again before reads deliver, and
    // tell the host it is buffering.
    void Rebuffer();
    // Stops the receiver within the stop wait (about a second) and destroys this. A receiver that does not end
    // in time has its connection closed under it and runs out on its own; what it still uses
    // is freed by whichever side finishes last.
    void Close();

protected:
    virtual ~NetworkStream() = default;

private:
    NetworkStream() = default;
    void WaitForFirstData();

    StreamBuffer* buffer_ = nullptr;
    platform::Thread* thread_ = nullptr;
    ReceiverParams* params_ = nullptr;
    platform::WindowHandle notifyWindow_ = nullptr;
    StreamLimits limits_;
    bool rebuffering_ = false;
};

}  // namespace vexacast
