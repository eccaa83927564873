#include "tools/play/Keyboard.h"

#include <poll.h>
#include <unistd.h>

namespace play {

Keyboard::Keyboard()
{
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
}

Keyboard::~Keyboard()
{
    if (active_) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
}

int Keyboard::Next()
{
    if (!active_) {
        return 0;
    }
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) {
        return 0;
    }
    unsigned char c[3] = {};
    ssize_t n = read(STDIN_FILENO, c, sizeof c);
    if (n == 3 && c[0] == 27 && c[1] == '[') {
        return c[2] == 'D' ? 'L' : c[2] == 'C' ? 'R' : c[2] == 'A' ? 'U' : c[2] == 'B' ? 'D' : 0;
    }
    return n >= 1 ? c[0] : 0;
}

}  // namespace play
