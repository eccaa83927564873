// vexacast-play: the command-line host. Built only on the public header and the host kit.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/play/Options.h"
#include "tools/play/OutputLines.h"
#include "tools/play/Player.h"

using namespace vexacast;

namespace {

volatile sig_atomic_t interrupted = 0;

void OnSignal(int)
{
    interrupted = 1;
}

// The module reads its settings from the environment: the options become settings. 0, or the
// exit status of a refused recording or setting.
int ApplySettings(const play::Options& options)
{
    if (!options.output.empty()) {
        setenv("VEXACAST_OUTPUT", options.output.c_str(), 1);
    }
    if (!options.alsaDevice.empty()) {
        setenv("VEXACAST_ALSA_DEVICE", options.alsaDevice.c_str(), 1);
    }
    if (options.speed > 0) {
        setenv("VEXACAST_VIRTUAL_SPEED", std::to_string(options.speed).c_str(), 1);
    }
    std::string error;
    if (!options.record.empty()) {
        if (!play::CheckRecordFile(options.record, &error)) {
            play::PrintError(error);
            return 2;
        }
        setenv("VEXACAST_RECORD", options.record.c_str(), 1);
    }
    if (!play::CheckSettings(&error)) {
        play::PrintError(error);
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    play::Options options;
    std::string error;
    if (!play::ParseOptions(args, &options, &error)) {
        play::PrintError(error);
        return 2;
    }
    if (options.help) {
        std::fputs(play::kUsage, stdout);
        return 0;
    }
    if (int status = ApplySettings(options)) {
        return status;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    play::Player player(options, interrupted);
    return player.Run();
}
