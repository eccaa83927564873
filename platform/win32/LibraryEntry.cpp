#include "platform/LibraryHooks.h"

#include "platform/win32/Win32.h"

namespace vexacast::platform::win32 {
namespace {

HINSTANCE moduleInstance = nullptr;

}  // namespace

HINSTANCE ModuleInstance()
{
    if (moduleInstance == nullptr) {
        // Linked into an executable: no entry point of ours ran.
        ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCSTR>(&ModuleInstance), &moduleInstance);
    }
    return moduleInstance;
}

void SetModuleInstance(HINSTANCE instance)
{
    moduleInstance = instance;
}

}  // namespace vexacast::platform::win32

using namespace vexacast;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        platform::win32::SetModuleInstance(instance);
        platform::LibraryAttached();
        break;
    case DLL_PROCESS_DETACH:
        // A non-null reserved means the process is ending: its other threads are gone already,
        // and waiting for them would never end.
        if (reserved == nullptr) {
            platform::LibraryDetaching();
        }
        break;
    default:
        break;
    }
    return TRUE;
}
