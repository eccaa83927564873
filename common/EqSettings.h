// One SetEQ call on its way from the host's thread to the engine thread.
#pragma once

#include <cstdint>

namespace vexacast {

struct EqSettings {
    int32_t enable;    // non-zero switches the equalizer on; any change of the value counts
    int8_t values[8];  // host values in the host's order, lowest band first, -128..127
};

}  // namespace vexacast
