#include <gtest/gtest.h>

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
    EXPECT_EQ(o.target, "a.mp3");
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
        {"a.wav", "b.wav"},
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
