// The sound settings that the POSIX sound buffer and the periodic timer share.
#pragma once

namespace vexacast::platform::posix {

bool UseVirtualOutput();  // VEXACAST_OUTPUT=virtual
double VirtualSpeed();    // VEXACAST_VIRTUAL_SPEED, a positive number; 1 when unset or bad

}  // namespace vexacast::platform::posix
