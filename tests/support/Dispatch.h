// Waiting for what a test needs by dispatching the calling thread's messages until it holds.
// The bound only turns an event that never comes into a failure instead of a hang: it is far
// beyond what a loaded machine takes, so a test never depends on it.
#pragma once

#include <chrono>

#include "VexaCast.h"

namespace testsupport {

constexpr unsigned kPatienceMs = 30000;

// Dispatches until done() holds or timeoutMs have passed; true when it held. Each quit message
// taken on the way sets *quitSeen.
template <class Done>
bool DispatchUntil(Done&& done, unsigned timeoutMs = kPatienceMs, bool* quitSeen = nullptr)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            return false;
        }
        int code = 0;
        if (VcRunMessages(static_cast<unsigned>(left < 20 ? left : 20), &code) != 0 && quitSeen != nullptr) {
            *quitSeen = true;
        }
    }
    return true;
}

}  // namespace testsupport
