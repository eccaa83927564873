#include "directory/ChannelList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/AudioLayout.h"

using namespace vexacast;

namespace {

struct Record {
    std::string column1, column2, column3;
    int32_t column4;
    std::string column5;
};

struct ParseCase {
    const char* name;
    std::string response;
    bool noResponse;
    std::vector<Record> records;
};

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";

std::string Line(const std::string& c1, const std::string& c2, const std::string& c3,
                 const std::string& c4, const std::string& c5, const char* end = "\n")
{
    return c1 + "\t" + c2 + "\t" + c3 + "\t" + c4 + "\t" + c5 + end;
}

template <size_t N>
void CopyText(char (&to)[N], const char (&from)[N])
{
    std::memcpy(to, from, strnlen(from, N - 1));
}

// Every byte of the table not covered by a filled text is zero, and every text ends in its slot.
bool RestIsZero(const ChannelList& list)
{
    ChannelList expected{};
    expected.count = list.count;
    for (int i = 0; i < list.count; ++i) {
        const ChannelRecord& from = list.records[i];
        ChannelRecord& to = expected.records[i];
        to.column4Value = from.column4Value;
        CopyText(to.column1Text, from.column1Text);
        CopyText(to.column2Text, from.column2Text);
        CopyText(to.column3Text, from.column3Text);
        CopyText(to.column5Text, from.column5Text);
    }
    return std::memcmp(&expected, &list, sizeof(list)) == 0;
}

}  // namespace

TEST(ChannelList, ParsesResponses)
{
    std::string many = "HTTP/1.0 200 OK\n[list]\n";
    std::vector<Record> first28;
    for (int i = 0; i < 40; ++i) {
        many += Line("n" + std::to_string(i), "g", "u", std::to_string(i), "d");
        if (i < 28) {
            first28.push_back({"n" + std::to_string(i), "g", "u", i, "d"});
        }
    }
    const std::string long1(150, 'x');
    const std::string long2(300, 'y');

    const ParseCase cases[] = {
        // CR LF endings: the last counted line keeps its carriage return.
        {"crlf", kOk + "[list]\r\n" + Line("Jazz FM", "Jazz", "http://s:8000", "128", "Smooth", "\r\n"),
         false, {{"Jazz FM", "Jazz", "http://s:8000", 128, "Smooth\r"}}},
        {"crlf two records", kOk + "[list]\r\n" + Line("a", "b", "c", "1", "e", "\r\n") + Line("f", "g", "h", "2", "i", "\r\n"),
         false, {{"a", "b", "c", 1, "e"}, {"f", "g", "h", 2, "i\r"}}},
        {"three tabs skipped", kOk + "[list]\na\tb\tc\n" + Line("f", "g", "h", "2", "i"),
         false, {{"f", "g", "h", 2, "i"}}},
        {"four tabs, empty fifth", kOk + "[list]\na\tb\tc\t7\t\n", false, {{"a", "b", "c", 7, ""}}},
        {"fifth ends at the next tab", kOk + "[list]\na\tb\tc\t7\tfive\tsix\n", false, {{"a", "b", "c", 7, "five"}}},
        {"column 4 as text", kOk + "[list]\n" + Line("a", "b", "c", "abc", "e") + Line("a", "b", "c", "12kbps", "e"),
         false, {{"a", "b", "c", 0, "e"}, {"a", "b", "c", 12, "e"}}},
        {"0 lines, capital marker", kOk + "[LIST] channels\n0\n" + Line("a", "b", "c", "1", "e") + "0\n\n" + Line("f", "g", "h", "2", "i"),
         false, {{"a", "b", "c", 1, "e"}, {"f", "g", "h", 2, "i"}}},
        {"last line without line feed", kOk + "[list]\n" + Line("a", "b", "c", "1", "e") + Line("f", "g", "h", "2", "i", ""),
         false, {{"a", "b", "c", 1, "e"}}},
        {"lines before the marker", "HTTP/1.0 200 OK\n" + Line("a", "b", "c", "1", "e") + "[list]\n" + Line("f", "g", "h", "2", "i"),
         false, {{"f", "g", "h", 2, "i"}}},
        {"only the first 30 lines", many, false, first28},
        {"over-long columns cut", kOk + "[list]\n" + Line(long1, long2, long2, "3", long2),
         false, {{long1.substr(0, 99), long2.substr(0, 255), long2.substr(0, 255), 3, long2.substr(0, 255)}}},
        {"no marker", kOk + Line("a", "b", "c", "1", "e"), false, {}},
        {"no counted line", "HTTP/1.0 200 OK", false, {}},
        {"status 404", "HTTP/1.1 404 Not Found\r\n\r\n[list]\r\n" + Line("a", "b", "c", "1", "e", "\r\n"), false, {}},
        {"no status number", "garbage\n[list]\n" + Line("a", "b", "c", "1", "e"), false, {}},
        {"empty response", "", false, {}},
        {"no response (no network)", "", true, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> text(c.response.begin(), c.response.end());
        text.push_back('\0');
        ChannelList list;
        std::memset(&list, 0x5A, sizeof(list));  // what an earlier fetch may have left
        FillChannelList(c.noResponse ? nullptr : text.data(), &list);
        ASSERT_EQ(list.count, static_cast<int32_t>(c.records.size()));
        for (size_t i = 0; i < c.records.size(); ++i) {
            const ChannelRecord& got = list.records[i];
            EXPECT_EQ(got.column1Text, c.records[i].column1) << i;
            EXPECT_EQ(got.column2Text, c.records[i].column2) << i;
            EXPECT_EQ(got.column3Text, c.records[i].column3) << i;
            EXPECT_EQ(got.column4Value, c.records[i].column4) << i;
            EXPECT_EQ(got.column5Text, c.records[i].column5) << i;
        }
        EXPECT_TRUE(RestIsZero(list));
    }
}
