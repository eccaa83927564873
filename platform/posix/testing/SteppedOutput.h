// Test hooks of the POSIX sound backend: only tests include this header, and no setting a host
// can reach selects what it controls.
#pragma once

#include <cstdint>

namespace vexacast::platform::posix::testing {

// While on, sound buffers created from then on play nothing: their play cursor stays where
// SetSteppedPlayCursor puts it, so the output's arithmetic can be checked against a clock stepped
// by hand. Off (the default): the backend the settings pick.
void UseSteppedOutput(bool on);
void SetSteppedPlayCursor(uint32_t cursor);
// How far ahead of the play cursor the stepped buffer's write cursor stands (0 unless set): the
// sound a device has already taken.
void SetSteppedWriteLead(uint32_t bytes);

}  // namespace vexacast::platform::posix::testing
