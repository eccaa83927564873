#include "platform/LibraryHooks.h"

namespace vexacast::platform {

// The shared object's load and unload stand in for process attach and detach.
__attribute__((constructor)) static void LibraryLoaded()
{
    LibraryAttached();
}

__attribute__((destructor)) static void LibraryUnloaded()
{
    LibraryDetaching();
}

}  // namespace vexacast::platform
