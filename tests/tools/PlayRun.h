// vexacast-play run by a test as a script would run it, bounded by a time-out.
#pragma once

#include <string>

namespace playtest {

struct PlayRun {
    int status = -1;     // the exit status; 124 when the time-out ended it
    std::string output;  // standard error and output together
};

// Runs vexacast-play (VEXACAST_PLAY) on the virtual output with the settings given in front of
// its arguments (shell words), for at most 60 s.
PlayRun Play(const std::string& settings, const std::string& arguments, const std::string& output = "virtual:4");

}  // namespace playtest
