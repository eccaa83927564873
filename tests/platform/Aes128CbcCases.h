// Known AES-128-CBC vectors, checked against whichever backend the build links: by the unit test
// on POSIX and by a Windows program under Wine (tests/win32).
#pragma once

#include <string>
#include <vector>

namespace vexacast::testing {

// One line for each case that went wrong, naming it; empty when every case holds.
std::vector<std::string> CheckAes128Cbc();

}  // namespace vexacast::testing
