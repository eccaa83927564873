// Reads a decimal number the way the C library's text-to-int conversion does.
#pragma once

#include <cstdint>

namespace vexacast {

// Leading blanks, an optional sign, then the digits up to the first other character; 0 when
// there are no digits. Values beyond the 32-bit range are clamped to it. A null text gives 0.
int32_t LeadingDecimal(const char* text);

}  // namespace vexacast
