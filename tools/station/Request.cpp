#include "tools/station/Request.h"

#include <cstdlib>
#include <cstring>

namespace station {
namespace {

// The path of the request line, without a scheme and host if the client sent them.
std::string RequestPath(const std::string& head)
{
    size_t space = head.find(' ');
    if (space == std::string::npos) {
        return "/";
    }
    size_t end = head.find_first_of(" \r\n", space + 1);
    std::string target = head.substr(space + 1, end == std::string::npos ? end : end - space - 1);
    // A proxy's absolute form ("http://host/path"); a path may hold a URL of its own (/moved/).
    size_t scheme = target.find("://");
    if (scheme != std::string::npos && target[0] != '/') {
        size_t slash = target.find('/', scheme + 3);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    return target;
}

bool AsksForMetadata(const std::string& head)
{
    std::string lower;
    for (char c : head) {
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    size_t at = lower.find("\nicy-metadata:");
    if (at == std::string::npos) {
        return false;
    }
    size_t value = lower.find_first_not_of(" \t", at + 14);
    return value != std::string::npos && lower[value] == '1';
}

}  // namespace

Request ParseRequest(const std::string& head)
{
    Request request;
    request.path = RequestPath(head);
    request.bare = request.path.substr(0, request.path.find('?'));
    request.wantsMetadata = AsksForMetadata(head);
    return request;
}

bool Request::BareEndsWith(const char* tail) const
{
    size_t n = std::strlen(tail);
    return bare.size() >= n && bare.compare(bare.size() - n, n, tail) == 0;
}

long Request::SplitHeader(long fallback) const
{
    size_t query = path.find("split-header=");
    return query != std::string::npos ? std::strtol(path.c_str() + query + 13, nullptr, 10) : fallback;
}

}  // namespace station
