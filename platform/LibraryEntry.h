// What the module does when the system loads and unloads it (process attach and detach).
#pragma once

namespace vexacast {

void OnProcessAttach();
void OnProcessDetach();

}  // namespace vexacast
