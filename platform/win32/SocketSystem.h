// What the shared socket calls (platform/Socket.cpp) need of Windows Sockets 2. Only the socket
// sources include this.
#pragma once

#include "platform/win32/Win32.h"

#include <ws2tcpip.h>

#include <cstdint>

#include "platform/Socket.h"

namespace vexacast::platform::bsd {

using NativeSocket = SOCKET;
using IoSize = int;
using IoResult = int;
using TimeoutValue = DWORD;

constexpr IoResult kIoFailed = SOCKET_ERROR;
constexpr int kSendFlags = 0;
constexpr int kNoSuchHost = WSAHOST_NOT_FOUND;

inline NativeSocket Native(SocketHandle socket)
{
    return static_cast<NativeSocket>(socket);
}

inline int LastSocketError()
{
    return ::WSAGetLastError();
}

// Windows Sockets calls are not broken by signals.
inline bool Interrupted(int)
{
    return false;
}

inline TimeoutValue TimeoutOf(uint32_t ms)
{
    return ms;
}

inline int LookupError(int rc)
{
    return rc;
}

}  // namespace vexacast::platform::bsd
