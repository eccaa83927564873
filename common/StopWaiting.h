// Whether a stop or quit waits in the calling (engine) thread's queue: the waits that can block
// the engine (a network open, a read of a stalled stream) give up for it.
#pragma once

#include "common/Commands.h"
#include "platform/MessageQueue.h"

namespace vexacast {

inline bool StopCommandWaiting()
{
    platform::Message waiting;
    return platform::PeekMessage(&waiting, CMD_STOP, CMD_STOP, false) ||
           platform::PeekMessage(&waiting, CMD_QUIT, CMD_QUIT, false);
}

}  // namespace vexacast
