// The socket calls of their own on Windows Sockets 2; the calls both systems share are in
// platform/Socket.cpp.
#include "platform/Socket.h"

#include "platform/win32/SocketSystem.h"

namespace vexacast::platform {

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
    FD_SET(bsd::Native(socket), &readable);
    timeval timeout{};
    timeout.tv_sec = static_cast<long>(timeoutMs / 1000);
    timeout.tv_usec = static_cast<long>((timeoutMs % 1000) * 1000);
    return ::select(0, &readable, nullptr, nullptr, timeoutMs == 0xFFFFFFFFu ? nullptr : &timeout) == SOCKET_ERROR
               ? ::WSAGetLastError()
               : 0;
}

void ShutdownSocket(SocketHandle socket)
{
    ::shutdown(bsd::Native(socket), SD_BOTH);
    // A receive that is already blocked is not always woken by the shutdown alone.
    ::CancelIoEx(reinterpret_cast<HANDLE>(bsd::Native(socket)), nullptr);
}

void CloseSocket(SocketHandle socket)
{
    ::closesocket(bsd::Native(socket));
}

}  // namespace vexacast::platform
