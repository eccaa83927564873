#include "tools/station/Connection.h"

#include <cstdint>

#include "platform/SocketListener.h"

using namespace vexacast;

namespace station {

Connection::Connection(platform::SocketHandle socket) : socket_(socket)
{
    platform::SetSocketNoDelay(socket_, true);
}

Connection::~Connection()
{
    platform::ShutdownSocket(socket_);
    platform::CloseSocket(socket_);
}

bool Connection::Send(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        int error = 0;
        uint32_t piece = size > 65536 ? 65536 : static_cast<uint32_t>(size);
        int32_t sent = platform::SendOnSocket(socket_, bytes, piece, &error);
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool Connection::Send(const std::string& text)
{
    return Send(text.data(), text.size());
}

bool Connection::ReadRequest(std::string* request)
{
    char c;
    while (request->size() < 16384) {
        int error = 0;
        if (platform::ReceiveFromSocket(socket_, &c, 1, &error) != 1) {
            return false;
        }
        request->push_back(c);
        size_t n = request->size();
        if (n >= 4 && request->compare(n - 4, 4, "\r\n\r\n") == 0) {
            return true;
        }
        if (n >= 2 && request->compare(n - 2, 2, "\n\n") == 0) {
            return true;
        }
    }
    return false;
}

void Connection::HoldUntilClientGone()
{
    char sink[512];
    int error = 0;
    while (platform::ReceiveFromSocket(socket_, sink, sizeof(sink), &error) > 0) {
    }
}

}  // namespace station
