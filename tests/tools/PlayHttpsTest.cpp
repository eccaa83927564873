// vexacast-play against an https server on loopback (nginx in front of the demo station): what it
// says of a certificate that is not trusted, and of a CA setting that names no bundle.
#include <gtest/gtest.h>

#include <string>

#include "input/HttpsFront.h"
#include "input/Station.h"
#include "tools/PlayRun.h"

namespace {

using playtest::Play;
using playtest::PlayRun;

class PlayHttps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(station.Start({"--speed", "4"}));
        std::string error;
        ASSERT_TRUE(front.Start(station.port(), &error)) << error;
        host = "127.0.0.1:" + std::to_string(front.httpsPort());
    }

    radiotest::Station station;
    radiotest::HttpsFront front;
    std::string host;
};

TEST_F(PlayHttps, AnUntrustedCertificateIsNamedWithItsServer)
{
    const struct {
        std::string target;
        std::string line;
    } cases[] = {
        {front.Url("/tone.mp3"), "the TLS certificate of " + host + " is not trusted"},
        // A redirect sent the module elsewhere: the server is the one the target named.
        {front.PlainUrl("/tone.mp3"),
         "the TLS certificate of the https server that 127.0.0.1:" + std::to_string(front.redirectPort()) +
             " named is not trusted"},
    };
    for (const auto& c : cases) {
        PlayRun run = Play("env -u VEXACAST_CA_FILE", "'" + c.target + "'");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, "vexacast-play: " + c.line + "\n") << c.target;
    }
}

TEST_F(PlayHttps, TheCaSettingTrustsTheServerAndMustNameABundle)
{
    PlayRun trusted = Play("VEXACAST_CA_FILE=" + radiotest::TestCaFile(), "--for 1 '" + front.Url("/tone.mp3") + "'");
    EXPECT_EQ(trusted.status, 0) << trusted.output;
    PlayRun refused = Play("VEXACAST_CA_FILE=/nonexistent.pem", "'" + front.Url("/tone.mp3") + "'");
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("VEXACAST_CA_FILE must name a readable file of PEM certificates, not "
                                  "\"/nonexistent.pem\""),
              std::string::npos)
        << refused.output;
}

}  // namespace
