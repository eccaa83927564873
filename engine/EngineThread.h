// The engine thread: owns the decoders, the output and the equalizer, handles the controller's
// commands and keeps the output's buffer filled while a medium plays.
#pragma once

#include <cstdint>

namespace vexacast {

struct EngineContext;

// The thread routine.
uint32_t EngineThreadMain(EngineContext& context);

}  // namespace vexacast
