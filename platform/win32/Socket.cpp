// Windows Sockets 2 behind the directory client's calls.
#include "platform/Socket.h"

#include "platform/win32/Win32.h"

#include <ws2tcpip.h>

namespace vexacast::platform {
namespace {

SOCKET Sock(SocketHandle socket)
{
    return static_cast<SOCKET>(socket);
}

int ResultOf(int rc)
{
    return rc == 0 ? 0 : ::WSAGetLastError();
}

int SetTimeout(SocketHandle socket, int option, uint32_t ms)
{
    DWORD value = ms;
    return ResultOf(::setsockopt(Sock(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof(value)));
}

}  // namespace

const int kSocketAborted = WSAECONNABORTED;

bool SocketsStartup(int major, int minor)
{
    WSADATA data;
    return ::WSAStartup(MAKEWORD(major, minor), &data) == 0;
}

void SocketsCleanup()
{
    ::WSACleanup();
}

SocketHandle OpenTcpSocket(int* error)
{
    // Not inherited by child processes the host may start.
    SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    }
    *error = s == INVALID_SOCKET ? ::WSAGetLastError() : 0;
    return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

int SetSocketLinger(SocketHandle socket, bool on, uint16_t seconds)
{
    linger value{};
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    return ResultOf(::setsockopt(Sock(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value), sizeof(value)));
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
    return ResultOf(::bind(Sock(socket), reinterpret_cast<sockaddr*>(&local), sizeof(local)));
}

int LookUpHostIPv4(const char* name, uint32_t* address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) {
        return rc;
    }
    if (found == nullptr) {
        return WSAHOST_NOT_FOUND;
    }
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return 0;
}

bool ParseDottedIPv4(const char* text, uint32_t* address)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    unsigned long parsed = ::inet_addr(text);
    if (parsed == INADDR_NONE && lstrcmpA(text, "255.255.255.255") != 0) {
        return false;
    }
    *address = static_cast<uint32_t>(parsed);
    return true;
}

int PollSocketReadable(SocketHandle socket, uint32_t timeoutMs)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Sock(socket), &readable);
    timeval timeout{};
    timeout.tv_sec = static_cast<long>(timeoutMs / 1000);
    timeout.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    return ::select(0, &readable, nullptr, nullptr, timeoutMs == 0xFFFFFFFFu ? nullptr : &timeout) == SOCKET_ERROR
               ? ::WSAGetLastError()
               : 0;
}

int ConnectSocketIPv4(SocketHandle socket, uint32_t address, uint16_t port)
{
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = address;
    server.sin_port = htons(port);
    return ResultOf(::connect(Sock(socket), reinterpret_cast<sockaddr*>(&server), sizeof(server)));
}

int32_t SendOnSocket(SocketHandle socket, const void* data, uint32_t size, int* error)
{
    int sent = ::send(Sock(socket), static_cast<const char*>(data), static_cast<int>(size), 0);
    *error = sent == SOCKET_ERROR ? ::WSAGetLastError() : 0;
    return sent == SOCKET_ERROR ? -1 : sent;
}

int32_t ReceiveFromSocket(SocketHandle socket, void* buffer, uint32_t size, int* error)
{
    int got = ::recv(Sock(socket), static_cast<char*>(buffer), static_cast<int>(size), 0);
    *error = got == SOCKET_ERROR ? ::WSAGetLastError() : 0;
    return got == SOCKET_ERROR ? -1 : got;
}

void ShutdownSocket(SocketHandle socket)
{
    ::shutdown(Sock(socket), SD_BOTH);
    // A receive that is already blocked is not always woken by the shutdown alone.
    ::CancelIoEx(reinterpret_cast<HANDLE>(Sock(socket)), nullptr);
}

void CloseSocket(SocketHandle socket)
{
    ::closesocket(Sock(socket));
}

}  // namespace vexacast::platform
