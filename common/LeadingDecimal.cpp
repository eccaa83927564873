#include "common/LeadingDecimal.h"

#include <cstdlib>

namespace vexacast {

int32_t LeadingDecimal(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    // strtoll reads exactly what atoi reads, but defines what an overlong number gives.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

}  // namespace vexacast
