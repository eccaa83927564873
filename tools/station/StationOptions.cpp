#include "tools/station/StationOptions.h"

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace station {

const char kStationUsage[] =
    "usage: vexacast-station FILE.mp3 [options]\n"
    "Serves FILE.mp3 on 127.0.0.1 as an ICY stream (any path), /listen.pls naming it (and any\n"
    "path ending in .pls, .m3u or .m3u8, as that kind of playlist), and any path ending in .mp3\n"
    "as the plain file. /moved/PATH redirects to PATH here (to PATH itself when it is a URL\n"
    "with a scheme), /to/PORT/PATH to PATH on 127.0.0.1:PORT. Prints \"port N\" once it listens.\n"
    "FILE may also be ADTS AAC or Ogg (Vorbis, Opus; chained too), sent whole at its own pace.\n"
    "  --port N            port to listen on; 0 picks a free one (default 0)\n"
    "  --name TEXT         station name sent as icy-name\n"
    "  --title TEXT        a stream title; repeat for several (they rotate)\n"
    "  --title-every S     seconds of stream between two titles (default 5)\n"
    "  --metaint TEXT      the icy-metaint value, as sent (default 16000; 0x2000 works)\n"
    "  --burst BYTES       audio sent at once to a new listener (default 65536)\n"
    "  --speed F           pace at F times real time (default 1)\n"
    "  --max-seconds S     end the whole station after S seconds (default: never)\n"
    "  --log FILE          append every request received to FILE\n"
    "  --quiet             print nothing but the port line\n"
    "  --pls-entry URL     what the playlists name instead of this station's stream; repeat\n"
    "                      for several entries (File1, File2, ...); \"self\" names this station's\n"
    "                      own stream\n"
    "  --playlist-crlf     playlists with CR LF line ends\n"
    "  --extended-m3u      M3U playlists with #EXTM3U and an #EXTINF line before each entry\n"
    "  --hls               M3U playlists are HLS media playlists of pieces encrypted with SAMPLE-AES\n"
    "  --no-playlist       no playlists: their paths get the stream like any other\n"
    "Faults:\n"
    "  --status-line TEXT  first line of the stream reply (default \"HTTP/1.0 200 OK\");\n"
    "                      a code other than 200 sends a short error page and closes, for\n"
    "                      the stream and for the .mp3 file alike\n"
    "  --content-type TYPE the stream reply's Content-Type (default audio/mpeg)\n"
    "  --no-metaint        no icy-metaint and no metadata, even when asked for\n"
    "  --meta-length N     every metadata block has length byte N (filled with '-')\n"
    "  --stall-after B     send B bytes of stream body, then nothing, holding the connection\n"
    "  --close-after B     send B bytes of stream body, then close\n"
    "  --pause-after B     send B bytes of stream body, then nothing for --pause-ms, holding\n"
    "                      the connection, then the next bytes at the real-time pace (no\n"
    "                      catching up)\n"
    "  --pause-ms MS       how long --pause-after pauses (default 2000)\n"
    "  --split-header K    send the reply's first K bytes, pause, then the rest (also per\n"
    "                      request: a query \"?split-header=K\" on the stream path)\n"
    "  --split-pause MS    how long --split-header pauses (default 15)\n"
    "  --stall-playlist    read the playlist request, answer nothing, hold the connection\n"
    "  --stall-open        read the stream request, answer nothing, hold the connection\n"
    "  --endless-header    a reply head that never ends: header lines at the stream's pace\n"
    "  --garbage-after-header  a valid head, then bytes that are neither audio nor metadata\n"
    "  --drip N            after the burst, send the stream body N bytes per second, a byte\n"
    "                      at a time\n";

namespace {

using Options = StationOptions;

enum Id {
    kPort = 256, kName, kTitle, kTitleEvery, kMetaint, kBurst, kSpeed, kMaxSeconds, kLog,
    kPlsEntry, kStatusLine, kQuiet, kNoMetaint, kMetaLength, kStallAfter, kCloseAfter,
    kPauseAfter, kPauseMs, kSplitHeader, kSplitPause, kStallPlaylist, kStallOpen,
    kEndlessHeader, kGarbageAfterHeader, kDrip, kPlaylistCrlf, kExtendedM3u, kHls, kNoPlaylist,
    kContentType,
};

const option kLongOptions[] = {
    {"port", required_argument, nullptr, kPort},
    {"name", required_argument, nullptr, kName},
    {"title", required_argument, nullptr, kTitle},
    {"title-every", required_argument, nullptr, kTitleEvery},
    {"metaint", required_argument, nullptr, kMetaint},
    {"burst", required_argument, nullptr, kBurst},
    {"speed", required_argument, nullptr, kSpeed},
    {"max-seconds", required_argument, nullptr, kMaxSeconds},
    {"log", required_argument, nullptr, kLog},
    {"pls-entry", required_argument, nullptr, kPlsEntry},
    {"playlist-crlf", no_argument, nullptr, kPlaylistCrlf},
    {"extended-m3u", no_argument, nullptr, kExtendedM3u},
    {"hls", no_argument, nullptr, kHls},
    {"no-playlist", no_argument, nullptr, kNoPlaylist},
    {"status-line", required_argument, nullptr, kStatusLine},
    {"content-type", required_argument, nullptr, kContentType},
    {"quiet", no_argument, nullptr, kQuiet},
    {"no-metaint", no_argument, nullptr, kNoMetaint},
    {"meta-length", required_argument, nullptr, kMetaLength},
    {"stall-after", required_argument, nullptr, kStallAfter},
    {"close-after", required_argument, nullptr, kCloseAfter},
    {"pause-after", required_argument, nullptr, kPauseAfter},
    {"pause-ms", required_argument, nullptr, kPauseMs},
    {"split-header", required_argument, nullptr, kSplitHeader},
    {"split-pause", required_argument, nullptr, kSplitPause},
    {"stall-playlist", no_argument, nullptr, kStallPlaylist},
    {"stall-open", no_argument, nullptr, kStallOpen},
    {"endless-header", no_argument, nullptr, kEndlessHeader},
    {"garbage-after-header", no_argument, nullptr, kGarbageAfterHeader},
    {"drip", required_argument, nullptr, kDrip},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// A number option: its largest value, whether it must be above zero (a zero is refused without
// a message of its own) and where the value goes.
struct NumberOption {
    int id;
    double max;
    bool positive;
    void (*store)(Options*, double);
};

const NumberOption kNumberOptions[] = {
    {kPort, 65535, false, [](Options* o, double n) { o->port = static_cast<uint16_t>(n); }},
    {kTitleEvery, 1e6, true, [](Options* o, double n) { o->titleEvery = n; }},
    {kBurst, 1e9, false, [](Options* o, double n) { o->burst = static_cast<uint32_t>(n); }},
    {kSpeed, 1000, true, [](Options* o, double n) { o->speed = n; }},
    {kMaxSeconds, 1e7, false, [](Options* o, double n) { o->maxSeconds = n; }},
    {kMetaLength, 255, false, [](Options* o, double n) { o->metaLength = static_cast<int>(n); }},
    {kStallAfter, 1e15, false, [](Options* o, double n) { o->stallAfter = static_cast<long long>(n); }},
    {kCloseAfter, 1e15, false, [](Options* o, double n) { o->closeAfter = static_cast<long long>(n); }},
    {kPauseAfter, 1e15, false, [](Options* o, double n) { o->pauseAfter = static_cast<long long>(n); }},
    {kPauseMs, 1e7, false, [](Options* o, double n) { o->pauseMs = static_cast<uint32_t>(n); }},
    {kSplitHeader, 1e6, false, [](Options* o, double n) { o->splitHeader = static_cast<long>(n); }},
    {kSplitPause, 1e7, false, [](Options* o, double n) { o->splitPauseMs = static_cast<uint32_t>(n); }},
    {kDrip, 1e6, true, [](Options* o, double n) { o->drip = n; }},
};

const NumberOption* NumberOptionOf(int id)
{
    for (const NumberOption& number : kNumberOptions) {
        if (number.id == id) {
            return &number;
        }
    }
    return nullptr;
}

const char* NameOf(int id)
{
    for (const option* o = kLongOptions; o->name != nullptr; ++o) {
        if (o->val == id) {
            return o->name;
        }
    }
    return "?";
}

bool ParseNumber(const char* text, double* out)
{
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value < 0) {
        return false;
    }
    *out = value;
    return true;
}

bool StoreNumber(const NumberOption& number, const char* text, Options* out)
{
    double value = 0;
    if (text == nullptr || !ParseNumber(text, &value) || value > number.max) {
        std::fprintf(stderr, "vexacast-station: bad value for --%s\n", NameOf(number.id));
        return false;
    }
    number.store(out, value);
    return !number.positive || value > 0;
}

bool StoreText(int id, const char* text, Options* out)
{
    switch (id) {
    case kName: out->name = text; break;
    case kTitle: out->titles.emplace_back(text); break;
    case kMetaint: out->metaintText = text; break;
    case kLog: out->log = text; break;
    case kPlsEntry: out->plsEntries.emplace_back(text); break;
    case kStatusLine: out->statusLine = text; break;
    case kContentType: out->contentType = text; break;
    default: return false;
    }
    return true;
}

bool StoreFlag(int id, Options* out)
{
    switch (id) {
    case kQuiet: out->quiet = true; break;
    case kNoMetaint: out->noMetaint = true; break;
    case kStallPlaylist: out->stallPlaylist = true; break;
    case kPlaylistCrlf: out->playlistCrlf = true; break;
    case kExtendedM3u: out->extendedM3u = true; break;
    case kHls: out->hls = true; break;
    case kNoPlaylist: out->noPlaylist = true; break;
    case kStallOpen: out->stallOpen = true; break;
    case kEndlessHeader: out->endlessHeader = true; break;
    case kGarbageAfterHeader: out->garbageAfterHeader = true; break;
    default: return false;
    }
    return true;
}

// A FILE: the first is the one served, a second is refused; "-" is no file.
bool StoreFile(const char* text, Options* out)
{
    if (std::string(text) == "-") {
        std::fprintf(stderr, "vexacast-station: unknown option -\n");
        return false;
    }
    if (!out->file.empty()) {
        return false;
    }
    out->file = text;
    return true;
}

// One option as getopt_long returned it; false when the command line is refused.
bool Store(int id, char** argv, Options* out)
{
    if (id == 1) {
        return StoreFile(optarg, out);
    }
    if (id == '?') {
        // A short option is named by its letter: it may sit inside a cluster.
        std::string arg = optopt > 0 && optopt < 256 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
        std::fprintf(stderr, "vexacast-station: unknown option %s\n", arg.c_str());
        return false;
    }
    if (id == ':') {
        std::fprintf(stderr, "vexacast-station: --%s needs a value\n", NameOf(optopt));
        const NumberOption* number = NumberOptionOf(optopt);
        return number != nullptr ? StoreNumber(*number, nullptr, out) : false;
    }
    if (const NumberOption* number = NumberOptionOf(id)) {
        return StoreNumber(*number, optarg, out);
    }
    return StoreText(id, optarg, out) || StoreFlag(id, out);
}

}  // namespace

Parsed ParseStationOptions(int argc, char** argv, StationOptions* out)
{
    // "-": FILE arguments come in order among the options; ":": a missing value is told apart.
    optind = 0;
    for (int id; (id = getopt_long(argc, argv, "-:h", kLongOptions, nullptr)) != -1;) {
        if (id == 'h') {
            return Parsed::Help;
        }
        if (!Store(id, argv, out)) {
            return Parsed::Refused;
        }
    }
    for (int i = optind; i < argc; ++i) {  // after "--"
        if (!StoreFile(argv[i], out)) {
            return Parsed::Refused;
        }
    }
    if (out->titles.empty()) {
        out->titles = {"VexaCast Demo - First Song", "VexaCast Demo - Second Song",
                       "VexaCast Demo - Third Song"};
    }
    return out->file.empty() ? Parsed::Refused : Parsed::Run;
}

}  // namespace station
