#include "directory/DirectoryFetch.h"

#include <gtest/gtest.h>

using namespace vexacast;

TEST(DirectoryFetch, SettingsRead)
{
    const struct {
        const char* setting;
        const char* url;
    } urls[] = {
        {"", ""},
        {"http://dir.example", "http://dir.example/wavorra/proflist.asp"},
        {"dir.example:8080", "dir.example:8080/wavorra/proflist.asp"},
        {"http://dir.example/", "http://dir.example/"},
        {"http://dir.example/other.asp?x", "http://dir.example/other.asp?x"},
        {"http:/broken", "http:/broken"},  // left for the client to refuse
    };
    for (const auto& c : urls) {
        EXPECT_EQ(DirectoryUrlOf(c.setting), c.url) << c.setting;
    }

    const struct {
        const char* setting;
        uint32_t ms;
    } timeouts[] = {
        {"", 90000}, {"250", 250}, {"1", 1}, {"90000", 90000}, {"0", 90000}, {"90001", 90000},
        {"-5", 90000}, {"12x", 90000}, {"99999999999", 90000},
    };
    for (const auto& c : timeouts) {
        EXPECT_EQ(DirectoryTimeoutOf(c.setting), c.ms) << c.setting;
    }
}
