#include "host/ModuleState.h"

#include "engine/PlayerController.h"

namespace vexacast {

ModuleState& Module()
{
    // Never destroyed: threads that outlive an unload by a moment may still read it.
    static auto* state = new ModuleState;
    return *state;
}

}  // namespace vexacast
