#include "tools/play/Watch.h"

#include <algorithm>

namespace play {

namespace {

Clock::time_point After(Clock::time_point from, double seconds)
{
    return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

Look LookAt(const Watch& w, Clock::time_point now, Clock::duration longest)
{
    Look look;
    look.next = now + longest;
    auto check = [&look, now](Due due, Clock::time_point at) {
        if (look.due != Due::Nothing) {
            return;
        }
        if (at <= now) {
            look.due = due;
        } else {
            look.next = std::min(look.next, at);
        }
    };
    if (w.reconnectPending) {
        check(Due::Reconnect, w.reconnectAt);
    } else if (w.openFailed) {
        check(Due::OpenFailed, now);  // told at once: neither the open limit nor a play-out
    } else if (!w.playing && !w.ended) {
        check(Due::OpenOverdue, After(w.started, w.openLimit));
    }
    if (w.forSeconds > 0 && w.playing && !w.paused) {
        double played = w.playedBefore + std::chrono::duration<double>(now - w.playingSince).count() * w.speed;
        check(Due::ForReached, played >= w.forSeconds ? now : After(now, (w.forSeconds - played) / w.speed));
    }
    if (w.ended) {
        check(Due::PlayedOut, After(w.endedAt, w.playOut / w.speed));
    }
    return look;
}

}  // namespace play
