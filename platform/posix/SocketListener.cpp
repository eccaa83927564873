#include "platform/SocketListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vexacast::platform {

SocketHandle ListenOnLoopback(uint16_t port, int* error)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        *error = errno;
        return kInvalidSocket;
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 16) != 0) {
        *error = errno;
        ::close(fd);
        return kInvalidSocket;
    }
    *error = 0;
    return fd;
}

uint16_t LocalPort(SocketHandle socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

SocketHandle AcceptOnSocket(SocketHandle listener, int* error)
{
    int fd;
    do {
        fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    *error = fd < 0 ? errno : 0;
    return fd < 0 ? kInvalidSocket : fd;
}

int SetSocketNoDelay(SocketHandle socket, bool on)
{
    int value = on ? 1 : 0;
    return ::setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) == 0
               ? 0
               : errno;
}

}  // namespace vexacast::platform
