// A system library loaded when it is first needed rather than with the module, so that what only
// some media need (the demuxers of HLS segments and their dependencies) costs nothing to a host
// that never plays them. Any thread.
#pragma once

namespace vexacast::platform {

// The library of that file name, loaded with its dependencies and its symbols kept to itself
// (they never take the place of a host's own); null when it cannot be loaded. Loaded once, kept
// until the process ends.
void* LoadSharedLibrary(const char* name);
// The address of a function or variable of a loaded library, or of a library it depends on; null
// when there is none.
void* SharedLibrarySymbol(void* library, const char* name);

}  // namespace vexacast::platform
