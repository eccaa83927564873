// vexacast-play --events: every notification as one JSON object on a line of its own.
#pragma once

#include <string>

#include "VexaCast.h"

namespace play {

// The object for one MSG_HOST_NOTIFY (code in wParam, data in lParam), without the newline.
std::string EventLine(unsigned int code, VcLParam data);

}  // namespace play
