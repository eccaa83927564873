// The exports as a host sees them: through the public header and the shared library only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "VexaCast.h"
#include "support/TestHost.h"

TEST(Exports, BeforeInitOnlyTheUrlAndIsPlayWork)
{
    EXPECT_EQ(GetVolume(), -1);
    EXPECT_EQ(GetBalance(), -1);
    int values[8] = {};
    EXPECT_EQ(SetEQ(1, values), 0);
    EXPECT_EQ(IsPlay(), 0);
    StopCast();
    Pause();
    Seek(50);
    SetVolume(10);
    SetBalance(10);
    EXPECT_EQ(SetCastURL("radio.example"), 13);
    EXPECT_EQ(GetVolume(), -1) << "setting volume without a controller did nothing";
    ExitVexaCast();  // harmless when nothing runs
}

TEST(Exports, SetCastUrlRefusesWhatDoesNotFit)
{
    EXPECT_EQ(SetCastURL(std::string(255, 'a').c_str()), 255);
    EXPECT_EQ(SetCastURL(std::string(256, 'a').c_str()), 0);
    EXPECT_EQ(SetCastURL(nullptr), 0);
}

TEST(Exports, DisabledHostWindowIsRefused)
{
    TestHost host;
    VcEnableHostWindow(host.window(), 0);
    EXPECT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 0);
    EXPECT_EQ(GetVolume(), -1) << "nothing was created";
}

TEST(Exports, CallerIdentificationMustMatchItsSettings)
{
    TestHost host;
    setenv("VEXACAST_CALLER_TOKEN", "token-1", 1);
    setenv("VEXACAST_MODULE_NAME", "host.exe", 1);
    EXPECT_EQ(InitVexaCast(host.window(), 0, 0, "wrong", "host.exe"), 0);
    EXPECT_EQ(InitVexaCast(host.window(), 0, 0, "token-1", "other.exe"), 0);
    EXPECT_EQ(InitVexaCast(host.window(), 0, 0, nullptr, "host.exe"), 0);
    EXPECT_EQ(GetVolume(), -1);
    EXPECT_EQ(InitVexaCast(host.window(), 0, 0, "token-1", "host.exe"), 1);
    ExitVexaCast();
    setenv("VEXACAST_CALLER_TOKEN", "", 1);  // empty counts as unset
    unsetenv("VEXACAST_MODULE_NAME");
    EXPECT_EQ(InitVexaCast(host.window(), 0, 0, nullptr, nullptr), 1);
    ExitVexaCast();
    unsetenv("VEXACAST_CALLER_TOKEN");
}

TEST(Exports, UrlWithoutExtensionGivesBadUrl)
{
    TestHost host;
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    const char* refused[] = {"nodot", "C:\\music.dir\\song", "localhost:8000", "http://x.example/a.ogg", "http://x.example/a.wav",
                             "https://x.example/a.ogg", "https://x.example/a.wav"};
    for (const char* url : refused) {
        host.Clear();
        SetCastURL(url);
        StartCast();
        EXPECT_TRUE(host.RunUntil([&] { return host.Has(MSG_BAD_URL, 0); }, 5000)) << url;
    }
    EXPECT_EQ(IsPlay(), 0);
    ExitVexaCast();
}

TEST(Exports, EmptyUrlPostsNothing)
{
    TestHost host;
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    SetCastURL("");
    StartCast();
    host.RunFor(100);
    EXPECT_TRUE(host.Notifications().empty());
    ExitVexaCast();
}

TEST(Exports, VolumeBalanceAndEqualizerAfterInit)
{
    TestHost host;
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    const int volumes[][2] = {{0, 0}, {-5, 0}, {1, 1}, {50, 50}, {99, 99}, {100, 100}, {101, 101}};
    for (const auto& v : volumes) {
        SetVolume(v[0]);
        EXPECT_EQ(GetVolume(), v[1]) << v[0];
    }
    const int balances[][2] = {{-150, -100}, {-100, -100}, {-99, -99}, {0, 0}, {1, 1}, {99, 99}, {100, 100}, {300, 100}};
    for (const auto& b : balances) {
        SetBalance(b[0]);
        EXPECT_EQ(GetBalance(), b[1]) << b[0];
    }
    int values[8] = {200, -300, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(SetEQ(1, values), 1);
    SetVolume(100);
    SetBalance(0);
    ExitVexaCast();
    EXPECT_EQ(GetVolume(), -1);
}

TEST(Exports, ExitLeavesAQuitMessageAndASecondExitDoesNothing)
{
    TestHost host;
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    ExitVexaCast();
    EXPECT_TRUE(host.RunUntil([&] { return host.quitSeen(); }, 2000));
    ExitVexaCast();
    EXPECT_EQ(GetVolume(), -1);
}

TEST(Exports, SecondInitStartsAfresh)
{
    TestHost host;
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    SetCastURL("/some/file.wav");
    ASSERT_EQ(InitVexaCast(host.window(), 0, 0, "", ""), 1);
    StartCast();  // the URL was cleared by the new start: nothing happens
    host.RunFor(100);
    EXPECT_EQ(host.Count(MSG_STATE), 0);
    ExitVexaCast();
}

TEST(Exports, StartCastWithoutInitCreatesAControllerWithoutNotifications)
{
    SetCastURL("/no/such/file.wav");
    StartCast();
    EXPECT_NE(GetVolume(), -1) << "a controller exists now";
    ExitVexaCast();
    EXPECT_EQ(GetVolume(), -1);
}
