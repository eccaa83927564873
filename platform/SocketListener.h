// Listening TCP sockets on the loopback address (the demo station and test servers), beside the
// client calls of Socket.h. Results as there: 0 or the error number of that very call.
#pragma once

#include <cstdint>

#include "platform/Socket.h"

namespace vexacast::platform {

// Listens on 127.0.0.1 at port (0: a free port the system picks); kInvalidSocket with *error.
SocketHandle ListenOnLoopback(uint16_t port, int* error);
// The local port of a bound socket, 0 on failure.
uint16_t LocalPort(SocketHandle socket);
// Blocks until a client connects; kInvalidSocket with *error (also once the listener is shut
// down from another thread).
SocketHandle AcceptOnSocket(SocketHandle listener, int* error);
// Sends small writes at once instead of gathering them.
int SetSocketNoDelay(SocketHandle socket, bool on);

}  // namespace vexacast::platform
