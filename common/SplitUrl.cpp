#include "common/SplitUrl.h"

#include "common/LeadingDecimal.h"

namespace vexacast {

bool SplitUrl(char* text, UrlParts* parts)
{
    *parts = UrlParts{};
    char* start = text;
    char* p = text;
    while (*p != '\0') {
        if (*p == ':') {
            *p = '\0';
            if (p[1] == '/' && p[2] == '/') {
                parts->scheme = start;
                start = p + 3;
            } else if (p[1] == '/') {
                return false;
            } else if (parts->host == nullptr) {
                parts->host = start;
                start = p + 1;
            } else {
                ++p;  // a further ':' only cuts the port text
                continue;
            }
            // The first character of the new part is taken in without being examined.
            p = start;
            if (*p != '\0') {
                ++p;
            }
            continue;
        }
        if (*p == '/') {
            *p = '\0';
            (parts->host == nullptr ? parts->host : parts->port) = start;
            parts->path = p + 1;
            return true;
        }
        ++p;
    }
    (parts->host == nullptr ? parts->host : parts->port) = start;
    return true;
}

int32_t PortOf(const char* portText)
{
    if (portText == nullptr) {
        return 80;
    }
    if (*portText == '\0') {
        return -1;
    }
    int32_t port = LeadingDecimal(portText);
    return port < 0 || port > 65535 ? -1 : port;
}

}  // namespace vexacast
