// The system's URL service, as the network receiver uses it: a session with an agent name and a
// connect time-out, URLs opened on it, blocking reads, and closes.
//
// Handles are numbers, never reused: a closed handle is simply unknown, so a read or a close on
// it fails or does nothing. CloseUrlHandle may come from any thread, also while another thread is
// blocked in OpenUrl or ReadUrl on that handle (or, for a session, on any URL opened on it): the
// blocked call then returns failure promptly, and what it uses stays alive until it has returned.
// Closing a session closes the URLs opened on it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexacast::platform {

using UrlHandle = uintptr_t;  // 0 means none

// Flags of OpenUrl.
constexpr uint32_t kUrlReload = 0x1;          // fetch from the server, never from a cache
constexpr uint32_t kUrlNoCacheWrite = 0x2;    // keep nothing in a cache
constexpr uint32_t kUrlPragmaNoCache = 0x4;   // ask proxies for a fresh copy ("Pragma: no-cache")
// Hand back the final response's status line and header block, as received, at the front of the
// data. Whatever the first line is ("HTTP/1.x ...", "ICY 200 OK", "ICY 404 ..."), the reader sees
// the reply from its first byte.
constexpr uint32_t kUrlRawResponse = 0x8;

// 0 when the service cannot be started.
UrlHandle OpenUrlSession(const char* agent);
// Applies to URLs opened on the session afterwards.
void SetUrlConnectTimeout(UrlHandle session, uint32_t milliseconds);
// Why OpenUrl opened nothing.
enum class UrlFailure {
    None,
    Unreachable,           // no connection, no reply, a refused scheme: any failure but the next
    UntrustedCertificate,  // an https server, also one redirected to, whose certificate does not verify
};

// Sends a GET (HTTP/1.0, redirects followed, proxy from the environment) and returns once the
// reply has begun; 0 when the server cannot be reached or answers nothing, with the reason in
// *failure (may be null). requestText (may be null) holds request lines "Name: value" separated
// by "\r\n"; lines that are not of that form (a request line) are left out. Only http and https
// URLs, also when redirected. An https server's certificate must verify against the system's CA
// store (POSIX: also against the PEM bundle that the setting VEXACAST_CA_FILE names; Windows
// trusts its own store only); one that does not is never read from.
UrlHandle OpenUrl(UrlHandle session, const char* url, const char* requestText, uint32_t flags,
                  UrlFailure* failure = nullptr);
// Blocks until count bytes are delivered or the data end (*delivered < count, 0 at the end).
// False when the transfer failed or the handle was closed; bytes that arrived before a failure
// are delivered with true first.
bool ReadUrl(UrlHandle url, void* destination, uint32_t count, uint32_t* delivered);
// Blocks until at least one byte is there or the data end, then delivers what has arrived, up to
// count (*delivered 0 at the end). False as ReadUrl.
bool ReadUrlSome(UrlHandle url, void* destination, uint32_t count, uint32_t* delivered);
// The address the reply came from, after the redirects OpenUrl followed (the URL given when there
// were none), for resolving the relative references of what it sent. False when it does not fit in
// size bytes with its terminator, or the handle is unknown.
bool UrlFinalAddress(UrlHandle url, char* destination, size_t size);
// A session or a URL; unknown handles are ignored.
void CloseUrlHandle(UrlHandle handle);

}  // namespace vexacast::platform
