// The split of a URL into scheme, host, port text and path, and the port named by the port text.
#include <cstdlib>
#include <initializer_list>

#include "FuzzText.h"
#include "common/SplitUrl.h"

using namespace vexacast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text = fuzz::Terminated(data, size);
    UrlParts parts;
    if (!SplitUrl(text.data(), &parts)) {
        return 0;
    }
    if (parts.host == nullptr) {
        std::abort();  // a split URL always has a host, if an empty one
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* part : {parts.scheme, parts.host, parts.port, parts.path}) {
        if (part != nullptr && (part < begin || part >= end)) {
            std::abort();  // every part lies inside the text
        }
    }
    // Host, port and path follow one another (a late "://" may name a scheme after the host).
    if ((parts.port != nullptr && parts.port <= parts.host) ||
        (parts.path != nullptr && parts.path <= (parts.port != nullptr ? parts.port : parts.host))) {
        std::abort();
    }
    int32_t port = PortOf(parts.port);
    if (port < -1 || port > 65535) {
        std::abort();
    }
    return 0;
}
