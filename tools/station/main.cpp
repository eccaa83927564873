// vexacast-station: a small internet-radio station on the loopback address. It serves an MP3 file
// in a loop as an ICY stream with in-stream titles, paced in real time after a start burst, plus
// a playlist naming the stream. Options make it misbehave in the ways real servers do, so tests
// can use it for the faults a well-behaved server never shows.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Socket.h"
#include "platform/SocketListener.h"
#include "platform/Thread.h"
#include "tools/station/AudioLoop.h"
#include "tools/station/StationOptions.h"
#include "tools/station/StationServer.h"

using namespace vexacast;

namespace {

uint32_t EndAfterMaxSeconds(void* options)
{
    platform::SleepMs(static_cast<uint32_t>(static_cast<station::StationOptions*>(options)->maxSeconds * 1000));
    std::fflush(stdout);
    std::_Exit(0);
}

void TellListening(const station::StationOptions& options, const station::AudioLoop& audio, uint16_t port)
{
    std::printf("port %u\n", static_cast<unsigned>(port));
    std::fflush(stdout);
    if (!options.quiet) {
        std::fprintf(stderr, "vexacast-station: http://127.0.0.1:%u/listen.pls names the stream "
                     "http://127.0.0.1:%u/stream (%.0f bytes/s)\n",
                     static_cast<unsigned>(port), static_cast<unsigned>(port), audio.bytesPerSecond);
    }
}

[[noreturn]] void AcceptForever(platform::SocketHandle listener, station::StationServer& server)
{
    for (;;) {
        int error = 0;
        platform::SocketHandle client = platform::AcceptOnSocket(listener, &error);
        if (client == platform::kInvalidSocket) {
            platform::SleepMs(10);
            continue;
        }
        server.ServeOnThread(client);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    station::StationOptions options;
    station::Parsed parsed = station::ParseStationOptions(argc, argv, &options);
    if (parsed != station::Parsed::Run) {
        std::fputs(station::kStationUsage, parsed == station::Parsed::Help ? stdout : stderr);
        return parsed == station::Parsed::Help ? 0 : 2;
    }
    station::AudioLoop audio;
    if (!audio.Load(options.file)) {
        std::fprintf(stderr, "vexacast-station: %s holds no MPEG audio, ADTS or Ogg\n", options.file.c_str());
        return 1;
    }
    int error = 0;
    platform::SocketHandle listener = platform::ListenOnLoopback(options.port, &error);
    if (listener == platform::kInvalidSocket) {
        std::fprintf(stderr, "vexacast-station: cannot listen on port %u: %s\n",
                     static_cast<unsigned>(options.port), std::strerror(error));
        return 1;
    }
    uint16_t port = platform::LocalPort(listener);
    station::StationServer server(options, audio, port);
    if (options.maxSeconds > 0) {
        platform::Thread::Start(EndAfterMaxSeconds, &options);  // runs on by itself
    }
    TellListening(options, audio, port);
    AcceptForever(listener, server);
}
