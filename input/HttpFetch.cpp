/*
 * Opens a URL, reads the reply's header and then its body into one HttpBody. The handle sits in
 * params.urlHandle while the reads run and is taken out before returning. A result that is not ok
 * can still carry a status, a failure or some bytes, so callers have to check ok first.
 */
#include "input/HttpFetch.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/StatusLine.h"
#include "input/ReadWhole.h"
#include "input/StreamContent.h"
#include "input/StreamReceiver.h"

namespace vexacast {

namespace {

constexpr size_t kUrlRoom = 8192;

}  // namespace

HttpBody FetchHttpBody(ReceiverParams& params, platform::UrlHandle session, const std::string& url, size_t maxBytes,
                       uint64_t rangeOffset, uint64_t rangeLength)
{
    HttpBody body;
    char range[80] = "";
    if (rangeLength > 0) {
        // The last position is inclusive: offset 100 and length 50 give bytes=100-149.
        std::snprintf(range, sizeof(range), "Range: bytes=%" PRIu64 "-%" PRIu64, rangeOffset,
                      rangeOffset + rangeLength - 1);
    }
    platform::UrlHandle handle =
        platform::OpenUrl(session, url.c_str(), range[0] != '\0' ? range : nullptr,
                          platform::kUrlReload | platform::kUrlNoCacheWrite | platform::kUrlPragmaNoCache |
                              platform::kUrlRawResponse,
                          &body.failure);
    if (handle == 0 || !params.Keep(params.urlHandle, handle)) {
        return body;
    }
    char finalUrl[kUrlRoom];
    body.finalUrl = platform::UrlFinalAddress(handle, finalUrl, sizeof(finalUrl)) ? finalUrl : url;
    char header[StreamReceiver::kHeaderSize + 1];
    size_t length = 0;
    if (!StreamReceiver::ReadHeader(params, handle, header, &length) || !ParseStatusLine(header, &body.status)) {
        platform::CloseUrlHandle(params.urlHandle.exchange(0));
        return body;
    }
    body.contentType = ContentTypeOf(header);
    bool read = ReadWhole(&body.bytes, maxBytes, [handle](char* to, uint32_t room, uint32_t* got) {
        return platform::ReadUrl(handle, to, room, got);
    });
    // exchange(0) empties the shared slot in the same step that takes the handle, so the slot does
    // not go on naming a handle closed here.
    platform::CloseUrlHandle(params.urlHandle.exchange(0));
    // Stopping is asked after the read, so a stop that came meanwhile makes even a 2xx body not
    // ok.
    body.ok = read && body.bytes.size() <= maxBytes && body.status >= 200 && body.status <= 299 && !params.Stopping();
    return body;
}

}  // namespace vexacast
