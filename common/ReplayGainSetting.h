// Which ReplayGain the output applies: the setting VEXACAST_REPLAYGAIN, "track" or "album"; off
// when unset or any other value. Read at each open. Any thread.
#pragma once

#include "common/ReplayGain.h"

namespace vexacast {

ReplayGainMode ReplayGainSetting();

}  // namespace vexacast
