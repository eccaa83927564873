// What the station reads from a listener's request head.
#pragma once

#include <string>

namespace station {

struct Request {
    std::string path;          // of the request line, without a scheme and host; with its query
    std::string bare;          // path without its query
    bool wantsMetadata = false;  // Icy-MetaData: 1

    bool BareEndsWith(const char* tail) const;
    // The split point that the query "split-header=K" asks for, else fallback.
    long SplitHeader(long fallback) const;
};

Request ParseRequest(const std::string& head);

}  // namespace station
