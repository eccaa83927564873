#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace vexacast::platform {

void* LoadSharedLibrary(const char* name)
{
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* SharedLibrarySymbol(void* library, const char* name)
{
    return library != nullptr ? dlsym(library, name) : nullptr;
}

}  // namespace vexacast::platform
