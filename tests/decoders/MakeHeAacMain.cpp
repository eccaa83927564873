// Makes an HE-AAC test file for the tests that cannot link the test media code (the Windows
// host's media): vexacast-make-he-aac OUT v1|v2 RATE SECONDS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoders/HeAacMedia.h"

int main(int argc, char** argv)
{
    if (argc != 5 || (std::string(argv[2]) != "v1" && std::string(argv[2]) != "v2")) {
        std::fprintf(stderr, "usage: vexacast-make-he-aac OUT v1|v2 RATE SECONDS\n");
        return 2;
    }
    media::HeAac version = std::string(argv[2]) == "v1" ? media::HeAac::V1 : media::HeAac::V2;
    bool made = media::EncodeHeAac(argv[1], version, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                                   std::strtod(argv[4], nullptr));
    return made ? 0 : 1;
}
