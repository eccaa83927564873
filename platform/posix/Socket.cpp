// The socket calls of their own on POSIX; the calls both systems share are in platform/Socket.cpp.
#include "platform/Socket.h"

#include <poll.h>
#include <unistd.h>

#include "platform/posix/SocketSystem.h"

namespace vexacast::platform {

const int kSocketAborted = ECANCELED;

// POSIX sockets need no library start-up; every version is "accepted".
bool SocketsStartup(int /*major*/, int /*minor*/)
{
    return true;
}

void SocketsCleanup() {}

SocketHandle OpenTcpSocket(int* error)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    *error = fd < 0 ? errno : 0;
    return fd < 0 ? kInvalidSocket : fd;
}

bool ParseDottedIPv4(const char* text, uint32_t* address)
{
    in_addr parsed{};
    if (::inet_aton(text, &parsed) == 0) {
        return false;
    }
    *address = parsed.s_addr;
    return true;
}

int PollSocketReadable(SocketHandle socket, uint32_t timeoutMs)
{
    pollfd entry{};
    entry.fd = bsd::Native(socket);
    entry.events = POLLIN;
    int timeout = timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
    return ::poll(&entry, 1, timeout) < 0 ? errno : 0;
}

void ShutdownSocket(SocketHandle socket)
{
    ::shutdown(bsd::Native(socket), SHUT_RDWR);
}

void CloseSocket(SocketHandle socket)
{
    ::close(bsd::Native(socket));
}

}  // namespace vexacast::platform
