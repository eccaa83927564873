// The directory client's split of its URL into scheme, host, port text and path, and the port
// named by the port text.
#include <cstdlib>
#include <initializer_list>

#include "FuzzText.h"
#include "directory/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text = fuzz::Terminated(data, size);
    UrlParts parts;
    if (SplitUrl(text.data(), &parts) != 0) {
        return 0;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* part : {parts.scheme, parts.host, parts.port, parts.path}) {
        if (part != nullptr && (part < begin || part >= end)) {
            std::abort();  // every part lies inside the text
        }
    }
    int32_t port = PortOf(parts.port);
    if (port < -1 || port > 65535) {
        std::abort();
    }
    return 0;
}
