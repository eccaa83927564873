// A periodic tick that sets an event; it runs no module code.
#pragma once

#include <cstdint>
#include <memory>

namespace vexacast::platform {

class Event;

// Sets the event every period, deadline-based so that it does not drift; ticks that find the event
// still set collapse into one. With the virtual output at a speed factor the period shrinks by
// that factor. On POSIX the ticks are due times kept with the event, honoured by whoever waits on
// it, so no thread wakes for a tick that nobody waits for.
class PeriodicTimer {
public:
    // Null when the timer cannot be started.
    static std::unique_ptr<PeriodicTimer> Start(uint32_t periodMs, Event* event);
    ~PeriodicTimer();  // stops it; no tick follows the return

private:
    explicit PeriodicTimer(Event* event) : event_(event) {}
    Event* event_;
};

}  // namespace vexacast::platform
