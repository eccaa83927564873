// The demo station's command line and the requests it reads: what the network tests and the
// Wine tests start it with, and what clients send it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/station/Request.h"
#include "tools/station/StationOptions.h"

namespace {

station::Parsed Parse(std::vector<std::string> args, station::StationOptions* out)
{
    args.insert(args.begin(), "vexacast-station");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return station::ParseStationOptions(static_cast<int>(args.size()), argv.data(), out);
}

TEST(StationOptions, FileAmongTheOptionsAndRepeatedOnesKept)
{
    station::StationOptions o;
    ASSERT_EQ(Parse({"--port", "0", "--quiet", "a.mp3", "--title", "One", "--title", "Two", "--burst", "0",
                     "--stall-after", "60000", "--metaint", "0x2000", "--pls-entry", "self", "--pls-entry",
                     "http://x/y", "--status-line", "ICY 200 OK", "--drip", "0.5"},
                    &o),
              station::Parsed::Run);
    EXPECT_EQ(o.file, "a.mp3");
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.titles, (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(o.burst, 0u);
    EXPECT_EQ(o.stallAfter, 60000);
    EXPECT_EQ(o.closeAfter, -1);
    EXPECT_EQ(o.metaintText, "0x2000");
    EXPECT_EQ(o.plsEntries, (std::vector<std::string>{"self", "http://x/y"}));
    EXPECT_EQ(o.statusLine, "ICY 200 OK");
    EXPECT_DOUBLE_EQ(o.drip, 0.5);
    station::StationOptions defaults;
    ASSERT_EQ(Parse({"a.mp3"}, &defaults), station::Parsed::Run);
    EXPECT_EQ(defaults.titles.size(), 3u);
    EXPECT_EQ(defaults.name, "VexaCast Demo Station");
    EXPECT_EQ(defaults.metaintText, "16000");
    station::StationOptions help;
    EXPECT_EQ(Parse({"a.mp3", "--help", "--bogus"}, &help), station::Parsed::Help);
}

TEST(StationOptions, RefusedCommandLines)
{
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"a.mp3", "b.mp3"},
        {"a.mp3", "--port"},
        {"a.mp3", "--port", "65536"},
        {"a.mp3", "--burst", "-1"},
        {"a.mp3", "--speed", "0"},
        {"a.mp3", "--title-every", "0"},
        {"a.mp3", "--meta-length", "256"},
        {"a.mp3", "--split-header", "x"},
        {"a.mp3", "--name"},
        {"a.mp3", "--bogus"},
        {"a.mp3", "--quiet=1"},
        {"a.mp3", "-x"},
        {"-"},
    };
    for (const auto& args : refused) {
        station::StationOptions o;
        EXPECT_EQ(Parse(args, &o), station::Parsed::Refused) << (args.empty() ? "(none)" : args.back());
    }
}

TEST(StationRequest, PathQueryAndMetadataAsk)
{
    const struct {
        const char* head;
        const char* path;
        const char* bare;
        bool metadata;
    } cases[] = {
        {"GET /stream HTTP/1.0\r\nIcy-MetaData:1\r\n\r\n", "/stream", "/stream", true},
        {"GET /stream?split-header=9 HTTP/1.0\r\nICY-METADATA: 1\r\n\r\n", "/stream?split-header=9", "/stream", true},
        {"GET http://127.0.0.1:8000/listen.pls HTTP/1.0\r\n\r\n", "/listen.pls", "/listen.pls", false},
        {"GET http://127.0.0.1:8000 HTTP/1.0\r\n\r\n", "/", "/", false},
        {"GET / HTTP/1.0\r\nIcy-MetaData: 0\r\n\r\n", "/", "/", false},
        {"garbage", "/", "/", false},
    };
    for (const auto& c : cases) {
        station::Request r = station::ParseRequest(c.head);
        EXPECT_EQ(r.path, c.path) << c.head;
        EXPECT_EQ(r.bare, c.bare) << c.head;
        EXPECT_EQ(r.wantsMetadata, c.metadata) << c.head;
    }
    EXPECT_EQ(station::ParseRequest("GET /stream?split-header=9 HTTP/1.0\r\n\r\n").SplitHeader(-1), 9);
    EXPECT_EQ(station::ParseRequest("GET /stream HTTP/1.0\r\n\r\n").SplitHeader(-1), -1);
    EXPECT_TRUE(station::ParseRequest("GET /a.mp3?x HTTP/1.0\r\n\r\n").BareEndsWith(".mp3"));
}

}  // namespace
