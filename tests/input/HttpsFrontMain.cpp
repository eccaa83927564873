// vexacast-https-front UPSTREAM_PORT: the https front of the tests as a program of its own, for
// the Wine tests, which cannot start nginx themselves. Serves playlists naming its own https
// /stream: /files/https.pls, /listen.pls (so that the bare https address is a station) and
// /live.m3u8 (extended, CR LF). Prints "https PORT", "wrong-name PORT", "redirect PORT",
// "ca FILE" and "ready", then runs until SIGTERM or SIGINT, and cleans up.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/HttpsFront.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vexacast-https-front UPSTREAM_PORT\n");
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);  // taken by sigwait below, so the front is cleaned up
    radiotest::HttpsFront front;
    std::string error;
    bool started = front.Start(static_cast<uint16_t>(std::atoi(argv[1])), &error);
    const std::string stream = front.Url("/stream");
    const std::string pls = "[playlist]\nNumberOfEntries=1\nFile1=" + stream + "\n";
    if (!started || !front.AddFile("https.pls", pls) || !front.AddFile("listen.pls", pls) ||
        !front.AddFile("live.m3u8", "#EXTM3U\r\n#EXTINF:-1,Wine over https\r\n" + stream + "\r\n")) {
        std::fprintf(stderr, "vexacast-https-front: %s\n", error.c_str());
        return 1;
    }
    std::printf("https %u\nwrong-name %u\nredirect %u\nca %s\nready\n", front.httpsPort(), front.wrongNamePort(),
                front.redirectPort(), radiotest::TestCaFile().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
