#include "platform/posix/CaBundle.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace vexacast::platform {

bool IsCaBundle(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad() && text.find("-----BEGIN CERTIFICATE-----") != std::string::npos;
}

}  // namespace vexacast::platform
