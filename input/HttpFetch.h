// One whole reply body fetched on the receiver's URL session: a playlist, a segment, a key or an
// init section. The URL handle is kept where a stop closes it. Receiver thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/UrlService.h"

namespace vexacast {

struct ReceiverParams;

struct HttpBody {
    bool ok = false;   // a 2xx reply whose body arrived whole, within the size limit
    int status = 0;    // the reply's status, 0 when none came
    platform::UrlFailure failure = platform::UrlFailure::None;
    std::string contentType;  // as ContentTypeOf gives it
    std::string finalUrl;     // where the redirects led
    std::vector<uint8_t> bytes;
};

// Fetches url (with "Range: bytes=first-last" when length is not 0) on session, at most maxBytes
// of body: a longer one is not ok.
HttpBody FetchHttpBody(ReceiverParams& params, platform::UrlHandle session, const std::string& url, size_t maxBytes,
                       uint64_t rangeOffset = 0, uint64_t rangeLength = 0);

}  // namespace vexacast
