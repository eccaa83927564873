// vexacast-hls-origin ts|fmp4 SOURCE: the HLS origin of the tests as a program of its own, for the
// Wine tests, which cannot start nginx and ffmpeg themselves. ffmpeg's HLS muxer writes a live
// station from SOURCE (ADTS AAC or MP3, looped) in segments of that type; once its playlist lists
// three segments, prints "url URL" (the media playlist over http) and "ready", then runs until
// SIGTERM or SIGINT, and cleans up.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "input/HlsOrigin.h"

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "ts") != 0 && std::strcmp(argv[1], "fmp4") != 0)) {
        std::fprintf(stderr, "usage: vexacast-hls-origin ts|fmp4 SOURCE\n");
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);  // taken by sigwait below, so the origin is cleaned up
    radiotest::HlsOrigin origin;
    std::string error;
    radiotest::HlsWriter writer;
    writer.sources = {argv[2]};
    writer.segments = std::strcmp(argv[1], "ts") == 0 ? radiotest::HlsWriter::Segments::Ts
                                                      : radiotest::HlsWriter::Segments::Fmp4;
    if (!origin.Start(&error) || !origin.Write(writer) || !origin.WaitForSegments("live.m3u8", 3)) {
        std::fprintf(stderr, "vexacast-hls-origin: %s\n", error.empty() ? "ffmpeg wrote no live playlist" : error.c_str());
        return 1;
    }
    std::printf("url %s\nready\n", origin.Url("live.m3u8").c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
