// What the module does when the system loads and unloads it (process attach and detach).
#pragma once

void OnProcessAttach();
void OnProcessDetach();
