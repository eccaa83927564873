// The network part of a media source: the ring buffer, the receiver thread and the record they
// share. Engine thread only.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class NetworkStream {
public:
    // Starts the receiver and waits for the first stretch of data (or its end, or a stop
    // command waiting in the calling thread's queue). Null when nothing could be started.
    static NetworkStream* Open(const char* url, platform::WindowHandle notifyWindow);
    int32_t Read(void* destination, uint32_t count, uint32_t* delivered);
    // Stops the receiver within about a second and frees what it no longer uses; destroys this.
    void Close();

protected:
    virtual ~NetworkStream() = default;
};
