#include "platform/SocketListener.h"

#include "platform/win32/Win32.h"

#include <ws2tcpip.h>

namespace vexacast::platform {

SocketHandle ListenOnLoopback(uint16_t port, int* error)
{
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        *error = ::WSAGetLastError();
        return kInvalidSocket;
    }
    // Another process must not take over the port while it is ours.
    BOOL exclusive = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(s, 16) != 0) {
        *error = ::WSAGetLastError();
        ::closesocket(s);
        return kInvalidSocket;
    }
    *error = 0;
    return static_cast<SocketHandle>(s);
}

uint16_t LocalPort(SocketHandle socket)
{
    sockaddr_in address{};
    int length = sizeof(address);
    if (::getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

SocketHandle AcceptOnSocket(SocketHandle listener, int* error)
{
    SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    *error = s == INVALID_SOCKET ? ::WSAGetLastError() : 0;
    return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

int SetSocketNoDelay(SocketHandle socket, bool on)
{
    BOOL value = on ? TRUE : FALSE;
    return ::setsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value),
                        sizeof(value)) == 0
               ? 0
               : ::WSAGetLastError();
}

}  // namespace vexacast::platform
