// Events: a flag that threads wait for.
//
// An auto-reset event lets exactly one wait pass per Set and clears itself as that wait returns;
// a Set while nobody waits stays until the next wait. A manual-reset event stays set, letting every
// wait pass, until Reset. Any thread may Set, Reset or wait.
#pragma once

#include <cstdint>
#include <memory>

namespace vexacast::platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Event {
public:
    // Null only when the system is out of resources.
    static std::unique_ptr<Event> Create(bool manualReset, bool initiallySet);
    ~Event();

    void Set();
    void Reset();
    // True when the event was set within timeoutMs (kInfinite: no limit).
    bool Wait(uint32_t timeoutMs);

    struct State;
    State* state() { return state_.get(); }

private:
    explicit Event(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vexacast::platform
