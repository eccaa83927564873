#include "directory/HttpClient.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/SplitUrl.h"

namespace vexacast {

namespace {

// Decides when the system's socket library is started and cleaned up. Atomic because a client
// left to end on an abandoned thread may still be going away while a new one is made.
std::atomic<int> livingClients{0};

constexpr uint32_t kReadSize = 1023;
constexpr uint32_t kFirstCapacity = 16 * 1024;

// The Korean texts are kept in code page 949, as the rest of the system reads them: "setsockopt
// 에서 에러 발생(...)." and "bind socket 에러 발생.".
constexpr const char kLingerFailed[] =
    "setsockopt \xbf\xa1\xbc\xad \xbf\xa1\xb7\xaf \xb9\xdf\xbb\xfd(LINGER).";
constexpr const char kReceiveTimeoutFailed[] =
    "setsockopt \xbf\xa1\xbc\xad \xbf\xa1\xb7\xaf \xb9\xdf\xbb\xfd(RCVTIME).";
constexpr const char kSendTimeoutFailed[] =
    "setsockopt \xbf\xa1\xbc\xad \xbf\xa1\xb7\xaf \xb9\xdf\xbb\xfd(SNDTIMEO).";
constexpr const char kBindFailed[] = "bind socket \xbf\xa1\xb7\xaf \xb9\xdf\xbb\xfd.";

constexpr const char kAcceptHeader[] =
    "Accept: image/gif, image/x-bitmap, image/jpeg, image/pjpeg, application/vnd.ms-powerpoint, "
    "application/vnd.ms-excel, application/msword, application/x-comet, */*\r\n";
constexpr const char kUserAgentHeader[] =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt; DTS Agent;)\r\n";

// Copies text into a field of fieldSize bytes; false (field untouched) when it does not fit.
bool CopyInto(char* field, size_t fieldSize, const char* prefix, const char* text)
{
    size_t prefixLength = std::strlen(prefix);
    size_t length = std::strlen(text);
    if (prefixLength + length + 1 > fieldSize) {
        return false;
    }
    std::memcpy(field, prefix, prefixLength);
    std::memcpy(field + prefixLength, text, length + 1);
    return true;
}

}  // namespace

HttpClient::HttpClient()
{
    if (livingClients.load() == 0) {
        static const int kVersions[][2] = {{2, 0}, {1, 1}, {1, 0}};
        for (const auto& version : kVersions) {
            if (platform::SocketsStartup(version[0], version[1])) {
                break;
            }
            platform::SocketsCleanup();
        }
    }
    OnCreate();
    livingClients.fetch_add(1);
}

HttpClient::~HttpClient()
{
    HttpClient::ReleaseResponse();
    if (livingClients.fetch_sub(1) == 1) {
        platform::SocketsCleanup();
    }
}

int32_t HttpClient::OnCreate()
{
    return 1;
}

void HttpClient::ReleaseResponse()
{
    if (response_ != nullptr) {
        std::free(response_);
    }
    response_ = nullptr;
    responseSize_ = 0;
}

void HttpClient::DiscardResponse()
{
    HttpClient::ReleaseResponse();
}

void HttpClient::Abort()
{
    platform::LockGuard guard(lock_);
    aborted_ = true;
    if (socket_ != platform::kInvalidSocket) {
        platform::ShutdownSocket(socket_);
    }
}

bool HttpClient::Aborted()
{
    platform::LockGuard guard(lock_);
    return aborted_;
}

void HttpClient::Fail(int32_t code, int32_t detail, const char* message)
{
    errorCode_ = code;
    errorDetail_ = detail;
    std::strncpy(errorText_, message, sizeof(errorText_) - 1);
    errorText_[sizeof(errorText_) - 1] = '\0';
    ReleaseResponse();
}

void HttpClient::CloseConnection()
{
    platform::LockGuard guard(lock_);
    if (socket_ != platform::kInvalidSocket) {
        platform::CloseSocket(socket_);
        socket_ = platform::kInvalidSocket;
    }
}

void HttpClient::CloseAndFail(int32_t code, int32_t detail, const char* message)
{
    CloseConnection();
    Fail(code, detail, message);
}

char* HttpClient::Get(const char* url)
{
    ReleaseResponse();
    if (url == nullptr || url[0] == '\0') {
        Fail(kHttpErrorNoUrl, 0, "Error, ERR_URLNOTHING.");
        return nullptr;
    }
    size_t length = std::strlen(url);
    if (length > 255) {
        Fail(kHttpErrorTooLong, 0, "Error, ERR_URLTOOLONG.");
        return nullptr;
    }
    char copy[256];
    std::memcpy(copy, url, length + 1);
    UrlParts parts;
    if (!SplitUrl(copy, &parts)) {
        Fail(kHttpErrorProtocol, 0, "Error, ERR_PROTOPARSE.");
        return nullptr;
    }
    // A host that does not fit its field is refused rather than looked up cut short.
    if (parts.host == nullptr || parts.host[0] == '\0' ||
        !CopyInto(serverHost_, sizeof(serverHost_), "", parts.host)) {
        Fail(kHttpErrorBadHost, 0, "Error, ERR_BADHOST.");
        return nullptr;
    }
    int32_t port = PortOf(parts.port);
    if (port < 0) {
        Fail(kHttpErrorBadPort, 0, "Error, ERR_BADPORT.");
        return nullptr;
    }
    if (!CopyInto(requestTarget_, sizeof(requestTarget_), "/", parts.path != nullptr ? parts.path : "")) {
        Fail(kHttpErrorTooLong, 0, "Error, ERR_URLTOOLONG.");
        return nullptr;
    }
    // A name longer than a dotted address can be is no dotted address: no numeric fallback.
    if (!CopyInto(serverDottedAddress_, sizeof(serverDottedAddress_), "", parts.host)) {
        serverDottedAddress_[0] = '\0';
    }
    serverPort_ = port;

    if (!Connect() || !SendRequest()) {
        return nullptr;
    }
    return ReceiveResponse();
}

bool HttpClient::Connect()
{
    int error = 0;
    platform::SocketHandle socket = platform::OpenTcpSocket(&error);
    if (socket == platform::kInvalidSocket) {
        Fail(kHttpErrorSystem, -1, "Error when socket.");
        return false;
    }
    {
        platform::LockGuard guard(lock_);
        socket_ = socket;
    }
    if ((error = platform::SetSocketLinger(socket, true, 0)) != 0) {
        CloseAndFail(kHttpErrorSystem, error, kLingerFailed);
        return false;
    }
    if ((error = platform::SetSocketReceiveTimeout(socket, receiveTimeoutMs_)) != 0) {
        CloseAndFail(kHttpErrorSystem, error, kReceiveTimeoutFailed);
        return false;
    }
    if ((error = platform::SetSocketSendTimeout(socket, sendTimeoutMs_)) != 0) {
        CloseAndFail(kHttpErrorSystem, error, kSendTimeoutFailed);
        return false;
    }
    if ((error = platform::BindSocketAnyLocal(socket)) != 0) {
        CloseAndFail(kHttpErrorSystem, error, kBindFailed);
        return false;
    }
    int lookupError = serverHost_[0] != '\0' ? platform::LookUpHostIPv4(serverHost_, &serverAddress_) : -1;
    if (lookupError != 0 && (serverDottedAddress_[0] == '\0' ||
                             !platform::ParseDottedIPv4(serverDottedAddress_, &serverAddress_))) {
        CloseAndFail(kHttpErrorBadHost, lookupError, "Error when resolve host.");
        return false;
    }
    if ((error = platform::PollSocketReadable(socket, 0)) != 0) {
        CloseAndFail(kHttpErrorSystem, error, "Error when select.");
        return false;
    }
    // A shutdown does not reach a socket that is not yet connecting, so look before connecting
    // and again after.
    if (Aborted()) {
        CloseAndFail(kHttpErrorSystem, platform::kSocketAborted, "Error when connect.");
        return false;
    }
    error = platform::ConnectSocketIPv4(socket, serverAddress_, static_cast<uint16_t>(serverPort_));
    if (error == 0 && Aborted()) {
        error = platform::kSocketAborted;
    }
    if (error != 0) {
        CloseAndFail(kHttpErrorSystem, error, "Error when connect.");
        return false;
    }
    return true;
}

bool HttpClient::SendRequest()
{
    const char* pieces[] = {
        "GET ", requestTarget_, " HTTP/1.0\r\n", kAcceptHeader, "Accept-Language: en\r\n",
        "Accept-Encoding: gzip, deflate\r\n", "Cache-Control: no-cache\r\n",
        "Proxy-Connection: Keep-Alive\r\n", kUserAgentHeader, "Host: ", serverHost_, "\r\n", "\r\n",
    };
    static_assert(sizeof(pieces) / sizeof(pieces[0]) == 13);
    for (const char* piece : pieces) {
        int error = 0;
        if (platform::SendOnSocket(socket_, piece, static_cast<uint32_t>(std::strlen(piece)), &error) < 0) {
            CloseAndFail(kHttpErrorSystem, error, "Error when send.");
            return false;
        }
    }
    return true;
}

char* HttpClient::ReceiveResponse()
{
    char staging[kReadSize + 1];
    char* buffer = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;  // of buffer, the terminating zero included
    for (;;) {
        int error = 0;
        int32_t got = platform::ReceiveFromSocket(socket_, staging, kReadSize, &error);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            std::free(buffer);
            CloseAndFail(kHttpErrorSystem, error, "Error when recieve.");
            return nullptr;
        }
        uint32_t n = static_cast<uint32_t>(got);
        // A response past the cap is no directory: the fetch fails rather than let a server
        // that never stops sending hold the thread and grow the memory.
        if (n > kMaxResponseBytes - size) {
            std::free(buffer);
            CloseAndFail(kHttpErrorSystem, EMSGSIZE, "Error when memory alloc.");
            return nullptr;
        }
        // The buffer grows by doubling, so that the bytes so far are not copied on every read.
        if (size + n + 1 > capacity) {
            uint32_t wanted = capacity < kFirstCapacity ? kFirstCapacity : capacity * 2;
            wanted = wanted < size + n + 1 ? size + n + 1 : wanted;
            wanted = wanted > kMaxResponseBytes + 1 ? kMaxResponseBytes + 1 : wanted;
            auto* grown = static_cast<char*>(std::realloc(buffer, wanted));
            if (grown == nullptr) {
                std::free(buffer);
                CloseAndFail(kHttpErrorSystem, ENOMEM, "Error when memory alloc.");
                return nullptr;
            }
            buffer = grown;
            capacity = wanted;
        }
        std::memcpy(buffer + size, staging, n);
        size += n;
    }
    // A shutdown by Abort looks like an orderly close; it must not pass for a whole response.
    bool aborted = Aborted();
    if (size == 0 || aborted) {
        std::free(buffer);
        CloseAndFail(kHttpErrorSystem, aborted ? platform::kSocketAborted : 0, "Error when recieve.");
        return nullptr;
    }
    CloseConnection();
    buffer[size] = '\0';
    response_ = buffer;
    responseSize_ = size;
    return buffer;
}

}  // namespace vexacast
