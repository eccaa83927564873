#include "tools/play/Options.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/posix/CaBundle.h"

using namespace vexacast;

namespace play {

const char* const kUsage =
    "usage: vexacast-play [options] PATH-OR-URL...\n"
    "       vexacast-play --directory [options]\n"
    "\n"
    "Plays a local MP3, AAC, Ogg Vorbis, Opus, FLAC or WAV file, an http:// MP3, a .pls or .m3u\n"
    "playlist, an HLS playlist (.m3u8) or a station address (host[:port]), whose stream may be\n"
    "MPEG audio, AAC, Ogg Vorbis, Ogg Opus or FLAC, through the VexaCast module. Several are\n"
    "played in order, files of one format without a gap between them; a local .m3u of local\n"
    "files stands for its entries.\n"
    "\n"
    "  --output alsa[:DEVICE]   sound through ALSA (default device \"default\")\n"
    "  --output virtual[:SPEED] no device: a clock SPEED times real time (default 1)\n"
    "  --record FILE.wav        record exactly what plays\n"
    "  --volume N               0 to 100 (default 100)\n"
    "  --balance N              -100 (right) to 100 (left)\n"
    "  --eq V1,...,V8           equalizer on, eight values -128 to 127, lowest band first\n"
    "  --seek PERCENT           start at this percentage of the medium\n"
    "  --waveform               ask for waveform snapshots (shown as a level meter)\n"
    "  --directory              fetch the channel directory (VEXACAST_DIRECTORY_URL) and print it\n"
    "  --for SECONDS            stop after this much playing time, exit 0\n"
    "  --events                 print every notification as one JSON object per line\n"
    "  --reconnect              start a station again, with a growing pause, when it drops\n"
    "  --help                   this text\n"
    "\n"
    "Keys on a terminal: space pause, left/right seek 10%, up/down volume, [ ] balance,\n"
    "e equalizer on/off, n next, p previous, q quit.\n";

namespace {

bool ParseInt(const std::string& text, long low, long high, int* out)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

bool ParsePositive(const std::string& text, double* out)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(value > 0) || !std::isfinite(value)) {
        return false;
    }
    *out = value;
    return true;
}

bool ParseOutput(const std::string& value, Options* out)
{
    std::string kind = value.substr(0, value.find(':'));
    std::string rest = value.find(':') == std::string::npos ? "" : value.substr(value.find(':') + 1);
    if (kind == "alsa") {
        out->output = "alsa";
        out->alsaDevice = rest;
        return value.find(':') == std::string::npos || !rest.empty();
    }
    if (kind == "virtual") {
        out->output = "virtual";
        return rest.empty() ? value == "virtual" : ParsePositive(rest, &out->speed);
    }
    return false;
}

bool ParseEq(const std::string& value, int* bands)
{
    size_t start = 0;
    for (int i = 0; i < 8; ++i) {
        size_t comma = value.find(',', start);
        if ((i < 7) != (comma != std::string::npos)) {
            return false;
        }
        std::string piece = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!ParseInt(piece, -128, 127, &bands[i])) {
            return false;
        }
        start = comma + 1;
    }
    return true;
}

enum Id {
    kOutput = 256, kRecord, kVolume, kBalance, kEq, kSeek, kFor, kWaveform, kDirectory, kEvents,
    kReconnect,
};

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"output", required_argument, nullptr, kOutput},
    {"record", required_argument, nullptr, kRecord},
    {"volume", required_argument, nullptr, kVolume},
    {"balance", required_argument, nullptr, kBalance},
    {"eq", required_argument, nullptr, kEq},
    {"seek", required_argument, nullptr, kSeek},
    {"for", required_argument, nullptr, kFor},
    {"waveform", no_argument, nullptr, kWaveform},
    {"directory", no_argument, nullptr, kDirectory},
    {"events", no_argument, nullptr, kEvents},
    {"reconnect", no_argument, nullptr, kReconnect},
    {nullptr, 0, nullptr, 0},
};

// A value option; value is null when it is missing. The message says what the option takes.
bool StoreValue(int id, const char* value, Options* o, std::string* error)
{
    std::string v = value != nullptr ? value : "";
    bool ok = value != nullptr;
    switch (id) {
    case kOutput:
        *error = !ok ? "--output needs a value" : "--output takes alsa[:DEVICE] or virtual[:SPEED], not \"" + v + "\"";
        return ok && ParseOutput(v, o);
    case kRecord:
        *error = "--record needs a value";
        o->record = v;
        return ok;
    case kVolume:
        *error = "--volume takes a number from 0 to 100";
        return ok && (o->haveVolume = ParseInt(v, 0, 100, &o->volume));
    case kBalance:
        *error = "--balance takes a number from -100 to 100";
        return ok && (o->haveBalance = ParseInt(v, -100, 100, &o->balance));
    case kEq:
        *error = "--eq takes eight comma-separated numbers from -128 to 127";
        return ok && (o->haveEq = ParseEq(v, o->eq));
    case kSeek:
        *error = "--seek takes a percentage from 0 to 100";
        return ok && (o->haveSeek = ParseInt(v, 0, 100, &o->seek));
    case kFor:
        *error = "--for takes a positive number of seconds";
        return ok && ParsePositive(v, &o->forSeconds);
    default:
        return false;
    }
}

bool StoreFlag(int id, Options* o)
{
    switch (id) {
    case 'h': o->help = true; break;
    case kWaveform: o->waveform = true; break;
    case kDirectory: o->directory = true; break;
    case kEvents: o->events = true; break;
    case kReconnect: o->reconnect = true; break;
    default: return false;
    }
    return true;
}

bool StoreTarget(const std::string& arg, Options* o, std::string* error)
{
    if (arg.empty()) {
        *error = "an empty name is nothing to play";
        return false;
    }
    o->targets.push_back(arg);
    return true;
}

// One option as getopt_long returned it, with the element of argv it came from.
bool Store(int id, const char* element, Options* o, std::string* error)
{
    if (id == 1) {
        return StoreTarget(optarg, o, error);
    }
    if (id == '?') {
        // A short option is named by its letter: it may sit inside a cluster.
        std::string arg = optopt > 0 && optopt < 256 ? std::string("-") + static_cast<char>(optopt) : element;
        *error = "unknown option " + arg + " (see --help)";
        return false;
    }
    if (id == ':') {
        return StoreValue(optopt, nullptr, o, error);
    }
    return StoreFlag(id, o) || StoreValue(id, optarg, o, error);
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error)
{
    std::vector<char*> argv{const_cast<char*>("vexacast-play")};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    auto argc = static_cast<int>(args.size() + 1);
    Options options;
    std::string message;
    // "-": targets come in order among the options; ":": a missing value is told apart. optind 0
    // starts a fresh scan, as every call must.
    optind = 0;
    for (int id; (id = getopt_long(argc, argv.data(), "-:h", kLongOptions, nullptr)) != -1;) {
        if (!Store(id, argv[static_cast<size_t>(optind - 1)], &options, &message)) {
            *error = message;
            return false;
        }
    }
    for (int i = optind; i < argc; ++i) {  // after "--"
        if (!StoreTarget(argv[static_cast<size_t>(i)], &options, error)) {
            return false;
        }
    }
    if (!options.help && options.targets.empty() && !options.directory) {
        *error = "nothing to play (see --help)";
        return false;
    }
    *out = options;
    return true;
}

bool CheckSettings(std::string* error)
{
    const char* output = std::getenv("VEXACAST_OUTPUT");
    if (output != nullptr && *output != '\0' && std::string(output) != "alsa" &&
        std::string(output) != "virtual") {
        *error = "VEXACAST_OUTPUT must be \"alsa\" or \"virtual\", not \"" + std::string(output) + "\"";
        return false;
    }
    const char* speed = std::getenv("VEXACAST_VIRTUAL_SPEED");
    double ignored = 0;
    if (speed != nullptr && *speed != '\0' && !ParsePositive(speed, &ignored)) {
        *error = "VEXACAST_VIRTUAL_SPEED must be a positive number, not \"" + std::string(speed) + "\"";
        return false;
    }
    const char* caFile = std::getenv(vexacast::platform::kCaFileSetting);
    if (caFile != nullptr && *caFile != '\0' && !vexacast::platform::IsCaBundle(caFile)) {
        *error = std::string(vexacast::platform::kCaFileSetting) + " must name a readable file of PEM certificates, not \"" +
                 caFile + "\"";
        return false;
    }
    return true;
}

bool CheckRecordFile(const std::string& path, std::string* error)
{
    // The module opens the file only when the first sound plays, and tells no one when it
    // cannot: the check is made here, before anything plays.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool created = fd >= 0;
    if (!created && errno == EEXIST) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);  // a link may dangle
    }
    if (fd < 0) {
        *error = RecordFailureText(path, errno);
        return false;
    }
    ::close(fd);
    if (created) {
        ::unlink(path.c_str());
    }
    return true;
}

std::string RecordFailureText(const std::string& path, int error)
{
    return "cannot record to " + path + ": " + std::strerror(error);
}

}  // namespace play
