// One listener's connection to the station: owns the socket (shut down and closed with the
// object) and lives on the thread that serves it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Socket.h"

namespace station {

class Connection {
public:
    explicit Connection(vexacast::platform::SocketHandle socket);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False once the peer is gone.
    bool Send(const void* data, size_t size);
    bool Send(const std::string& text);
    // Reads up to the blank line that ends a request head (at most 16 KiB).
    bool ReadRequest(std::string* request);
    // Waits until the client closes (or the connection fails).
    void HoldUntilClientGone();

private:
    vexacast::platform::SocketHandle socket_;
};

}  // namespace station
