// The network part of a media source: the ring buffer, the receiver thread and the record they
// share. Engine thread only.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class StreamBuffer;
struct ReceiverParams;
namespace platform {
class Thread;
}

class NetworkStream {
public:
    static constexpr uint32_t kBufferCapacity = 262144;
    static constexpr uint32_t kPrebufferBytes = 32768;
    static constexpr uint32_t kPrebufferPassMs = 100;
    static constexpr uint32_t kStopWaitMs = 1000;
    // After its connection is closed a receiver returns within moments; it is let go after this.
    static constexpr uint32_t kRunOutMs = 250;

    // Starts the receiver and waits for the first stretch of data (or its end, or a stop
    // command waiting in the calling thread's queue, which stays queued). Null when nothing
    // could be started.
    static NetworkStream* Open(const char* url, platform::WindowHandle notifyWindow);
    int32_t Read(void* destination, uint32_t count, uint32_t* delivered);
    // Stops the receiver within about a second and destroys this. A receiver that does not end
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
};
