// The extra CA bundle that the setting VEXACAST_CA_FILE names: a check of what the setting names,
// shared by the URL service and the command-line host, which refuses a bad value.
#pragma once

#include <string>

namespace vexacast::platform {

constexpr char kCaFileSetting[] = "VEXACAST_CA_FILE";

// Whether path names a regular file that can be read and holds a PEM certificate. A setting that
// names anything else is treated as unset: the system's store alone is trusted.
bool IsCaBundle(const std::string& path);

}  // namespace vexacast::platform
