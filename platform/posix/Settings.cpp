#include "platform/Settings.h"

#include <cstdlib>

namespace vexacast::platform {

std::string GetSetting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool HasSetting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace vexacast::platform
