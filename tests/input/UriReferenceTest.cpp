#include "input/UriReference.h"

#include <gtest/gtest.h>

#include <string>

using namespace vexacast;

namespace {

struct UriCase {
    const char* reference;
    const char* target;  // null: unusable
};

void Check(const char* base, const std::vector<UriCase>& cases)
{
    for (const UriCase& c : cases) {
        std::string target = "left over";
        bool usable = ResolveUriReference(base, c.reference, &target);
        EXPECT_EQ(usable, c.target != nullptr) << base << " + " << c.reference;
        EXPECT_EQ(target, c.target != nullptr ? c.target : "") << base << " + " << c.reference;
    }
}

// The normal and abnormal examples of RFC 3986 section 5.4, fragments dropped.
TEST(ResolveUriReference, ExamplesOfTheUriSyntax)
{
    Check("http://a/b/c/d;p?q",
          {{"g:h", nullptr},
           {"g", "http://a/b/c/g"},
           {"./g", "http://a/b/c/g"},
           {"g/", "http://a/b/c/g/"},
           {"/g", "http://a/g"},
           {"//g", "http://g"},
           {"?y", "http://a/b/c/d;p?y"},
           {"g?y", "http://a/b/c/g?y"},
           {"#s", "http://a/b/c/d;p?q"},
           {"g#s", "http://a/b/c/g"},
           {"g?y#s", "http://a/b/c/g?y"},
           {";x", "http://a/b/c/;x"},
           {"g;x", "http://a/b/c/g;x"},
           {"g;x?y#s", "http://a/b/c/g;x?y"},
           {"", "http://a/b/c/d;p?q"},
           {".", "http://a/b/c/"},
           {"./", "http://a/b/c/"},
           {"..", "http://a/b/"},
           {"../", "http://a/b/"},
           {"../g", "http://a/b/g"},
           {"../..", "http://a/"},
           {"../../", "http://a/"},
           {"../../g", "http://a/g"},
           {"../../../g", "http://a/g"},
           {"../../../../g", "http://a/g"},
           {"/./g", "http://a/g"},
           {"/../g", "http://a/g"},
           {"g.", "http://a/b/c/g."},
           {".g", "http://a/b/c/.g"},
           {"g..", "http://a/b/c/g.."},
           {"..g", "http://a/b/c/..g"},
           {"./../g", "http://a/b/g"},
           {"./g/.", "http://a/b/c/g/"},
           {"g/./h", "http://a/b/c/g/h"},
           {"g/../h", "http://a/b/c/h"},
           {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
           {"g;x=1/../y", "http://a/b/c/y"},
           {"g?y/./x", "http://a/b/c/g?y/./x"},
           {"g?y/../x", "http://a/b/c/g?y/../x"},
           {"g#s/./x", "http://a/b/c/g"},
           {"g#s/../x", "http://a/b/c/g"},
           {"http:g", nullptr}});
}

TEST(ResolveUriReference, PlaylistEntries)
{
    Check("https://cdn.example:8443/live/radio/master.m3u8?token=abc",
          {{"high/index.m3u8", "https://cdn.example:8443/live/radio/high/index.m3u8"},
           {"seg-100.ts", "https://cdn.example:8443/live/radio/seg-100.ts"},
           {"../keys/k1", "https://cdn.example:8443/live/keys/k1"},
           {"/other/a.aac", "https://cdn.example:8443/other/a.aac"},
           {"//edge.example/x.ts", "https://edge.example/x.ts"},
           {"http://plain.example/y.ts", "http://plain.example/y.ts"},
           {"HTTPS://UPPER.EXAMPLE/Z.ts", "HTTPS://UPPER.EXAMPLE/Z.ts"},
           {"?token=def", "https://cdn.example:8443/live/radio/master.m3u8?token=def"},
           {"  seg.ts \r", "https://cdn.example:8443/live/radio/seg.ts"},
           {"data:text/plain,hello", nullptr},
           {"skd://key-id", nullptr},
           {"file:///etc/passwd", nullptr},
           {"ftp://files.example/a.ts", nullptr},
           {"///no-host", nullptr}});
    Check("http://host.example", {{"a.ts", "http://host.example/a.ts"}, {"", "http://host.example"}});
    // Under a base that the URL service does not fetch only absolute references are usable.
    for (const char* base : {"file:///music/list.m3u8", "/music/list.m3u8", "C:\\music\\list.m3u8", "", "http:///x"}) {
        Check(base, {{"a.ts", nullptr}, {"//a.example/a.ts", nullptr}, {"http://a.example/./a.ts", "http://a.example/a.ts"}});
    }
}

}  // namespace
