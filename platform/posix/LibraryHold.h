// Keeps the shared library that holds the module mapped while a thread of the module lives.
#pragma once

namespace vexacast::platform::posix {

// Called first on every thread the module starts. The library is then not unmapped before the
// thread has ended, even when the host unloads it while the thread runs (a thread detached by a
// bounded stop, or one still running because the host never called ExitVexaCast): an unload
// while a thread lives leaves the library loaded, as on Windows, and the library goes with the
// next unload after the last thread ended.
void HoldLibraryWhileThreadLives();

}  // namespace vexacast::platform::posix
