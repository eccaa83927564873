#include "decoders/GaplessSetting.h"

#include "platform/Settings.h"

namespace vexacast {

bool GaplessPlayback()
{
    // Any other value is no choice the module knows: as unset, on.
    return platform::GetSetting("VEXACAST_GAPLESS") != "0";
}

}  // namespace vexacast
