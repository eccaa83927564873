#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

constexpr int kPollMs = 20;

// Waits for readability in short steps so that stopping is noticed; false when stopping.
bool WaitReadable(int fd, const std::atomic<bool>& stopping)
{
    while (!stopping.load()) {
        pollfd entry{fd, POLLIN, 0};
        int rc = ::poll(&entry, 1, kPollMs);
        if (rc > 0) {
            return true;
        }
        if (rc < 0) {
            return false;
        }
    }
    return false;
}

}  // namespace

LoopbackServer::LoopbackServer(Mode mode, std::string response, int maxConnections)
    : mode_(mode), response_(std::move(response)), maxConnections_(maxConnections)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener_, 4);
    socklen_t length = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer()
{
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

std::string LoopbackServer::Url(const std::string& rest) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + rest;
}

void LoopbackServer::Serve()
{
    for (int served = 0; served < maxConnections_ && WaitReadable(listener_, stopping_); ++served) {
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++connections_;
        }
        Handle(connection);
        ::close(connection);
    }
}

bool LoopbackServer::ReadRequest(int connection, std::string* request)
{
    char buffer[512];
    while (request->find("\r\n\r\n") == std::string::npos) {
        if (!WaitReadable(connection, stopping_)) {
            return false;
        }
        ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            return false;
        }
        request->append(buffer, static_cast<size_t>(got));
    }
    return true;
}

void LoopbackServer::Handle(int connection)
{
    std::string request;
    bool whole = ReadRequest(connection, &request);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (whole) {
            requests_.push_back(request);
        }
    }
    changed_.notify_all();
    if (!whole || mode_ == Mode::CloseAtOnce) {
        return;
    }
    if (mode_ == Mode::Answer) {
        // Pieces of odd sizes, so that the client's reads do not line up with the writes.
        for (size_t at = 0; at < response_.size(); at += 777) {
            size_t piece = response_.size() - at < 777 ? response_.size() - at : 777;
            if (::send(connection, response_.data() + at, piece, MSG_NOSIGNAL) < 0) {
                return;
            }
        }
        return;
    }
    if (mode_ == Mode::Endless) {
        SendWithoutEnd(connection);
        return;
    }
    char buffer[64];
    while (WaitReadable(connection, stopping_)) {
        if (::recv(connection, buffer, sizeof(buffer), 0) <= 0) {
            MarkClientGone();
            return;
        }
    }
}

void LoopbackServer::SendWithoutEnd(int connection)
{
    std::string filler(4096, 'x');
    for (size_t at = 0; at < response_.size();) {
        ssize_t sent = ::send(connection, response_.data() + at, response_.size() - at, MSG_NOSIGNAL);
        if (sent < 0) {
            MarkClientGone();
            return;
        }
        at += static_cast<size_t>(sent);
    }
    // A blocked send ends when the client closes or resets; waiting for room in short steps
    // notices stopping too.
    while (!stopping_.load()) {
        pollfd entry{connection, POLLOUT, 0};
        if (::poll(&entry, 1, kPollMs) <= 0) {
            continue;
        }
        if (::send(connection, filler.data(), filler.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN && errno != EWOULDBLOCK) {
            MarkClientGone();
            return;
        }
    }
}

void LoopbackServer::MarkClientGone()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        clientGone_ = true;
    }
    changed_.notify_all();
}

bool LoopbackServer::WaitForRequests(int count, unsigned int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return static_cast<int>(requests_.size()) >= count; });
}

bool LoopbackServer::WaitForClientGone(unsigned int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return clientGone_; });
}

std::vector<std::string> LoopbackServer::Requests() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

int LoopbackServer::Connections() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return connections_;
}
