// One HTTP/1.0 GET over a plain TCP socket, returning the whole response (status line and
// headers included) as one zero-terminated block. Used by the directory thread only.
//
// A client belongs to the thread that calls Get; only Abort may be called from another thread.
// Every failure is kept as a numbered error with a fixed message and never shown to anyone.
#pragma once

#include <cstdint>

#include "platform/Lock.h"
#include "platform/Socket.h"

namespace vexacast {

// Error codes of HttpClient; 4 and 5 are not used.
constexpr int32_t kHttpErrorSystem = 1;     // a socket call, the receive or an allocation failed,
                                            // or the response is too long
constexpr int32_t kHttpErrorNoUrl = 2;
constexpr int32_t kHttpErrorTooLong = 3;    // the URL or the request target does not fit
constexpr int32_t kHttpErrorProtocol = 6;   // ':' followed by a single '/'
constexpr int32_t kHttpErrorBadHost = 7;    // no host, a host too long, or one that does not resolve
constexpr int32_t kHttpErrorBadPort = 8;

class HttpClient {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 90000;
    // The longest response taken: the 30 entries of a directory fill some 27 KB at most.
    static constexpr uint32_t kMaxResponseBytes = 1024 * 1024;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Called once by the constructor; does nothing. Returns 1.
    int32_t OnCreate();
    // Frees the response held, if any.
    void ReleaseResponse();
    void DiscardResponse();

    // The whole exchange; the response (owned by the client, changeable in place, valid until the
    // next Get, ReleaseResponse or destruction), or null with the error fields telling why. A
    // response longer than kMaxResponseBytes fails as a buffer that cannot be grown.
    // Frees a response held from an earlier call. Owning thread.
    char* Get(const char* url);
    // Any thread: a running Get has its connection shut down and fails; later Gets fail at once.
    void Abort();

    // Before Get. How long one receive may wait.
    void SetReceiveTimeout(uint32_t ms) { receiveTimeoutMs_ = ms; }

    // The last failure; a successful Get leaves them as they were.
    int32_t ErrorCode() const { return errorCode_; }
    int32_t ErrorDetail() const { return errorDetail_; }
    const char* ErrorText() const { return errorText_; }
    char* Response() const { return response_; }
    uint32_t ResponseSize() const { return responseSize_; }

private:
    bool Connect();
    bool SendRequest();
    char* ReceiveResponse();
    bool Aborted();
    void Fail(int32_t code, int32_t detail, const char* message);
    // Closes the socket of the running Get, then records the failure.
    void CloseAndFail(int32_t code, int32_t detail, const char* message);
    void CloseConnection();

    platform::SocketHandle socket_ = platform::kInvalidSocket;  // under lock_
    uint32_t serverAddress_ = 0;  // IPv4, network byte order
    char serverHost_[65] = {};
    char requestTarget_[255] = {};
    char serverDottedAddress_[16] = {};
    uint32_t receiveTimeoutMs_ = kDefaultTimeoutMs;
    uint32_t sendTimeoutMs_ = kDefaultTimeoutMs;
    int32_t serverPort_ = 80;
    int32_t errorCode_ = 0;
    int32_t errorDetail_ = 0;
    char errorText_[256] = {};
    char* response_ = nullptr;
    uint32_t responseSize_ = 0;
    platform::Lock lock_;
    bool aborted_ = false;  // under lock_
};

}  // namespace vexacast
