// What the shared socket calls (platform/Socket.cpp) need of POSIX sockets. Only the socket
// sources include this.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>

#include "platform/Socket.h"

namespace vexacast::platform::bsd {

using NativeSocket = int;
using IoSize = size_t;
using IoResult = ssize_t;
using TimeoutValue = timeval;

constexpr IoResult kIoFailed = -1;
// No SIGPIPE: a peer that went away is an error of the send, not of the process.
constexpr int kSendFlags = MSG_NOSIGNAL;
constexpr int kNoSuchHost = EAI_NONAME;

inline NativeSocket Native(SocketHandle socket)
{
    return static_cast<NativeSocket>(socket);
}

inline int LastSocketError()
{
    return errno;
}

// A call broken by a signal is made again.
inline bool Interrupted(int error)
{
    return error == EINTR;
}

inline TimeoutValue TimeoutOf(uint32_t ms)
{
    timeval value{};
    value.tv_sec = static_cast<time_t>(ms / 1000);
    value.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return value;
}

// The error number of a failed name lookup: the system's own where the lookup gives one.
inline int LookupError(int rc)
{
    return rc == EAI_SYSTEM && errno != 0 ? errno : rc;
}

}  // namespace vexacast::platform::bsd
