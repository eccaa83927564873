#include "common/StatusLine.h"

#include <cstdio>

bool ParseStatusLine(const char* reply, int* status)
{
    return reply != nullptr && std::sscanf(reply, "%*s %d", status) == 1;
}
