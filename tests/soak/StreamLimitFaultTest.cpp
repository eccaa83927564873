// Misbehaving stations on loopback whose faults end only at the network source's limits, played
// through the controller with short limits so that they end in moments: the same code paths as
// at the real limits, which RadioTest.StalledOrClosedStreamEndsTheMedium keeps end to end.
#include <string>
#include <vector>

#include "engine/ControllerFixture.h"
#include "input/Station.h"
#include "soak/SoakSupport.h"

namespace {

using namespace vexacast;
using radiotest::Station;

class StreamLimitFaultTest : public ControllerTest {
protected:
    // The export's bound on a shutdown.
    static constexpr uint32_t kEngineWaitMs = 5000;

    StreamLimits Limits() const override
    {
        StreamLimits limits;
        limits.readWaitMs = 500;
        return limits;
    }

    // What StartCast posts for a station's playlist.
    void Play(const std::string& url)
    {
        controller.PostStop();
        controller.PostOpen(url.c_str(), MediaKind::Mpeg, false);
        controller.PostPlay();
    }

    void Restart()
    {
        states.clear();
        controller.Start(window, Limits());
        running = true;
    }
};

// A stream that plays and then drips a byte at a time has ended for the listener: the read
// limit ends the medium, and the engine ends at once afterwards. The bytes come far more often
// than the limit, so that a limit counted from the last byte would never end it. With an
// interval of 1 every dripped audio byte reaches the stream buffer on its own.
TEST_F(StreamLimitFaultTest, DripEndsTheMediumAfterItPlayed)
{
    const std::vector<std::string> cases[] = {
        {"--drip", "10"},
        {"--drip", "10", "--metaint", "1", "--burst", "131072"},
    };
    bool first = true;
    for (const auto& options : cases) {
        SCOPED_TRACE(options.size() > 2 ? "interval 1" : "interval 16000");
        if (!first) {
            Restart();
        }
        first = false;
        Station station;
        ASSERT_TRUE(station.Start(options));
        Play(station.Url("/listen.pls"));
        ASSERT_TRUE(RunUntil([&] { return Seen(STATE_PLAYING) > 0; }));
        {
            soak::Watchdog watchdog("the end of a dripping stream", 90);
            EXPECT_TRUE(RunUntilLast(STATE_ENDED, 60000));
        }
        EXPECT_EQ(Seen(STATE_PLAYING), 1);  // and the end came after it
        soak::Watchdog watchdog("the shutdown after a dripped stream", 60);
        EXPECT_TRUE(controller.Shutdown(kEngineWaitMs));
        running = false;
    }
}

}  // namespace
