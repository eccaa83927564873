#include "input/UriReference.h"

#include <strings.h>

#include "input/StreamParsers.h"

namespace vexacast {

namespace {

struct Reference {
    bool hasScheme = false;
    std::string_view scheme;
    bool hasAuthority = false;
    std::string_view authority;
    std::string_view path;
    bool hasQuery = false;
    std::string_view query;
};

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The split of RFC 3986 appendix B, the fragment dropped.
Reference Split(std::string_view text)
{
    Reference r;
    text = text.substr(0, text.find('#'));
    size_t colon = text.find(':');
    if (colon != std::string_view::npos && colon > 0 && IsAlpha(text[0]) &&
        text.substr(0, colon).find_first_of("/?") == std::string_view::npos) {
        std::string_view scheme = text.substr(0, colon);
        bool valid = true;
        for (char c : scheme) {
            valid = valid && (IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
        }
        if (valid) {
            r.hasScheme = true;
            r.scheme = scheme;
            text.remove_prefix(colon + 1);
        }
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        size_t end = text.find_first_of("/?");
        r.hasAuthority = true;
        r.authority = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    size_t question = text.find('?');
    r.path = text.substr(0, question);
    if (question != std::string_view::npos) {
        r.hasQuery = true;
        r.query = text.substr(question + 1);
    }
    return r;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view input)
{
    std::string output;
    while (!input.empty()) {
        if (input.substr(0, 3) == "../") {
            input.remove_prefix(3);
        } else if (input.substr(0, 2) == "./") {
            input.remove_prefix(2);
        } else if (input.substr(0, 3) == "/./") {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.substr(0, 4) == "/../" || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            size_t next = input.find('/', 1);
            if (next == std::string_view::npos) {
                next = input.size();
            }
            output.append(input.substr(0, next));
            input.remove_prefix(next);
        }
    }
    return output;
}

bool IsFetched(const Reference& r)
{
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
    };
    return r.hasScheme && (same(r.scheme, "http") || same(r.scheme, "https")) && r.hasAuthority &&
           !r.authority.empty();
}

}  // namespace

bool ResolveUriReference(std::string_view base, std::string_view reference, std::string* target)
{
    target->clear();
    const Reference b = Split(TrimBlanks(base));
    const Reference r = Split(TrimBlanks(reference));
    if (!r.hasScheme && !IsFetched(b)) {
        return false;
    }
    Reference t;
    std::string path;
    if (r.hasScheme) {
        t = r;
        path = RemoveDotSegments(r.path);
    } else {
        t.hasScheme = true;
        t.scheme = b.scheme;
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            path = RemoveDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
            if (r.path.empty()) {
                path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                if (r.path[0] == '/') {
                    path = RemoveDotSegments(r.path);
                } else {
                    // Merge: the base's path up to its last '/', or "/" under an empty one.
                    std::string merged;
                    size_t slash = b.path.rfind('/');
                    if (slash == std::string_view::npos) {
                        merged = "/";
                    } else {
                        merged = b.path.substr(0, slash + 1);
                    }
                    merged.append(r.path);
                    path = RemoveDotSegments(merged);
                }
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
        }
    }
    if (!IsFetched(t)) {
        return false;
    }
    target->append(t.scheme).append("://").append(t.authority).append(path);
    if (t.hasQuery) {
        target->append("?").append(t.query);
    }
    return true;
}

}  // namespace vexacast
