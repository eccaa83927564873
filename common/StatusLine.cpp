#include "common/StatusLine.h"

#include <cstdio>

namespace vexacast {

bool ParseStatusLine(const char* reply, int* status)
{
    return reply != nullptr && std::sscanf(reply, "%*s %d", status) == 1;
}

}  // namespace vexacast
