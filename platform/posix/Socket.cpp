#include "platform/Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vexacast::platform {
namespace {

int Fd(SocketHandle socket)
{
    return static_cast<int>(socket);
}

int ResultOf(int rc)
{
    return rc == 0 ? 0 : errno;
}

int SetTimeout(SocketHandle socket, int option, uint32_t ms)
{
    timeval value{};
    value.tv_sec = static_cast<time_t>(ms / 1000);
    value.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return ResultOf(::setsockopt(Fd(socket), SOL_SOCKET, option, &value, sizeof(value)));
}

}  // namespace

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

int SetSocketLinger(SocketHandle socket, bool on, uint16_t seconds)
{
    linger value{};
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    return ResultOf(::setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &value, sizeof(value)));
}

int SetSocketReceiveTimeout(SocketHandle socket, uint32_t ms)
{
    return SetTimeout(socket, SO_RCVTIMEO, ms);
}

int SetSocketSendTimeout(SocketHandle socket, uint32_t ms)
{
    return SetTimeout(socket, SO_SNDTIMEO, ms);
}

int BindSocketAnyLocal(SocketHandle socket)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    return ResultOf(::bind(Fd(socket), reinterpret_cast<sockaddr*>(&local), sizeof(local)));
}

int LookUpHostIPv4(const char* name, uint32_t* address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) {
        return rc == EAI_SYSTEM && errno != 0 ? errno : rc;
    }
    if (found == nullptr) {
        return EAI_NONAME;
    }
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return 0;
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
    entry.fd = Fd(socket);
    entry.events = POLLIN;
    int timeout = timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
    return ::poll(&entry, 1, timeout) < 0 ? errno : 0;
}

int ConnectSocketIPv4(SocketHandle socket, uint32_t address, uint16_t port)
{
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = address;
    server.sin_port = htons(port);
    int rc;
    do {
        rc = ::connect(Fd(socket), reinterpret_cast<sockaddr*>(&server), sizeof(server));
    } while (rc != 0 && errno == EINTR);
    return ResultOf(rc);
}

int32_t SendOnSocket(SocketHandle socket, const void* data, uint32_t size, int* error)
{
    ssize_t sent;
    do {
        // No SIGPIPE: a peer that went away is an error of this call, not of the process.
        sent = ::send(Fd(socket), data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    *error = sent < 0 ? errno : 0;
    return sent < 0 ? -1 : static_cast<int32_t>(sent);
}

int32_t ReceiveFromSocket(SocketHandle socket, void* buffer, uint32_t size, int* error)
{
    ssize_t got;
    do {
        got = ::recv(Fd(socket), buffer, size, 0);
    } while (got < 0 && errno == EINTR);
    *error = got < 0 ? errno : 0;
    return got < 0 ? -1 : static_cast<int32_t>(got);
}

void ShutdownSocket(SocketHandle socket)
{
    ::shutdown(Fd(socket), SHUT_RDWR);
}

void CloseSocket(SocketHandle socket)
{
    ::close(Fd(socket));
}

}  // namespace vexacast::platform
