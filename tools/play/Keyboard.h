// The keys of vexacast-play on a terminal: puts it into single-key mode for the object's life.
// Main thread only.
#pragma once

#include <termios.h>

namespace play {

class Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // False when stdin is no terminal: no keys come.
    bool Active() const { return active_; }
    // The next key, 0 when none; arrows as 'L', 'R', 'U', 'D'. Never waits.
    int Next();

private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace play
