#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tools/play/Watch.h"

using namespace std::chrono_literals;
using play::Clock;
using play::Due;

namespace {

// A player that opened at t = 0 with a 5 s open limit; each row changes what it needs.
play::Watch Opened()
{
    play::Watch w;
    w.started = Clock::time_point{};
    w.openLimit = 5;
    w.playOut = 1.5;
    return w;
}

const Clock::time_point kStart{};

struct Row {
    const char* what;
    play::Watch watch;
    Clock::duration now;   // since the open
    Due due;
    Clock::duration next;  // since the open, with Due::Nothing
};

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    play::Watch w = Opened();
    rows.push_back({"opening", w, 1s, Due::Nothing, 5s});
    rows.push_back({"open overdue", w, 6s, Due::OpenOverdue, {}});

    w = Opened();
    w.playing = true;
    w.playingSince = kStart + 1s;
    rows.push_back({"playing without --for: only the longest sleep", w, 30s, Due::Nothing, 40s});
    w.forSeconds = 10;
    w.playedBefore = 2;
    w.speed = 2;
    rows.push_back({"--for at double speed", w, 3s, Due::Nothing, 5s});
    rows.push_back({"--for reached", w, 5s, Due::ForReached, {}});
    w.paused = true;
    rows.push_back({"paused: --for waits", w, 60s, Due::Nothing, 70s});

    // An end long after the open: the open limit has passed, and must not count.
    w = Opened();
    w.ended = true;
    w.endedAt = kStart + 60s;
    rows.push_back({"ended: the buffer plays out", w, 60500ms, Due::Nothing, 61500ms});
    rows.push_back({"ended and played out", w, 61500ms, Due::PlayedOut, {}});

    // A failed open is told as soon as it is seen: neither the open limit nor a play-out waits.
    w = Opened();
    w.ended = true;
    w.openFailed = true;
    w.endedAt = kStart + 1s;
    rows.push_back({"open failed within the open limit", w, 1s, Due::OpenFailed, {}});
    rows.push_back({"open failed after the open limit", w, 6s, Due::OpenFailed, {}});
    w.forSeconds = 10;
    rows.push_back({"open failed with --for", w, 1s, Due::OpenFailed, {}});

    w = Opened();
    w.reconnectPending = true;
    w.reconnectAt = kStart + 20s;
    rows.push_back({"reconnect pending after the open limit", w, 19s, Due::Nothing, 20s});
    rows.push_back({"reconnect due", w, 20s, Due::Reconnect, {}});
    return rows;
}

}  // namespace

TEST(PlayWatch, EachDeadlineIsReportedOnceDueAndOtherwiseWaitedFor)
{
    for (const Row& row : Rows()) {
        Clock::time_point now = kStart + row.now;
        play::Look look = play::LookAt(row.watch, now, 10s);
        EXPECT_EQ(look.due, row.due) << row.what;
        if (row.due == Due::Nothing) {
            EXPECT_EQ(look.next, kStart + row.next) << row.what;
            EXPECT_GT(look.next, now) << row.what;
        }
    }
}
