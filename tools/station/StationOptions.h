// The command line of vexacast-station.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace station {

struct StationOptions {
    std::string file;
    uint16_t port = 0;
    std::string name = "VexaCast Demo Station";
    std::vector<std::string> titles;  // never empty after parsing: three demo titles by default
    double titleEvery = 5;
    std::string metaintText = "16000";
    uint32_t burst = 65536;
    double speed = 1;
    double maxSeconds = 0;
    std::string log;
    std::vector<std::string> plsEntries;  // what the playlists name
    bool playlistCrlf = false;
    bool extendedM3u = false;
    bool hls = false;         // M3U playlists are HLS media playlists
    bool noPlaylist = false;  // playlist paths get the stream
    bool quiet = false;
    // Faults.
    std::string statusLine = "HTTP/1.0 200 OK";
    std::string contentType = "audio/mpeg";  // of the stream reply
    bool noMetaint = false;
    int metaLength = -1;
    long long stallAfter = -1;
    long long closeAfter = -1;
    long long pauseAfter = -1;
    uint32_t pauseMs = 2000;
    long splitHeader = -1;
    uint32_t splitPauseMs = 15;
    bool stallPlaylist = false;
    bool stallOpen = false;
    bool endlessHeader = false;
    bool garbageAfterHeader = false;
    double drip = 0;
};

enum class Parsed { Run, Help, Refused };

// Refused: a line naming the fault is on stderr (none for a missing or second FILE, nor for a
// zero where a value must be above it); the caller prints the usage there and exits 2.
Parsed ParseStationOptions(int argc, char** argv, StationOptions* out);

extern const char kStationUsage[];

}  // namespace station
