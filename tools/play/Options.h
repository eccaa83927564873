// The command line of vexacast-play.
#pragma once

#include <string>
#include <vector>

namespace play {

struct Options {
    std::vector<std::string> targets;  // paths and URLs to play, in order
    std::string output;       // "alsa" or "virtual"; empty: the environment's choice
    std::string alsaDevice;   // with --output alsa:DEVICE
    double speed = 0;         // with --output virtual:SPEED; 0: unset
    std::string record;       // --record FILE.wav
    bool haveVolume = false;
    int volume = 100;
    bool haveBalance = false;
    int balance = 0;
    bool haveEq = false;
    int eq[8] = {};
    bool haveSeek = false;
    int seek = 0;
    bool waveform = false;
    bool directory = false;
    double forSeconds = 0;    // 0: until the end
    bool events = false;
    bool reconnect = false;
    bool help = false;
};

// False with a one-line message in *error when the command line is not usable.
bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error);
// Checks the module's settings in the environment; false with a message naming the bad one.
bool CheckSettings(std::string* error);
// Whether a recording can be made at path: an existing file is opened for writing (neither
// changed nor waited on), a new one is created and removed again. False with a message naming
// the file and the system's reason.
bool CheckRecordFile(const std::string& path, std::string* error);
// The message for a recording that failed with the system's error number.
std::string RecordFailureText(const std::string& path, int error);

extern const char* const kUsage;

}  // namespace play
