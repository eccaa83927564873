// The engine driven through the controller with a window of the test's own as its callback
// window, so the raw state messages are seen (no playing filter), onto the recording virtual
// output. Commands can be posted without the stop a host puts before every open.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/MediaKind.h"
#include "engine/PlayerController.h"
#include "input/StreamLimits.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "support/Dispatch.h"
#include "support/Media.h"

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media::UseVirtualOutput(Recording(), 4.0);
        ChooseOutput();
        window = VcCreateHostWindow(Procedure, this);
        controller.Start(window, Limits());
    }

    void TearDown() override
    {
        Finish();
        VcDestroyHostWindow(window);
        while (VcRunMessages(0, nullptr) != 0) {
        }
    }

    // Where a fixture may pick another output before the engine starts.
    virtual void ChooseOutput() {}
    // How long the network media the engine opens wait; a test of the limits makes them short.
    virtual vexacast::StreamLimits Limits() const { return {}; }

    std::string Recording() const { return dir.File("played.wav"); }

    // Ends the engine, so that the recording is complete.
    void Finish()
    {
        if (running) {
            controller.Shutdown(vexacast::platform::kInfinite);
            running = false;
        }
    }

    // Dispatches until the predicate holds, or the time-out passes.
    template <class Done>
    bool RunUntil(Done done, unsigned timeoutMs = testsupport::kPatienceMs)
    {
        return testsupport::DispatchUntil(done, timeoutMs);
    }

    // Dispatches until at least count states were seen, or the time-out passes.
    bool RunUntilStates(size_t count, unsigned timeoutMs = testsupport::kPatienceMs)
    {
        return RunUntil([&] { return states.size() >= count; }, timeoutMs);
    }

    // Dispatches until the states seen end with `last`, or the time-out passes.
    bool RunUntilLast(int last, unsigned timeoutMs = testsupport::kPatienceMs)
    {
        return RunUntil([&] { return !states.empty() && states.back() == last; }, timeoutMs);
    }

    // How many times a state was seen; the first states seen, at most count of them.
    long Seen(int state) const { return std::count(states.begin(), states.end(), state); }
    std::vector<int> FirstStates(size_t count) const
    {
        return std::vector<int>(states.begin(), states.begin() + static_cast<long>(std::min(count, states.size())));
    }

    // A pause whose toggle comes back: the engine has handled everything posted before it, and
    // this thread has dispatched all the engine posted before that.
    // Every pause goes through here, so that the barrier knows its own toggle is the last one:
    // a toggle of the case's own may still be on its way when the barrier is posted.
    void Pause()
    {
        ++pausesPosted;
        controller.PostPause();
    }

    bool EngineCaughtUp()
    {
        Pause();
        return RunUntil([&] { return Seen(STATE_PAUSE_TOGGLED) >= pausesPosted; });
    }

    long pausesPosted = 0;

    // Dispatches for a while, to see that nothing changes meanwhile.
    void Settle(unsigned ms)
    {
        uint64_t deadline = vexacast::platform::NowMs() + ms;
        while (vexacast::platform::NowMs() < deadline) {
            VcRunMessages(10, nullptr);
        }
    }

    std::string Wav(const char* name, uint32_t rate, double seconds)
    {
        std::string path = dir.File(name);
        media::WriteWav16(path, rate, 2, media::Signal(rate, 2, seconds));
        return path;
    }

    media::TempDir dir;
    VcWindow window = nullptr;
    vexacast::PlayerController controller;
    bool running = true;
    std::vector<int> states;
    int positions = 0;  // MSG_POSITION messages seen

private:
    static VcLParam Procedure(VcWindow, unsigned int message, VcWParam wParam, VcLParam, void* user)
    {
        auto* test = static_cast<ControllerTest*>(user);
        if (message == MSG_STATE) {
            test->states.push_back(static_cast<int>(wParam));
        } else if (message == MSG_POSITION) {
            ++test->positions;
        }
        return 0;
    }
};
