// A tiny HTTP server on 127.0.0.1 for the directory tests: it records the bytes of each request
// (up to the blank line) and then answers, closes at once, stalls or never stops, as told.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
public:
    enum class Mode {
        Answer,       // sends the response in several pieces, then closes
        CloseAtOnce,  // closes without sending a byte
        Stall,        // sends nothing and keeps the connection until the client goes
        Endless,      // sends the response, then filler bytes without end until the client goes
    };

    // Listens on a free port and serves up to maxConnections connections, one after another.
    explicit LoopbackServer(Mode mode, std::string response = "", int maxConnections = 1);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t port() const { return port_; }
    std::string Url(const std::string& rest = "") const;

    // True once `count` requests have arrived in full, waiting at most timeoutMs.
    bool WaitForRequests(int count, unsigned int timeoutMs);
    // True once the client has closed or reset a stalled or endless connection, waiting at most
    // timeoutMs.
    bool WaitForClientGone(unsigned int timeoutMs);
    std::vector<std::string> Requests() const;
    int Connections() const;

private:
    void Serve();
    void Handle(int connection);
    void SendWithoutEnd(int connection);
    void MarkClientGone();
    bool ReadRequest(int connection, std::string* request);

    Mode mode_;
    std::string response_;
    int maxConnections_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> requests_;  // under mutex_
    int connections_ = 0;                // under mutex_
    bool clientGone_ = false;            // under mutex_
    std::thread thread_;
};
