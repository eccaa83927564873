// URL service over libcurl. Each open URL has its own multi handle, driven only by the thread that
// reads it (libcurl wants its pause and unpause from that thread); a close from elsewhere sets a
// flag and wakes the driver's poll. Handles map to shared objects, so a close never frees what a
// blocked call is still using.
#include "platform/UrlService.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/posix/CertificateTrust.h"

namespace vexacast::platform {
namespace {

// Bytes that may wait for the reader before the transfer is paused (libcurl may hand over more
// in one pass than a read asked for).
constexpr size_t kPendingLimit = 64 * 1024;
// A bound on each poll only: a close wakes it at once.
constexpr int kPollMs = 1000;
constexpr long kMaxRedirects = 10;

struct Session {
    std::string agent;
    std::atomic<uint32_t> connectTimeoutMs{0};
    std::vector<UrlHandle> urls;  // guarded by the registry's mutex
};

struct Request {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* aliases = nullptr;
    UrlHandle session = 0;
    std::atomic<bool> aborted{false};

    // Driving thread only.
    bool raw = false;
    std::string headerBlock;  // the reply's header block so far
    bool inHeaderBlock = false;
    bool locationSeen = false;
    bool headersHandedBack = false;
    bool started = false;  // the final header block or body data have arrived
    bool done = false;
    CURLcode result = CURLE_OK;
    bool paused = false;
    std::vector<uint8_t> pending;  // arrived, not yet read
    size_t pendingOffset = 0;
    uint8_t* target = nullptr;     // the running read's destination
    uint32_t wanted = 0;
    uint32_t got = 0;
    std::string finalUrl;  // set once the reply has begun

    ~Request()
    {
        if (multi != nullptr && easy != nullptr) {
            curl_multi_remove_handle(multi, easy);
        }
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
        curl_slist_free_all(headers);
        curl_slist_free_all(aliases);
    }

    size_t PendingSize() const { return pending.size() - pendingOffset; }

    // Keeps arrival order: the target gets bytes only while nothing waits before them.
    void Deliver(const uint8_t* data, size_t bytes)
    {
        if (PendingSize() == 0 && got < wanted) {
            size_t direct = std::min<size_t>(bytes, wanted - got);
            std::memcpy(target + got, data, direct);
            got += static_cast<uint32_t>(direct);
            data += direct;
            bytes -= direct;
        }
        if (bytes > 0) {
            if (pendingOffset == pending.size()) {
                pending.clear();
                pendingOffset = 0;
            }
            pending.insert(pending.end(), data, data + bytes);
        }
    }

    void TakePending()
    {
        size_t part = std::min<size_t>(PendingSize(), wanted - got);
        if (part == 0) {
            return;
        }
        std::memcpy(target + got, pending.data() + pendingOffset, part);
        got += static_cast<uint32_t>(part);
        pendingOffset += part;
    }

    void HandBackHeaders()
    {
        if (raw && !headersHandedBack) {
            headersHandedBack = true;
            Deliver(reinterpret_cast<const uint8_t*>(headerBlock.data()), headerBlock.size());
        }
    }

    void Drive()
    {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            done = true;
            result = CURLE_FAILED_INIT;
            return;
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                done = true;
                result = msg->data.result;
            }
        }
    }

    void Wait() { curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr); }
};

struct Registry {
    std::mutex mutex;
    UrlHandle next = 1;
    std::unordered_map<UrlHandle, std::shared_ptr<Session>> sessions;
    std::unordered_map<UrlHandle, std::shared_ptr<Request>> requests;
};

Registry& Handles()
{
    static auto* registry = new Registry;  // used by any thread until the process ends
    return *registry;
}

std::shared_ptr<Request> FindRequest(UrlHandle handle)
{
    Registry& registry = Handles();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto it = registry.requests.find(handle);
    return it == registry.requests.end() ? nullptr : it->second;
}

void Abort(Request& request)
{
    request.aborted.store(true);
    curl_multi_wakeup(request.multi);
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* request = static_cast<Request*>(user);
    size_t bytes = size * count;
    if (request->aborted.load()) {
        return 0;  // fails the transfer
    }
    if (request->got == request->wanted && request->PendingSize() >= kPendingLimit) {
        request->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    request->HandBackHeaders();
    request->Deliver(reinterpret_cast<const uint8_t*>(data), bytes);
    request->started = true;
    return bytes;
}

bool IsFollowedRedirect(long code)
{
    return code == 300 || code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// libcurl hands over the header lines of every reply, redirects included, each as received.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* request = static_cast<Request*>(user);
    size_t bytes = size * count;
    if (request->aborted.load()) {
        return 0;
    }
    if (!request->inHeaderBlock) {
        request->headerBlock.clear();
        request->inHeaderBlock = true;
        request->locationSeen = false;
    }
    request->headerBlock.append(data, bytes);
    if (bytes >= 9 && strncasecmp(data, "Location:", 9) == 0) {
        request->locationSeen = true;
    }
    bool blank = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
    if (blank) {
        request->inHeaderBlock = false;
        long code = 0;
        curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &code);
        bool interim = code >= 100 && code < 200;
        if (!interim && !(IsFollowedRedirect(code) && request->locationSeen)) {
            request->started = true;
            request->HandBackHeaders();
        }
    }
    return bytes;
}

// "Name: value" lines of the request text; the request line and anything else are left out.
curl_slist* RequestHeaders(const char* text, uint32_t flags)
{
    curl_slist* list = nullptr;
    bool pragmaGiven = false;
    const char* line = text;
    while (line != nullptr && *line != '\0') {
        const char* end = std::strchr(line, '\n');
        size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
        std::string header(line, length);
        if (!header.empty() && header.back() == '\r') {
            header.pop_back();
        }
        if (header.empty()) {
            break;  // the blank line ends the request
        }
        size_t colon = header.find(':');
        if (colon != std::string::npos && colon > 0 &&
            header.find_first_of(" \t") > colon) {
            pragmaGiven = pragmaGiven || strncasecmp(header.c_str(), "Pragma:", 7) == 0;
            list = curl_slist_append(list, header.c_str());
        }
        line = end != nullptr ? end + 1 : nullptr;
    }
    if ((flags & kUrlPragmaNoCache) != 0 && !pragmaGiven) {
        list = curl_slist_append(list, "Pragma: no-cache");
    }
    return list;
}

bool Configure(Request& request, const Session& session, const char* url, const char* requestText,
               uint32_t flags)
{
    CURL* easy = request.easy;
    request.headers = RequestHeaders(requestText, flags);
    request.aliases = curl_slist_append(nullptr, "ICY 200 OK");
    request.raw = (flags & kUrlRawResponse) != 0;
    uint32_t timeout = session.connectTimeoutMs.load();
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0}) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTP200ALIASES, request.aliases) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, session.agent.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.headers) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request) == CURLE_OK;
    ok = ok && TrustCertificates(easy);
    if (ok && timeout > 0) {
        ok = curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long{timeout}) == CURLE_OK;
    }
    return ok && curl_multi_add_handle(request.multi, easy) == CURLM_OK;
}

void Forget(UrlHandle handle)
{
    std::shared_ptr<Request> request;  // released after the lock
    Registry& registry = Handles();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto it = registry.requests.find(handle);
    if (it == registry.requests.end()) {
        return;
    }
    request = it->second;
    registry.requests.erase(it);
    auto session = registry.sessions.find(request->session);
    if (session != registry.sessions.end()) {
        auto& urls = session->second->urls;
        urls.erase(std::remove(urls.begin(), urls.end(), handle), urls.end());
    }
}

}  // namespace

UrlHandle OpenUrlSession(const char* agent)
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!started) {
        return 0;
    }
    auto session = std::make_shared<Session>();
    session->agent = agent != nullptr ? agent : "";
    Registry& registry = Handles();
    std::lock_guard<std::mutex> guard(registry.mutex);
    UrlHandle handle = registry.next++;
    registry.sessions.emplace(handle, std::move(session));
    return handle;
}

void SetUrlConnectTimeout(UrlHandle session, uint32_t milliseconds)
{
    Registry& registry = Handles();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto it = registry.sessions.find(session);
    if (it != registry.sessions.end()) {
        it->second->connectTimeoutMs.store(milliseconds);
    }
}

UrlHandle OpenUrl(UrlHandle sessionHandle, const char* url, const char* requestText, uint32_t flags,
                  UrlFailure* failure)
{
    UrlFailure ignored = UrlFailure::None;
    UrlFailure& why = failure != nullptr ? *failure : ignored;
    why = UrlFailure::Unreachable;
    if (url == nullptr) {
        return 0;
    }
    auto request = std::make_shared<Request>();
    request->session = sessionHandle;
    request->easy = curl_easy_init();
    request->multi = curl_multi_init();
    if (request->easy == nullptr || request->multi == nullptr) {
        return 0;
    }
    UrlHandle handle = 0;
    {
        // Registered before it connects, so that closing the session breaks the open as well.
        Registry& registry = Handles();
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto session = registry.sessions.find(sessionHandle);
        if (session == registry.sessions.end()) {
            return 0;
        }
        if (!Configure(*request, *session->second, url, requestText, flags)) {
            return 0;
        }
        handle = registry.next++;
        registry.requests.emplace(handle, request);
        session->second->urls.push_back(handle);
    }
    while (!request->started && !request->done && !request->aborted.load()) {
        request->Drive();
        if (request->started || request->done || request->aborted.load()) {
            break;
        }
        request->Wait();
    }
    bool failed = request->aborted.load() ||
                  (request->done && request->result != CURLE_OK && !request->started);
    if (failed) {
        Forget(handle);
        if (!request->aborted.load() && IsUntrustedCertificate(request->result)) {
            why = UrlFailure::UntrustedCertificate;
        }
        return 0;
    }
    char* effective = nullptr;
    request->finalUrl = curl_easy_getinfo(request->easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr
                            ? effective
                            : url;
    why = UrlFailure::None;
    return handle;
}

bool UrlFinalAddress(UrlHandle url, char* destination, size_t size)
{
    std::shared_ptr<Request> request = FindRequest(url);
    if (request == nullptr || request->finalUrl.size() >= size) {
        return false;
    }
    std::memcpy(destination, request->finalUrl.c_str(), request->finalUrl.size() + 1);
    return true;
}

namespace {

// Reads until `enough` bytes of count are there, or the data end or fail.
bool ReadAtLeast(UrlHandle handle, void* destination, uint32_t count, uint32_t enough, uint32_t* delivered)
{
    *delivered = 0;
    std::shared_ptr<Request> request = FindRequest(handle);
    if (request == nullptr || request->aborted.load()) {
        return false;
    }
    Request& r = *request;
    r.target = static_cast<uint8_t*>(destination);
    r.wanted = count;
    r.got = 0;
    r.TakePending();
    if (r.paused && r.PendingSize() < kPendingLimit) {
        r.paused = false;
        curl_easy_pause(r.easy, CURLPAUSE_CONT);  // may hand over what it held back, at once
    }
    while (r.got < enough && !r.done && !r.aborted.load()) {
        r.Drive();
        if (r.got >= enough || r.done || r.aborted.load()) {
            break;
        }
        r.Wait();
    }
    uint32_t got = r.got;
    r.target = nullptr;
    r.wanted = 0;
    r.got = 0;
    *delivered = got;
    if (r.aborted.load()) {
        return false;
    }
    if (got < count && r.done && r.result != CURLE_OK && r.PendingSize() == 0) {
        return got > 0;
    }
    return true;
}

}  // namespace

bool ReadUrl(UrlHandle handle, void* destination, uint32_t count, uint32_t* delivered)
{
    return ReadAtLeast(handle, destination, count, count, delivered);
}

bool ReadUrlSome(UrlHandle handle, void* destination, uint32_t count, uint32_t* delivered)
{
    return ReadAtLeast(handle, destination, count, count > 0 ? 1 : 0, delivered);
}

void CloseUrlHandle(UrlHandle handle)
{
    std::vector<std::shared_ptr<Request>> closed;  // released after the lock
    std::shared_ptr<Session> session;
    {
        Registry& registry = Handles();
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto request = registry.requests.find(handle);
        if (request != registry.requests.end()) {
            closed.push_back(request->second);
        } else {
            auto it = registry.sessions.find(handle);
            if (it == registry.sessions.end()) {
                return;
            }
            session = it->second;
            registry.sessions.erase(it);
            for (UrlHandle url : session->urls) {
                auto child = registry.requests.find(url);
                if (child != registry.requests.end()) {
                    closed.push_back(child->second);
                    registry.requests.erase(child);
                }
            }
        }
    }
    if (session == nullptr) {
        Forget(handle);
    }
    for (auto& request : closed) {
        Abort(*request);
    }
}

}  // namespace vexacast::platform
