// The engine driven through the controller with a window of the test's own as its callback
// window, so the raw state messages are seen (no playing filter), onto the recording virtual
// output. Commands can be posted without the stop a host puts before every open.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PlayerController.h"
#include "host/ModuleState.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "support/Media.h"

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media::UseVirtualOutput(Recording(), 4.0);
        window = VcCreateHostWindow(Procedure, this);
        controller.Start(window);
    }

    void TearDown() override
    {
        Finish();
        VcDestroyHostWindow(window);
        while (VcRunMessages(0, nullptr) != 0) {
        }
    }

    std::string Recording() const { return dir.File("played.wav"); }

    // Ends the engine, so that the recording is complete.
    void Finish()
    {
        if (running) {
            controller.Shutdown(platform::kInfinite);
            running = false;
        }
    }

    // Dispatches until at least count states were seen, or the time-out passes.
    bool RunUntilStates(size_t count, unsigned timeoutMs = 30000)
    {
        uint64_t deadline = platform::NowMs() + timeoutMs;
        while (states.size() < count && platform::NowMs() < deadline) {
            VcRunMessages(20, nullptr);
        }
        return states.size() >= count;
    }

    // Dispatches until the states seen end with `last`, or the time-out passes.
    bool RunUntilLast(int last, unsigned timeoutMs = 30000)
    {
        uint64_t deadline = platform::NowMs() + timeoutMs;
        while ((states.empty() || states.back() != last) && platform::NowMs() < deadline) {
            VcRunMessages(20, nullptr);
        }
        return !states.empty() && states.back() == last;
    }

    void Settle(unsigned ms)
    {
        uint64_t deadline = platform::NowMs() + ms;
        while (platform::NowMs() < deadline) {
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
    PlayerController controller;
    bool running = true;
    std::vector<int> states;

private:
    static VcLParam Procedure(VcWindow, unsigned int message, VcWParam wParam, VcLParam, void* user)
    {
        if (message == MSG_STATE) {
            static_cast<ControllerTest*>(user)->states.push_back(static_cast<int>(wParam));
        }
        return 0;
    }
};
