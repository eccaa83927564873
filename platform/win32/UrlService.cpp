// The URL service on WinINet. Handles handed out are our own numbers, never reused, mapped to the
// system's handles; a close removes the number first, so a stale one finds nothing.
#include "platform/UrlService.h"

#include <string.h>

#include <cstring>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Lock.h"
#include "platform/win32/Win32.h"

#include <wininet.h>

namespace vexacast::platform {
namespace {

struct Entry {
    HINTERNET handle = nullptr;
    UrlHandle session = 0;        // 0: this is a session
    std::vector<UrlHandle> urls;  // a session's open URLs; under the registry lock
    // A URL's reply header block still to hand back at the front of the data; reader only.
    std::string front;
    size_t frontOffset = 0;
    std::string finalUrl;  // where the redirects led
};

struct Registry {
    Lock lock;
    UrlHandle next = 1;
    std::map<UrlHandle, std::shared_ptr<Entry>> entries;
};

Registry& Handles()
{
    static auto* registry = new Registry;  // used by any thread until the process ends
    return *registry;
}

std::shared_ptr<Entry> Find(UrlHandle handle)
{
    Registry& registry = Handles();
    LockGuard guard(registry.lock);
    auto it = registry.entries.find(handle);
    return it != registry.entries.end() ? it->second : nullptr;
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return ::_strnicmp(text, prefix, std::char_traits<char>::length(prefix)) == 0;
}

// The "Name: value" lines of the request text, each ended by CRLF; a request line and anything
// else that is no header is left out.
std::string RequestHeaders(const char* text)
{
    std::string headers;
    const char* line = text;
    while (line != nullptr && *line != '\0') {
        const char* end = std::char_traits<char>::find(line, std::char_traits<char>::length(line), '\n');
        std::string header = end != nullptr ? std::string(line, end) : std::string(line);
        if (!header.empty() && header.back() == '\r') {
            header.pop_back();
        }
        if (header.empty()) {
            break;  // the blank line ends the request
        }
        size_t colon = header.find(':');
        if (colon != std::string::npos && colon > 0 && header.find_first_of(" \t") > colon) {
            headers += header;
            headers += "\r\n";
        }
        line = end != nullptr ? end + 1 : nullptr;
    }
    return headers;
}

// The system's errors for an https server whose certificate (or name) does not verify.
bool IsUntrustedCertificate(DWORD error)
{
    switch (error) {
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:  // its revocation cannot be checked
    case ERROR_INTERNET_SEC_INVALID_CERT:
        return true;
    default:
        return false;
    }
}

// https is opened secure, verified by the system against its own store (no security flag that
// ignores a certificate error is ever set); a redirect from http to https is followed like any.
DWORD SystemFlags(const char* url, uint32_t flags)
{
    DWORD system = INTERNET_FLAG_NO_UI | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    if (StartsWithNoCase(url, "https://")) {
        system |= INTERNET_FLAG_SECURE;
    }
    if ((flags & kUrlReload) != 0) {
        system |= INTERNET_FLAG_RELOAD;
    }
    if ((flags & kUrlNoCacheWrite) != 0) {
        system |= INTERNET_FLAG_NO_CACHE_WRITE;
    }
    if ((flags & kUrlPragmaNoCache) != 0) {
        system |= INTERNET_FLAG_PRAGMA_NOCACHE;
    }
    return system;
}

// The reply's status line and header block as the system kept them, ended by the blank line.
std::string RawHeaders(HINTERNET url)
{
    DWORD size = 0;
    ::HttpQueryInfoA(url, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
    if (size == 0) {
        return std::string();
    }
    std::vector<char> text(size + 1);
    if (!::HttpQueryInfoA(url, HTTP_QUERY_RAW_HEADERS_CRLF, text.data(), &size, nullptr)) {
        return std::string();
    }
    return std::string(text.data(), size);
}

// A blocked read is given up after this long and taken up again unless its URL has been closed
// meanwhile. The stop closes the URL, which should end a read blocked on it; where the system's
// read does not end so, this bounds how long the reader outlives the stop.
constexpr DWORD kReceiveTimeoutMs = 500;

// True when a read failed for the time-out alone and owner (0: none yet) is still open.
bool ReadAgain(UrlHandle owner);

// Reads up to count bytes, the whole count unless the data end; false when the read fails.
bool ReadFully(HINTERNET url, char* target, uint32_t count, uint32_t* got, UrlHandle owner = 0)
{
    *got = 0;
    while (*got < count) {
        INTERNET_BUFFERSA buffers{};
        buffers.dwStructSize = sizeof(buffers);
        buffers.lpvBuffer = target + *got;
        buffers.dwBufferLength = count - *got;
        if (!::InternetReadFileExA(url, &buffers, IRF_ASYNC, 0)) {
            if (ReadAgain(owner)) {
                continue;
            }
            return false;
        }
        if (buffers.dwBufferLength == 0) {
            break;
        }
        *got += buffers.dwBufferLength;
    }
    return true;
}

// What goes in front of the data so that the reader sees the reply from its first byte. A reply
// that the system parsed as HTTP comes back as the header block the system kept, which ends with
// the blank line. A reply whose first line is no HTTP status line ("ICY 200 OK") is taken by the
// system as a reply without headers, so its header lines arrive as data; the system may have
// swallowed the status line itself, and then the one it reports stands in for it.
std::string RawFront(HINTERNET url)
{
    std::string headers = RawHeaders(url);
    size_t firstEnd = headers.find("\r\n");
    bool hasHeaderLines = firstEnd != std::string::npos && headers.size() > firstEnd + 4;
    if (hasHeaderLines || firstEnd == std::string::npos) {
        return headers;
    }
    char start[4];
    uint32_t got = 0;
    ReadFully(url, start, sizeof start, &got);
    std::string peeked(start, got);
    bool statusLineKept = peeked.rfind("ICY ", 0) == 0 || peeked.rfind("HTTP", 0) == 0;
    return statusLineKept ? peeked : headers.substr(0, firstEnd + 2) + peeked;
}

UrlHandle Register(const std::shared_ptr<Entry>& entry)
{
    Registry& registry = Handles();
    LockGuard guard(registry.lock);
    if (entry->session != 0) {
        auto session = registry.entries.find(entry->session);
        if (session == registry.entries.end()) {
            return 0;  // closed while the URL was being opened
        }
        session->second->urls.push_back(registry.next);
    }
    UrlHandle handle = registry.next++;
    registry.entries.emplace(handle, entry);
    return handle;
}

bool ReadAgain(UrlHandle owner)
{
    return ::GetLastError() == ERROR_INTERNET_TIMEOUT && (owner == 0 || Find(owner) != nullptr);
}

}  // namespace

UrlHandle OpenUrlSession(const char* agent)
{
    HINTERNET handle = ::InternetOpenA(agent != nullptr ? agent : "", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (handle == nullptr) {
        return 0;
    }
    DWORD timeout = kReceiveTimeoutMs;  // inherited by the URLs opened on the session
    ::InternetSetOptionA(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout));
    ::InternetSetOptionA(handle, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &timeout, sizeof(timeout));
    auto entry = std::make_shared<Entry>();
    entry->handle = handle;
    UrlHandle result = Register(entry);
    if (result == 0) {
        ::InternetCloseHandle(handle);
    }
    return result;
}

void SetUrlConnectTimeout(UrlHandle session, uint32_t milliseconds)
{
    std::shared_ptr<Entry> entry = Find(session);
    if (entry == nullptr || entry->session != 0) {
        return;
    }
    DWORD value = milliseconds;
    ::InternetSetOptionA(entry->handle, INTERNET_OPTION_CONNECT_TIMEOUT, &value, sizeof(value));
}

UrlHandle OpenUrl(UrlHandle session, const char* url, const char* requestText, uint32_t flags,
                  UrlFailure* failure)
{
    UrlFailure ignored = UrlFailure::None;
    UrlFailure& why = failure != nullptr ? *failure : ignored;
    why = UrlFailure::Unreachable;
    if (url == nullptr || !(StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"))) {
        return 0;
    }
    std::shared_ptr<Entry> sessionEntry = Find(session);
    if (sessionEntry == nullptr || sessionEntry->session != 0) {
        return 0;
    }
    std::string headers = RequestHeaders(requestText);
    HINTERNET handle = ::InternetOpenUrlA(sessionEntry->handle, url, headers.empty() ? nullptr : headers.c_str(),
                                          headers.empty() ? 0 : static_cast<DWORD>(headers.size()), SystemFlags(url, flags), 0);
    if (handle == nullptr) {
        if (IsUntrustedCertificate(::GetLastError())) {
            why = UrlFailure::UntrustedCertificate;
        }
        return 0;
    }
    // Only http and https, also where a redirect led.
    std::vector<char> finalUrl(1024);
    DWORD finalSize = static_cast<DWORD>(finalUrl.size());
    bool known = ::InternetQueryOptionA(handle, INTERNET_OPTION_URL, finalUrl.data(), &finalSize) != FALSE;
    if (!known && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        finalUrl.resize(finalSize + 1);
        finalSize = static_cast<DWORD>(finalUrl.size());
        known = ::InternetQueryOptionA(handle, INTERNET_OPTION_URL, finalUrl.data(), &finalSize) != FALSE;
    }
    finalUrl.back() = '\0';
    if (!known || !(StartsWithNoCase(finalUrl.data(), "http://") || StartsWithNoCase(finalUrl.data(), "https://"))) {
        ::InternetCloseHandle(handle);
        return 0;
    }
    auto entry = std::make_shared<Entry>();
    entry->handle = handle;
    entry->session = session;
    entry->finalUrl = finalUrl.data();
    if ((flags & kUrlRawResponse) != 0) {
        entry->front = RawFront(handle);
    }
    UrlHandle result = Register(entry);
    if (result == 0) {
        ::InternetCloseHandle(handle);
    } else {
        why = UrlFailure::None;
    }
    return result;
}

namespace {

// The front first, then the system's data: the whole count (some: what one read brings once any
// has arrived), unless the data end.
bool ReadFromEntry(UrlHandle handle, void* destination, uint32_t count, bool some, uint32_t* delivered)
{
    *delivered = 0;
    std::shared_ptr<Entry> entry = Find(handle);
    if (entry == nullptr || entry->session == 0) {
        return false;
    }
    auto* target = static_cast<char*>(destination);
    uint32_t got = 0;
    if (entry->frontOffset < entry->front.size()) {
        size_t part = std::min<size_t>(count, entry->front.size() - entry->frontOffset);
        entry->front.copy(target, part, entry->frontOffset);
        entry->frontOffset += part;
        got = static_cast<uint32_t>(part);
    }
    uint32_t more = 0;
    bool ok = true;
    if (!some) {
        // The system may deliver less than asked while the data go on; a read of nothing means
        // the data have ended.
        ok = ReadFully(entry->handle, target + got, count - got, &more, handle);
    } else if (got == 0 && count > 0) {
        // Waits until data are there (or end), then takes no more than has arrived.
        DWORD available = 0;
        do {
            ok = ::InternetQueryDataAvailable(entry->handle, &available, 0, 0) != FALSE;
        } while (!ok && ReadAgain(handle));
        if (ok && available > 0) {
            ok = ReadFully(entry->handle, target, std::min<uint32_t>(count, available), &more, handle);
        }
    }
    got += more;
    *delivered = got;
    if (!ok) {
        return got > 0;
    }
    return Find(handle) != nullptr || got > 0;
}

}  // namespace

bool ReadUrl(UrlHandle handle, void* destination, uint32_t count, uint32_t* delivered)
{
    return ReadFromEntry(handle, destination, count, false, delivered);
}

bool ReadUrlSome(UrlHandle handle, void* destination, uint32_t count, uint32_t* delivered)
{
    return ReadFromEntry(handle, destination, count, true, delivered);
}

bool UrlFinalAddress(UrlHandle url, char* destination, size_t size)
{
    std::shared_ptr<Entry> entry = Find(url);
    if (entry == nullptr || entry->session == 0 || entry->finalUrl.size() >= size) {
        return false;
    }
    std::memcpy(destination, entry->finalUrl.c_str(), entry->finalUrl.size() + 1);
    return true;
}

void CloseUrlHandle(UrlHandle handle)
{
    std::vector<std::shared_ptr<Entry>> closed;
    {
        Registry& registry = Handles();
        LockGuard guard(registry.lock);
        auto it = registry.entries.find(handle);
        if (it == registry.entries.end()) {
            return;
        }
        std::shared_ptr<Entry> entry = it->second;
        registry.entries.erase(it);
        if (entry->session == 0) {
            for (UrlHandle url : entry->urls) {
                auto child = registry.entries.find(url);
                if (child != registry.entries.end()) {
                    closed.push_back(child->second);
                    registry.entries.erase(child);
                }
            }
        } else {
            auto session = registry.entries.find(entry->session);
            if (session != registry.entries.end()) {
                auto& urls = session->second->urls;
                for (auto u = urls.begin(); u != urls.end(); ++u) {
                    if (*u == handle) {
                        urls.erase(u);
                        break;
                    }
                }
            }
        }
        closed.push_back(entry);
    }
    // URLs before their session. The system keeps what a blocked call uses alive until it returns.
    for (auto& entry : closed) {
        ::InternetCloseHandle(entry->handle);
    }
}

}  // namespace vexacast::platform
