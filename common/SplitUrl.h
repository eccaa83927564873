// The one split of a URL into scheme, host, port and path, and the port number a port text
// names. Pure; any thread.
#pragma once

#include <cstdint>

namespace vexacast {

// The parts of a URL split in place; each null when the URL has none.
struct UrlParts {
    char* scheme = nullptr;  // before "://"
    char* host = nullptr;    // never null once split
    char* port = nullptr;    // the port text, after the host's ':'
    char* path = nullptr;    // after the first '/' that ends the host or port, without it
};

// Splits text in place, writing zeros over the separators. The first character of the host and
// of the port text is taken in without being examined, and a further ':' only cuts the port
// text. False for a ':' followed by a single '/' (the parts are then not to be used).
bool SplitUrl(char* text, UrlParts* parts);

// The port a port text names: 80 for none (null); -1 for an empty text, a negative value or one
// above 65535. Read as the C library reads a decimal: leading blanks, then digits up to the
// first other character, so a text without leading digits names port 0.
int32_t PortOf(const char* portText);

}  // namespace vexacast
