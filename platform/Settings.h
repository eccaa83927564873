// The module's settings (environment variables); the module has no configuration file.
#pragma once

#include <string>

namespace vexacast::platform {

// The value of the setting, or an empty text when it is unset.
std::string GetSetting(const char* name);
bool HasSetting(const char* name);

}  // namespace vexacast::platform
