#include "platform/SharedLibrary.h"

#include "platform/win32/Win32.h"

namespace vexacast::platform {

void* LoadSharedLibrary(const char* name)
{
    return reinterpret_cast<void*>(::LoadLibraryA(name));
}

void* SharedLibrarySymbol(void* library, const char* name)
{
    return library != nullptr ? reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name))
                              : nullptr;
}

}  // namespace vexacast::platform
