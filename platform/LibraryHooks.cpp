#include "platform/LibraryHooks.h"

namespace vexacast::platform {
namespace {

// Touched only while the system loads or unloads the library, one thread at a time.
LibraryHooks hooks{};
bool attached = false;

}  // namespace

bool SetLibraryHooks(LibraryHooks given)
{
    hooks = given;
    if (attached && hooks.attach != nullptr) {
        hooks.attach();
    }
    return true;
}

void LibraryAttached()
{
    attached = true;
    if (hooks.attach != nullptr) {
        hooks.attach();
    }
}

void LibraryDetaching()
{
    if (hooks.detach != nullptr) {
        hooks.detach();
    }
}

}  // namespace vexacast::platform
