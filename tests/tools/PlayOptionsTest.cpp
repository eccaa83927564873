#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "tools/play/Options.h"
#include "tools/play/Text.h"

TEST(PlayOptions, AcceptedCommandLines)
{
    play::Options o;
    std::string error;
    ASSERT_TRUE(play::ParseOptions({"--output", "virtual:8", "--record", "r.wav", "--volume", "40",
                                    "--balance", "-20", "--eq", "1,2,3,4,5,6,7,-128", "--seek", "50",
                                    "--for", "2.5", "--events", "a.mp3"},
                                   &o, &error))
        << error;
    EXPECT_EQ(o.output, "virtual");
    EXPECT_DOUBLE_EQ(o.speed, 8.0);
    EXPECT_EQ(o.record, "r.wav");
    EXPECT_EQ(o.volume, 40);
    EXPECT_EQ(o.balance, -20);
    EXPECT_EQ(o.eq[7], -128);
    EXPECT_EQ(o.seek, 50);
    EXPECT_DOUBLE_EQ(o.forSeconds, 2.5);
    EXPECT_TRUE(o.events);
    EXPECT_EQ(o.targets, std::vector<std::string>{"a.mp3"});
    ASSERT_TRUE(play::ParseOptions({"a.flac", "--volume", "5", "b.flac", "--", "--c.flac"}, &o, &error));
    EXPECT_EQ(o.targets, (std::vector<std::string>{"a.flac", "b.flac", "--c.flac"}));
    ASSERT_TRUE(play::ParseOptions({"--output", "alsa:hw:1,0", "x.wav"}, &o, &error));
    EXPECT_EQ(o.alsaDevice, "hw:1,0");
    EXPECT_TRUE(play::ParseOptions({"--directory"}, &o, &error));
}

TEST(PlayOptions, RefusedCommandLines)
{
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--output", "pulse", "a.wav"},
        {"--output", "virtual:0", "a.wav"},
        {"--output", "virtual:fast", "a.wav"},
        {"--volume", "101", "a.wav"},
        {"--balance", "x", "a.wav"},
        {"--eq", "1,2,3", "a.wav"},
        {"--eq", "1,2,3,4,5,6,7,200", "a.wav"},
        {"--seek", "-1", "a.wav"},
        {"--for", "0", "a.wav"},
        {"--bogus", "a.wav"},
        {"a.wav", ""},
        {"--record"},
    };
    for (const auto& args : refused) {
        play::Options o;
        std::string error;
        EXPECT_FALSE(play::ParseOptions(args, &o, &error)) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(error.empty());
    }
}

TEST(PlayText, Utf8PassesAndAnythingElseIsWindows1252)
{
    EXPECT_EQ(play::ToUtf8("plain"), "plain");
    EXPECT_EQ(play::ToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");            // valid UTF-8 kept
    EXPECT_EQ(play::ToUtf8("caf\xE9"), "caf\xC3\xA9");                // Latin-1 range
    EXPECT_EQ(play::ToUtf8("\x93quoted\x94"), "\xE2\x80\x9Cquoted\xE2\x80\x9D");  // 1252 quotes
    EXPECT_EQ(play::ToUtf8("\xC3"), "\xC3\x83");                      // a cut sequence is not UTF-8
    EXPECT_EQ(play::ToUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");  // surrogates are not
    EXPECT_EQ(play::JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}

// The system's converter, as an independent reading of the code page; empty where it has no
// character for the byte.
std::string SystemCp1252(unsigned char byte)
{
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return "(no converter)";
    }
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* from = in;
    char* to = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    bool done = iconv(cd, &from, &inLeft, &to, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    return done ? std::string(out, static_cast<size_t>(to - out)) : std::string();
}

TEST(PlayText, EveryByteAboveAsciiIsReadAsTheCodePageHas)
{
    // Each byte alone is no UTF-8, so it is read as Windows-1252; the five bytes that code page
    // leaves unassigned show the replacement character.
    int unassigned = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        std::string expected = SystemCp1252(static_cast<unsigned char>(byte));
        if (expected.empty()) {
            expected = "\xEF\xBF\xBD";
            ++unassigned;
        }
        EXPECT_EQ(play::ToUtf8(std::string(1, static_cast<char>(byte))), expected) << std::hex << byte;
    }
    EXPECT_EQ(unassigned, 5);
}

TEST(PlayText, NothingATerminalTakesAsACommandIsShownAsItIs)
{
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "Jazz FM - Take Five", "Jazz FM - Take Five"},
        {"UTF-8 kept", "caf\xC3\xA9 \xE2\x80\x9C\xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x80\x9C\xF0\x9F\x8E\xB5"},
        {"backslash kept", "AC\\DC", "AC\\DC"},
        {"window title", "\x1B]0;owned\x07Song", "\\x1B]0;owned\\x07Song"},
        {"clear screen", "\x1B[2JSong", "\\x1B[2JSong"},
        {"line breaks and tab", "a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
        {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"DEL", "a\x7F", "a\\x7F"},
        {"C1 CSI and OSC", "\xC2\x9B" "2J\xC2\x9D" "0;x\xC2\x9C", "\\u009B2J\\u009D0;x\\u009C"},
        {"C1 edges", "\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009F\xC2\xA0"},
        {"stray bytes", "\x9B" "2J\xFF\xC3", "\\x9B2J\\xFF\\xC3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(play::TerminalSafe(c.text), c.shown) << c.name;
    }
    // A station's text reaches the terminal as UTF-8 first: Windows-1252 has no C1 controls.
    EXPECT_EQ(play::TerminalSafe(play::ToUtf8("\x1B[2J\x9B")), "\\x1B[2J\xE2\x80\xBA");
    // JSON escapes every control character too; the text a reader decodes is the same.
    EXPECT_EQ(play::JsonString("\x1B]0;\x07\x7F\xC2\x9B\xC3\xA9"), "\"\\u001b]0;\\u0007\\u007f\\u009b\xC3\xA9\"");
}
