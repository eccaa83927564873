#include "platform/posix/VirtualSink.h"

namespace vexacast::platform::posix {

bool VirtualSink::Write(const uint8_t*, uint32_t frames)
{
    clock_.Hand(frames);
    clock_.WaitUntilHeard();
    return true;
}

}  // namespace vexacast::platform::posix
