// Makes an HE-AAC test file for the tests that cannot link the test media code (the Windows
// host's media): vexacast-make-he-aac OUT v1|v1-stereo|v2 RATE SECONDS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoders/HeAacMedia.h"

int main(int argc, char** argv)
{
    const std::string kind = argc == 5 ? argv[2] : "";
    if (kind != "v1" && kind != "v1-stereo" && kind != "v2") {
        std::fprintf(stderr, "usage: vexacast-make-he-aac OUT v1|v1-stereo|v2 RATE SECONDS\n");
        return 2;
    }
    media::HeAac version = kind == "v1" ? media::HeAac::V1Mono : kind == "v1-stereo" ? media::HeAac::V1Stereo : media::HeAac::V2;
    bool made = media::EncodeHeAac(argv[1], version, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                                   std::strtod(argv[4], nullptr));
    return made ? 0 : 1;
}
