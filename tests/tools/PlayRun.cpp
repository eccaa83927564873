#include "tools/PlayRun.h"

#include <sys/wait.h>

#include <cstdio>

namespace playtest {

PlayRun Play(const std::string& settings, const std::string& arguments, const std::string& output)
{
    std::string command = settings + " timeout 60 " VEXACAST_PLAY " --output " + output + " " + arguments + " 2>&1";
    PlayRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char chunk[1024];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        run.output.append(chunk, got);
    }
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace playtest
