// What vexacast-play's loop watches between messages, and when it must look again.
#pragma once

#include <chrono>

namespace play {

using Clock = std::chrono::steady_clock;

struct Watch {
    bool playing = false;           // STATE_PLAYING seen, no stop or end since
    bool paused = false;
    bool ended = false;             // stopped or ended; the buffer is playing out
    bool openFailed = false;        // the open ended before any playing: nothing to play out
    bool reconnectPending = false;
    Clock::time_point reconnectAt;
    Clock::time_point started;      // of the current open
    double openLimit = 0;           // seconds an open may take
    double forSeconds = 0;          // sound seconds to play; 0: no limit
    double playedBefore = 0;        // sound seconds before the current stretch of playing
    Clock::time_point playingSince;
    Clock::time_point endedAt;
    double playOut = 0;             // sound seconds the buffer holds after the end
    double speed = 1;               // sound seconds per second of the clock
};

enum class Due { Nothing, Reconnect, OpenFailed, OpenOverdue, ForReached, PlayedOut };

struct Look {
    Due due = Due::Nothing;  // the first that fell due, in the order above
    Clock::time_point next;  // with Nothing: when to look again, always after now
};

// Never a next look at or before now: a deadline that has passed is reported, not waited for.
Look LookAt(const Watch& watch, Clock::time_point now, Clock::duration longest);

}  // namespace play
