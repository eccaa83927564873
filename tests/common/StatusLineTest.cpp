#include <gtest/gtest.h>

#include "common/StatusLine.h"

using namespace vexacast;

TEST(StatusLine, Table)
{
    struct Case {
        const char* reply;
        bool read;
        int status;
    };
    const Case cases[] = {
        {"ICY 404 Resource Not Found\r\n", true, 404},
        {"HTTP/1.0 200 OK\r\nicy-name:x\r\n\r\n", true, 200},
        {"ICY 200 OK", true, 200},
        {"HTTP/1.1 301\n", true, 301},
        {"  HTTP/1.0   503 Busy", true, 503},  // blanks before and between the words
        {"garbage", false, 0},
        {"HTTP/1.0 OK 200", false, 0},  // the number must be the second word
        {"", false, 0},
        {nullptr, false, 0},  // no reply at all
    };
    for (const Case& c : cases) {
        int status = 0;
        EXPECT_EQ(ParseStatusLine(c.reply, &status), c.read) << (c.reply != nullptr ? c.reply : "(null)");
        if (c.read) {
            EXPECT_EQ(status, c.status) << c.reply;
        }
    }
}
