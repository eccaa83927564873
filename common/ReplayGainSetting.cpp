#include "common/ReplayGainSetting.h"

#include <string>

#include "platform/Settings.h"

namespace vexacast {

ReplayGainMode ReplayGainSetting()
{
    std::string value = platform::GetSetting("VEXACAST_REPLAYGAIN");
    if (value == "track") {
        return ReplayGainMode::Track;
    }
    if (value == "album") {
        return ReplayGainMode::Album;
    }
    return ReplayGainMode::Off;
}

}  // namespace vexacast
