#include "platform/LibraryEntry.h"

namespace vexacast {

// The shared object's load and unload stand in for process attach and detach.
__attribute__((constructor)) static void LibraryLoaded()
{
    OnProcessAttach();
}

__attribute__((destructor)) static void LibraryUnloaded()
{
    OnProcessDetach();
}

}  // namespace vexacast
