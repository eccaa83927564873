// What the module does when the system loads and unloads it (process attach and detach). The top
// layer hands its two steps over from a static initializer; the platform's entry point runs them,
// and so names nothing above the platform layer.
#pragma once

namespace vexacast::platform {

struct LibraryHooks {
    void (*attach)();
    void (*detach)();
};

// Once, at static initialization. Runs attach at once when the system has loaded the library
// already: the order of static initialization across files is not fixed. Returns true.
bool SetLibraryHooks(LibraryHooks hooks);

// For the entry point: the system has loaded the library (attach runs once the hooks are there),
// and it unloads it (detach runs).
void LibraryAttached();
void LibraryDetaching();

}  // namespace vexacast::platform
