#include "common/SplitUrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vexacast;

namespace {

std::string Part(const char* part)
{
    return part != nullptr ? "\"" + std::string(part) + "\"" : "absent";
}

}  // namespace

// The directory client takes the host, the port text and the path; the directory setting is
// completed only when there is no path at all (an empty one counts).
TEST(SplitUrl, PartsOfEachForm)
{
    const struct {
        const char* url;
        bool ok;
        const char* scheme;  // nullptr: the part is absent
        const char* host;
        const char* port;
        const char* path;
    } cases[] = {
        {"http://host/a/b?c", true, "http", "host", nullptr, "a/b?c"},
        {"http://host:8080", true, "http", "host", "8080", nullptr},
        {"host/x", true, nullptr, "host", nullptr, "x"},
        {"host", true, nullptr, "host", nullptr, nullptr},
        {"http://host", true, "http", "host", nullptr, nullptr},
        {"http://host/", true, "http", "host", nullptr, ""},
        {"http://host:0/x", true, "http", "host", "0", "x"},
        {"http://host:ab/", true, "http", "host", "ab", ""},
        {"http://host:", true, "http", "host", "", nullptr},
        {"host:8000/p", true, nullptr, "host", "8000", "p"},
        {"ftp://host/p", true, "ftp", "host", nullptr, "p"},
        {"http://host?x=1", true, "http", "host?x=1", nullptr, nullptr},  // no path: the query stays
        {"http://a:1:2/p", true, "http", "a", "1", "p"},  // a further ':' cuts the port text
        {"http://", true, "http", "", nullptr, nullptr},
        {"", true, nullptr, "", nullptr, nullptr},
        {"/x", true, nullptr, "", nullptr, "x"},
        // The first character of a host or port is taken in unexamined.
        {"http:///x", true, "http", "/x", nullptr, nullptr},
        {"h::1", true, nullptr, "h", ":1", nullptr},
        {"http:/x", false, nullptr, nullptr, nullptr, nullptr},
        {"http://host:/x", false, nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        char copy[256];
        std::strcpy(copy, c.url);
        UrlParts parts;
        ASSERT_EQ(SplitUrl(copy, &parts), c.ok) << c.url;
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(Part(parts.scheme), Part(c.scheme)) << c.url;
        EXPECT_EQ(Part(parts.host), Part(c.host)) << c.url;
        EXPECT_EQ(Part(parts.port), Part(c.port)) << c.url;
        EXPECT_EQ(Part(parts.path), Part(c.path)) << c.url;
    }
}

TEST(SplitUrl, PortRules)
{
    const struct {
        const char* text;
        int32_t port;
    } cases[] = {
        {nullptr, 80}, {"8080", 8080}, {"0", 0}, {"65535", 65535}, {"65536", -1}, {"99999", -1},
        {"", -1}, {"-1", -1}, {"ab", 0}, {"12ab", 12}, {" 80", 80}, {"99999999999999", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortOf(c.text), c.port) << (c.text != nullptr ? c.text : "(none)");
    }
}
