// vexacast-play against an https server on loopback (nginx in front of the demo station): what it
// says of a certificate that is not trusted, and of a CA setting that names no bundle.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "input/HttpsFront.h"
#include "input/Station.h"

namespace {

struct PlayRun {
    int status = -1;
    std::string output;  // standard error and output together
};

// Runs vexacast-play with the settings given in front of its arguments.
PlayRun Play(const std::string& settings, const std::string& arguments)
{
    std::string command = settings + " timeout 60 " VEXACAST_PLAY " --output virtual:4 " + arguments + " 2>&1";
    PlayRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char chunk[1024];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        run.output.append(chunk, got);
    }
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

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
