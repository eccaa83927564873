// TCP sockets over IPv4 for the directory client, each call blocking the calling thread.
//
// Calls that can fail return 0 on success or the system's error number of that very failure, so
// no caller has to read a global error number after further calls.
#pragma once

#include <cstdint>

namespace vexacast::platform {

using SocketHandle = intptr_t;
constexpr SocketHandle kInvalidSocket = -1;

// The error number given to a call that failed because ShutdownSocket broke it.
extern const int kSocketAborted;

// Start-up of the system's socket library, asking for version major.minor; true when accepted.
// Every accepted start-up is matched by one SocketsCleanup.
bool SocketsStartup(int major, int minor);
void SocketsCleanup();

// A TCP stream socket; kInvalidSocket on failure, with *error set.
SocketHandle OpenTcpSocket(int* error);
// On with 0 seconds: closing resets the connection instead of lingering.
int SetSocketLinger(SocketHandle socket, bool on, uint16_t seconds);
int SetSocketReceiveTimeout(SocketHandle socket, uint32_t ms);
int SetSocketSendTimeout(SocketHandle socket, uint32_t ms);
// Binds to any local address, port 0.
int BindSocketAnyLocal(SocketHandle socket);
// Name lookup of an IPv4 address (network byte order): 0 and *address, or the lookup's error.
int LookUpHostIPv4(const char* name, uint32_t* address);
// A numeric dotted IPv4 address (network byte order); false when the text is none.
bool ParseDottedIPv4(const char* text, uint32_t* address);
// Polls for readability, waiting at most timeoutMs; 0 unless the poll itself fails.
int PollSocketReadable(SocketHandle socket, uint32_t timeoutMs);
int ConnectSocketIPv4(SocketHandle socket, uint32_t address, uint16_t port);
// One send or receive: the bytes moved (0 from a receive: the peer closed), or -1 with *error.
int32_t SendOnSocket(SocketHandle socket, const void* data, uint32_t size, int* error);
int32_t ReceiveFromSocket(SocketHandle socket, void* buffer, uint32_t size, int* error);
// Any thread: ends the connection both ways, so that a call blocked on the socket returns.
void ShutdownSocket(SocketHandle socket);
void CloseSocket(SocketHandle socket);

}  // namespace vexacast::platform
