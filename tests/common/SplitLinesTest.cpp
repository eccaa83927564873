#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/SplitLines.h"

using namespace vexacast;

namespace {

struct Case {
    const char* text;
    int16_t maxPieces;
    char separator;
    int16_t count;
    std::vector<std::string> stored;  // every slot written, counted or not
};

}  // namespace

TEST(SplitLines, Table)
{
    const Case cases[] = {
        {"a\nb\nc", 8, '\n', 2, {"a", "b", "c"}},  // last piece stored, not counted
        {"a\nb\n", 8, '\n', 2, {"a", "b"}},
        {"a\n\nb\n", 8, '\n', 3, {"a", "", "b"}},  // empty pieces count
        {"a\r\nb\r\n", 8, '\n', 2, {"a", "b\r"}},  // the last CR stays: none follows it
        {"a\r\nb\r\nc", 8, '\n', 2, {"a", "b\r", "c"}},
        {"a\r\n\r\n", 8, '\n', 2, {"a", "\r"}},
        {"\r\n\r\nx", 8, '\n', 2, {"", "\r", "x"}},  // empty piece stays empty
        {"a\nb\nc\nd\n", 2, '\n', 2, {"a", "b"}},  // stops at the maximum
        {"a\tb\tc\td\te", 8, '\t', 4, {"a", "b", "c", "d", "e"}},
        {"a\r\tb\r\tc", 8, '\t', 2, {"a\r", "b\r", "c"}},  // the CR rule is for line feeds only
        {"", 8, '\n', 0, {}},
        {"abc", 8, '\n', 0, {"abc"}},
        {"a\nb", 8, '\0', 0, {"a\nb"}},  // the terminating zero is no separator
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        std::vector<char*> pieces(static_cast<size_t>(c.maxPieces) + 1, nullptr);
        int16_t count = SplitLines(c.maxPieces, buffer.data(), pieces.data(), c.separator);
        EXPECT_EQ(count, c.count) << c.text;
        for (size_t i = 0; i < c.stored.size(); ++i) {
            ASSERT_NE(pieces[i], nullptr) << c.text << " slot " << i;
            EXPECT_EQ(std::string(pieces[i]), c.stored[i]) << c.text << " slot " << i;
        }
        EXPECT_EQ(pieces[c.stored.size()], nullptr) << c.text << ": nothing beyond";
    }
}

TEST(SplitLines, NullTextAndNoRoomStoreNothing)
{
    char* pieces[2] = {nullptr, nullptr};
    EXPECT_EQ(SplitLines(8, nullptr, pieces, '\n'), 0);
    char text[] = "a\nb";
    EXPECT_EQ(SplitLines(0, text, pieces, '\n'), 0);
    EXPECT_EQ(pieces[0], nullptr);
}
