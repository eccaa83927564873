#include "platform/posix/OutputSettings.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/Settings.h"

namespace vexacast::platform::posix {

bool UseVirtualOutput()
{
    return GetSetting("VEXACAST_OUTPUT") == "virtual";
}

double VirtualSpeed()
{
    std::string text = GetSetting("VEXACAST_VIRTUAL_SPEED");
    if (text.empty()) {
        return 1.0;
    }
    char* end = nullptr;
    double speed = std::strtod(text.c_str(), &end);
    return (end != text.c_str() && *end == '\0' && speed > 0.0 && std::isfinite(speed)) ? speed : 1.0;
}

}  // namespace vexacast::platform::posix
