#include "input/NetworkStream.h"

// The network receiver is not built yet: a network medium opens nothing, so its first read fails.
NetworkStream* NetworkStream::Open(const char*, platform::WindowHandle)
{
    return nullptr;
}

int32_t NetworkStream::Read(void*, uint32_t, uint32_t* delivered)
{
    *delivered = 0;
    return 0;
}

void NetworkStream::Close()
{
    delete this;
}
