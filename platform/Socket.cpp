// The BSD socket calls that POSIX and Windows Sockets share, written once; what differs between
// the two (names, error numbers, option types) comes from the backend's SocketSystem.h, and the
// calls that differ outright (start-up, opening, polling, address parsing, shutdown, closing)
// live in the backend's own Socket.cpp.
#include "platform/Socket.h"

#ifdef _WIN32
#include "platform/win32/SocketSystem.h"
#else
#include "platform/posix/SocketSystem.h"
#endif

namespace vexacast::platform {
namespace {

using namespace bsd;

int ResultOf(int rc)
{
    return rc == 0 ? 0 : LastSocketError();
}

template <class Value>
int SetOption(SocketHandle socket, int option, const Value& value)
{
    return ResultOf(::setsockopt(Native(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&value),
                                 sizeof(value)));
}

// Moves bytes with one call made again while a signal breaks it: the bytes moved, or -1 with
// *error.
template <class Call>
int32_t Transfer(Call call, int* error)
{
    IoResult moved;
    do {
        moved = call();
    } while (moved == kIoFailed && Interrupted(LastSocketError()));
    *error = moved == kIoFailed ? LastSocketError() : 0;
    return moved == kIoFailed ? -1 : static_cast<int32_t>(moved);
}

}  // namespace

int SetSocketLinger(SocketHandle socket, bool on, uint16_t seconds)
{
    linger value{};
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    return SetOption(socket, SO_LINGER, value);
}

int SetSocketReceiveTimeout(SocketHandle socket, uint32_t ms)
{
    return SetOption(socket, SO_RCVTIMEO, TimeoutOf(ms));
}

int SetSocketSendTimeout(SocketHandle socket, uint32_t ms)
{
    return SetOption(socket, SO_SNDTIMEO, TimeoutOf(ms));
}

int BindSocketAnyLocal(SocketHandle socket)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    return ResultOf(::bind(Native(socket), reinterpret_cast<sockaddr*>(&local), sizeof(local)));
}

int LookUpHostIPv4(const char* name, uint32_t* address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) {
        return LookupError(rc);
    }
    if (found == nullptr) {
        return kNoSuchHost;
    }
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return 0;
}

int ConnectSocketIPv4(SocketHandle socket, uint32_t address, uint16_t port)
{
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = address;
    server.sin_port = htons(port);
    int rc;
    do {
        rc = ::connect(Native(socket), reinterpret_cast<sockaddr*>(&server), sizeof(server));
    } while (rc != 0 && Interrupted(LastSocketError()));
    return ResultOf(rc);
}

int32_t SendOnSocket(SocketHandle socket, const void* data, uint32_t size, int* error)
{
    return Transfer(
        [&] { return ::send(Native(socket), static_cast<const char*>(data), static_cast<IoSize>(size), kSendFlags); },
        error);
}

int32_t ReceiveFromSocket(SocketHandle socket, void* buffer, uint32_t size, int* error)
{
    return Transfer([&] { return ::recv(Native(socket), static_cast<char*>(buffer), static_cast<IoSize>(size), 0); },
                    error);
}

}  // namespace vexacast::platform
