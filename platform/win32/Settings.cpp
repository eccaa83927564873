#include "platform/Settings.h"

#include <vector>

#include "platform/win32/Win32.h"

namespace vexacast::platform {

// The process environment itself, not the C library's copy of it taken at start-up, so that a
// host's SetEnvironmentVariable before InitVexaCast counts.
std::string GetSetting(const char* name)
{
    DWORD size = ::GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) {
        return std::string();
    }
    std::vector<char> value(size);
    DWORD length = ::GetEnvironmentVariableA(name, value.data(), size);
    if (length == 0 || length >= size) {
        return std::string();
    }
    return std::string(value.data(), length);
}

bool HasSetting(const char* name)
{
    return !GetSetting(name).empty();
}

}  // namespace vexacast::platform
