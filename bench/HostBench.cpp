// host_bench: the module's latencies and idle cost as a host sees them. Built only on the public
// header, the host kit and the shared library, as a third-party host would be; sound goes to the
// virtual output, whose recording shows when each sample is heard. One measurement per run, one
// line of key=value results on standard output, for bench/run.sh.
//
//   host_bench sound TARGET          StartCast to STATE_PLAYING and to the first sound
//   host_bench exit [TARGET [MS]]    ExitVexaCast time: idle, or MS after STATE_PLAYING
//   host_bench stop TARGET [MS]      StopCast MS after STATE_PLAYING to STATE_STOPPED and to the
//                                    module's threads being back to their number before StartCast
//   host_bench play TARGET SECONDS   plays for SECONDS in a host that only waits for messages
//   host_bench idle SECONDS [TARGET] context switches of the idle module (after playing TARGET)
//   host_bench first-byte HOST PORT PATH [BYTES]   a plain client's time to the first audio
//                                    byte (and to BYTES bytes of audio, metadata left out)
//   host_bench first-segment HOST PORT PATH   a plain HLS client's time to the live playlist at
//                                    PATH and to the whole segment a live player starts with
//   host_bench lead-in FILE OFFSET   where the first sound is in 16-bit stereo PCM at OFFSET
//   host_bench free-port             a loopback port nothing listens on
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/Media.h"
#include "support/TestHost.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A sample at least this loud (about -42 dBFS) is sound; dither and a decoder's lead-in stay below.
constexpr int kSoundLevel = 256;

// Follows the virtual output's recording as it grows. The virtual device records what its clock
// says was heard whenever its cursor is read, so a recording of R frames seen at time t began
// playing at t - R / rate.
class RecordingWatch {
public:
    explicit RecordingWatch(std::string path) : path_(std::move(path)) {}

    // Reads what was added; true once the first loud sample has been seen.
    bool Poll(Clock::time_point origin)
    {
        struct stat info {};
        if (found_ || ::stat(path_.c_str(), &info) != 0 || info.st_size <= 44) {
            return found_;
        }
        std::ifstream in(path_, std::ios::binary);
        uint8_t header[44];
        if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
            return false;
        }
        channels_ = header[22] | (header[23] << 8);
        rate_ = static_cast<double>(header[24] | (header[25] << 8) | (header[26] << 16) | (header[27] << 24));
        if (channels_ <= 0 || rate_ <= 0) {
            return false;
        }
        auto size = static_cast<uint64_t>(info.st_size);
        if (read_ < 44) {
            read_ = 44;
        }
        std::vector<uint8_t> bytes(size - read_);
        in.seekg(static_cast<std::streamoff>(read_));
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
            return false;
        }
        double now = MsSince(origin);
        uint64_t framesBefore = (read_ - 44) / (2 * static_cast<uint64_t>(channels_));
        read_ = size;
        uint64_t frames = (size - 44) / (2 * static_cast<uint64_t>(channels_));
        if (startMs_ < 0) {
            startMs_ = now - static_cast<double>(frames) * 1000.0 / rate_;
        }
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            int sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
            if (sample >= kSoundLevel || sample <= -kSoundLevel) {
                uint64_t frame = framesBefore + i / (2 * static_cast<uint64_t>(channels_));
                found_ = true;
                seenMs_ = now;
                soundMs_ = now - static_cast<double>(frames - frame) * 1000.0 / rate_;
                silenceMs_ = static_cast<double>(frame) * 1000.0 / rate_;
                break;
            }
        }
        return found_;
    }

    double startMs() const { return startMs_; }
    double soundMs() const { return soundMs_; }
    double seenMs() const { return seenMs_; }
    double silenceMs() const { return silenceMs_; }

private:
    std::string path_;
    uint64_t read_ = 0;
    int channels_ = 0;
    double rate_ = 0;
    bool found_ = false;
    double startMs_ = -1;
    double soundMs_ = -1;
    double seenMs_ = -1;
    double silenceMs_ = -1;
};

bool IsNetwork(const std::string& target)
{
    size_t dot = target.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : target.substr(dot);
    return target.rfind("http:", 0) == 0 || (extension != ".mp3" && extension != ".ogg" && extension != ".wav");
}

bool Start(TestHost& host)
{
    if (host.window() == nullptr || InitVexaCast(host.window(), 0, 0, nullptr, nullptr) != 1) {
        std::fprintf(stderr, "host_bench: the module did not start\n");
        return false;
    }
    return true;
}

bool StartAndPlay(TestHost& host, const std::string& target)
{
    if (SetCastURL(target.c_str()) == 0) {
        return false;
    }
    StartCast();
    return host.RunUntil([&] { return host.Has(MSG_STATE, STATE_PLAYING); }, IsNetwork(target) ? 45000 : 10000);
}

// Dispatches in 1 ms steps so that arrival times are exact to about a millisecond.
int Sound(const std::string& target)
{
    media::TempDir dir;
    std::string recording = dir.File("played.wav");
    media::UseVirtualOutput(recording, 1.0);
    TestHost host;
    if (!Start(host)) {
        return 1;
    }
    if (SetCastURL(target.c_str()) == 0) {
        std::fprintf(stderr, "host_bench: the module refused %s\n", target.c_str());
        ExitVexaCast();
        return 1;
    }
    RecordingWatch watch(recording);
    double playingMs = -1;
    double headersMs = -1;
    double bufferedMs = -1;
    auto origin = Clock::now();
    StartCast();
    double limit = IsNetwork(target) ? 45000 : 10000;
    while (MsSince(origin) < limit) {
        int quit = 0;
        VcRunMessages(1, &quit);
        for (const Notification& note : host.Notifications()) {
            if (note.code == MSG_STATE && note.data == STATE_PLAYING && playingMs < 0) {
                playingMs = MsSince(origin);
            } else if (note.code == MSG_HTTP_STATUS && headersMs < 0) {
                headersMs = MsSince(origin);
            } else if (note.code == MSG_BUFFERING && note.data > 0 && bufferedMs < 0) {
                bufferedMs = MsSince(origin);
            }
        }
        host.Clear();
        if (watch.Poll(origin) && playingMs >= 0) {
            break;
        }
    }
    ExitVexaCast();
    if (watch.soundMs() < 0) {
        std::fprintf(stderr, "host_bench: no sound from %s\n", target.c_str());
        return 1;
    }
    std::printf("playing_ms=%.2f start_ms=%.2f sound_ms=%.2f seen_ms=%.2f silence_ms=%.2f headers_ms=%.2f "
                "buffered_ms=%.2f\n",
                playingMs, watch.startMs(), watch.soundMs(), watch.seenMs(), watch.silenceMs(), headersMs,
                bufferedMs);
    return 0;
}

// Plays TARGET for waitMs after STATE_PLAYING; false (and the module ended) when it does not play.
bool PlayFor(TestHost& host, const std::string& target, unsigned int waitMs)
{
    if (!StartAndPlay(host, target)) {
        std::fprintf(stderr, "host_bench: %s did not play\n", target.c_str());
        ExitVexaCast();
        return false;
    }
    host.RunFor(waitMs);
    return true;
}

int Exit(const std::string& target, unsigned int waitMs)
{
    media::UseVirtualOutput("", 1.0);
    TestHost host;
    if (!Start(host)) {
        return 1;
    }
    if (target.empty()) {
        host.RunFor(500);
    } else if (!PlayFor(host, target, waitMs)) {
        return 1;
    }
    auto start = Clock::now();
    ExitVexaCast();
    std::printf("exit_ms=%.2f\n", MsSince(start));
    return 0;
}

// The module's own cost while playing: this host wakes only for what the module posts.
int Play(const std::string& target, double seconds)
{
    media::UseVirtualOutput("", 1.0);
    TestHost host;
    if (!Start(host) || !PlayFor(host, target, 0)) {
        return 1;
    }
    auto start = Clock::now();
    for (double left = seconds * 1000; left > 0; left = seconds * 1000 - MsSince(start)) {
        int quit = 0;
        VcRunMessages(static_cast<unsigned int>(left) + 1, &quit);
        host.Clear();
    }
    ExitVexaCast();
    std::printf("played_s=%.2f\n", MsSince(start) / 1000.0);
    return 0;
}

struct Switches {
    std::string name;
    long voluntary = 0;
    long involuntary = 0;
};

// Context switches of every thread of this process so far, by thread id.
std::map<std::string, Switches> ThreadSwitches()
{
    std::map<std::string, Switches> threads;
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) {
        return threads;
    }
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        Switches s;
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) {
                s.name = line.substr(line.find_first_not_of(" \t", 5));
            } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                s.voluntary = std::atol(line.c_str() + 24);
            } else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                s.involuntary = std::atol(line.c_str() + 27);
            }
        }
        threads[entry->d_name] = s;
    }
    ::closedir(dir);
    return threads;
}

// StopCast posts a command and returns at once, so its own return says nothing: what a host can
// act on is STATE_STOPPED, and what frees the connection is the receiver's thread ending. Both
// are timed, dispatching in 1 ms steps; -1 for what did not happen within 5 s.
int Stop(const std::string& target, unsigned int waitMs)
{
    media::UseVirtualOutput("", 1.0);
    TestHost host;
    if (!Start(host)) {
        return 1;
    }
    size_t idleThreads = ThreadSwitches().size();
    if (!PlayFor(host, target, waitMs)) {
        return 1;
    }
    size_t playingThreads = ThreadSwitches().size();
    host.Clear();
    auto start = Clock::now();
    StopCast();
    double returnMs = MsSince(start);
    double stoppedMs = -1;
    double threadsMs = -1;
    while ((stoppedMs < 0 || threadsMs < 0) && MsSince(start) < 5000) {
        int quit = 0;
        VcRunMessages(1, &quit);
        if (stoppedMs < 0 && host.Has(MSG_STATE, STATE_STOPPED)) {
            stoppedMs = MsSince(start);
        }
        if (threadsMs < 0 && ThreadSwitches().size() <= idleThreads) {
            threadsMs = MsSince(start);
        }
    }
    ExitVexaCast();
    std::printf("stopped_ms=%.2f return_ms=%.3f threads_ms=%.2f idle_threads=%zu playing_threads=%zu\n", stoppedMs,
                returnMs, threadsMs, idleThreads, playingThreads);
    return stoppedMs < 0 ? 1 : 0;
}

// The module idle (nothing open; after a play and a stop when a target is given), while the host
// blocks in its message loop: switches per second of the whole process and of the module's
// threads (all but the host's).
int Idle(double seconds, const std::string& target)
{
    media::UseVirtualOutput("", 1.0);
    TestHost host;
    if (!Start(host)) {
        return 1;
    }
    if (!target.empty()) {
        if (!PlayFor(host, target, 1000)) {
            return 1;
        }
        StopCast();
        host.RunUntil([&] { return host.Has(MSG_STATE, STATE_STOPPED); }, 5000);
    }
    host.RunFor(1500);  // let a stopped source's receiver end
    std::string self = std::to_string(::getpid());
    auto before = ThreadSwitches();
    auto start = Clock::now();
    for (double left = seconds * 1000; left > 0; left = seconds * 1000 - MsSince(start)) {
        int quit = 0;
        VcRunMessages(static_cast<unsigned int>(left) + 1, &quit);
    }
    double elapsed = MsSince(start) / 1000.0;
    auto after = ThreadSwitches();
    ExitVexaCast();
    long whole = 0;
    long module = 0;
    std::string detail;
    for (const auto& [tid, s] : after) {
        auto old = before.find(tid);
        long n = s.voluntary - (old != before.end() ? old->second.voluntary : 0);
        whole += n;
        if (tid != self) {
            module += n;
        }
        detail += " " + (tid == self ? std::string("host") : s.name) + ":" + std::to_string(n);
    }
    std::printf("idle_s=%.2f threads=%zu process_per_s=%.2f module_per_s=%.2f detail=%s\n", elapsed, after.size(),
                static_cast<double>(whole) / elapsed, static_cast<double>(module) / elapsed, detail.c_str() + 1);
    return 0;
}

// The number a reply head gives in the header line `name` ("icy-metaint:"); `none` when it has
// no such line.
long HeaderNumber(const std::string& head, const char* name, long none)
{
    size_t size = std::strlen(name);
    for (size_t line = 0; line < head.size();) {
        if (::strncasecmp(head.c_str() + line, name, size) == 0) {
            return std::atol(head.c_str() + line + size);
        }
        size_t end = head.find('\n', line);
        line = end == std::string::npos ? head.size() : end + 1;
    }
    return none;
}

// Counts the audio of an ICY body as it arrives: every `interval` bytes of audio are followed by
// a metadata block (a length byte, then 16 times that many bytes), which is not audio.
class IcyAudioCount {
public:
    explicit IcyAudioCount(long interval)
        : interval_(interval > 0 ? interval : 0), untilMetadata_(static_cast<size_t>(interval_))
    {
    }

    void Add(const char* bytes, size_t size)
    {
        for (size_t i = 0; i < size;) {
            size_t take = size - i;
            if (metadataLeft_ > 0) {
                take = std::min(take, metadataLeft_);
                metadataLeft_ -= take;
            } else if (interval_ > 0 && untilMetadata_ == 0) {
                metadataLeft_ = 16 * size_t{static_cast<uint8_t>(bytes[i])};
                untilMetadata_ = static_cast<size_t>(interval_);
                take = 1;
            } else {
                if (interval_ > 0) {
                    take = std::min(take, untilMetadata_);
                    untilMetadata_ -= take;
                }
                audio_ += take;
            }
            i += take;
        }
    }

    uint64_t audio() const { return audio_; }

private:
    long interval_;
    size_t untilMetadata_;
    size_t metadataLeft_ = 0;
    uint64_t audio_ = 0;
};

// A connection to host:port that has sent a GET of path (with extra header lines); -1 when it
// could not connect or send.
int Request(const std::string& host, int port, const std::string& path, const std::string& extra)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        std::fprintf(stderr, "host_bench: cannot connect to %s:%d\n", host.c_str(), port);
        return -1;
    }
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host + ":" + std::to_string(port) +
                          "\r\nUser-Agent: host_bench\r\nAccept: */*\r\n" + extra + "\r\n";
    if (::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What a plain client sees: the request the module's receiver makes, and the time to the first
// byte of the response, to the first byte after its header block and, when `wanted` is given, to
// that many bytes of audio (a station's pre-buffer can be complete no sooner).
int FirstByte(const std::string& host, int port, const std::string& path, uint64_t wanted)
{
    auto origin = Clock::now();
    int fd = Request(host, port, path, "Icy-MetaData:1\r\n");
    if (fd < 0) {
        return 1;
    }
    double firstMs = -1;
    double audioMs = -1;
    double wantedMs = -1;
    std::string head;
    bool inBody = false;
    IcyAudioCount audio(0);
    char chunk[4096];
    while (audioMs < 0 || (wanted > 0 && wantedMs < 0)) {
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) {
            break;
        }
        double now = MsSince(origin);
        if (firstMs < 0) {
            firstMs = now;
        }
        if (inBody) {
            audio.Add(chunk, static_cast<size_t>(got));
        } else {
            head.append(chunk, static_cast<size_t>(got));
            size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) {
                continue;
            }
            inBody = true;
            audio = IcyAudioCount(HeaderNumber(head.substr(0, end), "icy-metaint:", 0));
            audio.Add(head.data() + end + 4, head.size() - end - 4);
        }
        if (audioMs < 0 && audio.audio() > 0) {
            audioMs = now;
        }
        if (wanted > 0 && wantedMs < 0 && audio.audio() >= wanted) {
            wantedMs = now;
        }
    }
    ::close(fd);
    if (audioMs < 0 || (wanted > 0 && wantedMs < 0)) {
        std::fprintf(stderr, "host_bench: not enough audio from %s:%d%s\n", host.c_str(), port, path.c_str());
        return 1;
    }
    std::printf("first_byte_ms=%.2f audio_ms=%.2f", firstMs, audioMs);
    if (wanted > 0) {
        std::printf(" bytes_ms=%.2f", wantedMs);
    }
    std::printf("\n");
    return 0;
}

// A whole reply to a Request, and when the first and the last byte of its body came.
struct Reply {
    std::string head;
    std::string body;
    double firstMs = -1;
    double lastMs = -1;
};

// Reads the reply to its end (its Content-Length, or until the server closes) and closes fd;
// false unless it is a complete 200 reply.
bool ReadReply(int fd, Clock::time_point origin, Reply* reply)
{
    std::string data;
    size_t bodyAt = std::string::npos;
    long length = -1;
    char chunk[16384];
    for (;;) {
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) {
            break;
        }
        double now = MsSince(origin);
        data.append(chunk, static_cast<size_t>(got));
        if (bodyAt == std::string::npos) {
            size_t end = data.find("\r\n\r\n");
            if (end == std::string::npos) {
                continue;
            }
            bodyAt = end + 4;
            reply->head = data.substr(0, end);
            length = HeaderNumber(reply->head, "content-length:", -1);
        }
        if (data.size() > bodyAt) {
            if (reply->firstMs < 0) {
                reply->firstMs = now;
            }
            reply->lastMs = now;
        }
        if (length >= 0 && data.size() - bodyAt >= static_cast<size_t>(length)) {
            break;
        }
    }
    ::close(fd);
    int status = 0;
    if (bodyAt == std::string::npos || std::sscanf(reply->head.c_str(), "HTTP/%*s %d", &status) != 1 || status != 200) {
        return false;
    }
    reply->body = data.substr(bodyAt);
    return length < 0 || reply->body.size() >= static_cast<size_t>(length);
}

struct LiveSegment {
    double duration = 0;
    std::string uri;
};

// What a live player needs of a media playlist to pick its first segment.
struct LivePlaylist {
    double targetDuration = 0;
    std::vector<LiveSegment> segments;
    bool master = false;
};

LivePlaylist ReadLivePlaylist(const std::string& text)
{
    LivePlaylist playlist;
    double duration = -1;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("#EXT-X-TARGETDURATION:", 0) == 0) {
            playlist.targetDuration = std::atof(line.c_str() + 22);
        } else if (line.rfind("#EXTINF:", 0) == 0) {
            duration = std::atof(line.c_str() + 8);
        } else if (line.rfind("#EXT-X-STREAM-INF:", 0) == 0) {
            playlist.master = true;
        } else if (!line.empty() && line[0] != '#' && duration >= 0) {
            playlist.segments.push_back({duration, line});
            duration = -1;
        }
    }
    return playlist;
}

// The segment a live player starts with: the last one that starts at least three target
// durations before the playlist's end (the first when the playlist is shorter than that).
size_t LiveStart(const LivePlaylist& playlist)
{
    double fromEnd = 0;
    for (size_t i = playlist.segments.size(); i-- > 0;) {
        fromEnd += playlist.segments[i].duration;
        if (fromEnd >= 3 * playlist.targetDuration) {
            return i;
        }
    }
    return 0;
}

// A segment's path on the playlist's own server: a relative URI is taken beside the playlist.
std::string SegmentPath(const std::string& playlistPath, const std::string& uri)
{
    if (uri.rfind("http://", 0) == 0) {
        size_t slash = uri.find('/', 7);
        return slash == std::string::npos ? "/" : uri.substr(slash);
    }
    if (!uri.empty() && uri[0] == '/') {
        return uri;
    }
    std::string base = playlistPath.substr(0, playlistPath.find('?'));
    return base.substr(0, base.rfind('/') + 1) + uri;
}

// A plain HLS client: the media playlist, then the segment a live player starts with, fetched
// whole as the module's receiver fetches a segment. Times from the playlist's connect to the
// playlist's last byte and to the segment's first and last bytes.
int FirstSegment(const std::string& host, int port, const std::string& path)
{
    auto origin = Clock::now();
    Reply playlist;
    int fd = Request(host, port, path, "");
    if (fd < 0 || !ReadReply(fd, origin, &playlist)) {
        std::fprintf(stderr, "host_bench: no playlist from %s:%d%s\n", host.c_str(), port, path.c_str());
        return 1;
    }
    LivePlaylist read = ReadLivePlaylist(playlist.body);
    if (read.master || read.segments.empty()) {
        std::fprintf(stderr, "host_bench: %s is no media playlist with segments\n", path.c_str());
        return 1;
    }
    size_t start = LiveStart(read);
    std::string segmentPath = SegmentPath(path, read.segments[start].uri);
    Reply segment;
    fd = Request(host, port, segmentPath, "");
    if (fd < 0 || !ReadReply(fd, origin, &segment) || segment.body.empty()) {
        std::fprintf(stderr, "host_bench: no segment from %s:%d%s\n", host.c_str(), port, segmentPath.c_str());
        return 1;
    }
    std::printf("playlist_ms=%.2f segment_first_ms=%.2f segment_ms=%.2f segment_bytes=%zu start=%zu segments=%zu\n",
                playlist.lastMs, segment.firstMs, segment.lastMs, segment.body.size(), start, read.segments.size());
    return 0;
}

// The medium's own silence before its first sound, from a decode by another program: the
// recording's first sound less this is when the medium's first sample was heard.
int LeadIn(const std::string& path, long offset)
{
    std::vector<uint8_t> bytes = media::ReadFile(path);
    for (size_t i = static_cast<size_t>(offset); i + 1 < bytes.size(); i += 2) {
        int sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (sample >= kSoundLevel || sample <= -kSoundLevel) {
            std::printf("lead_in_ms=%.2f\n", static_cast<double>((i - static_cast<size_t>(offset)) / 4) * 1000.0 / 44100);
            return 0;
        }
    }
    std::fprintf(stderr, "host_bench: no sound in %s\n", path.c_str());
    return 1;
}

int FreePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    ::close(fd);
    return 0;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: host_bench sound TARGET | exit [TARGET [MS]] | stop TARGET [MS] |\n"
                 "       play TARGET SECONDS | idle SECONDS [TARGET] |\n"
                 "       first-byte HOST PORT PATH [BYTES] | first-segment HOST PORT PATH |\n"
                 "       lead-in FILE OFFSET | free-port\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return Usage();
    }
    const std::string& mode = args[0];
    if (mode == "sound" && args.size() == 2) {
        return Sound(args[1]);
    }
    unsigned int waitMs = args.size() > 2 ? static_cast<unsigned int>(std::atoi(args[2].c_str())) : 1000;
    if (mode == "exit" && args.size() <= 3) {
        return Exit(args.size() > 1 ? args[1] : "", waitMs);
    }
    if (mode == "stop" && (args.size() == 2 || args.size() == 3)) {
        return Stop(args[1], waitMs);
    }
    if (mode == "play" && args.size() == 3) {
        return Play(args[1], std::atof(args[2].c_str()));
    }
    if (mode == "idle" && (args.size() == 2 || args.size() == 3)) {
        return Idle(std::atof(args[1].c_str()), args.size() == 3 ? args[2] : "");
    }
    if (mode == "first-byte" && (args.size() == 4 || args.size() == 5)) {
        return FirstByte(args[1], std::atoi(args[2].c_str()), args[3],
                         args.size() == 5 ? std::strtoull(args[4].c_str(), nullptr, 10) : 0);
    }
    if (mode == "first-segment" && args.size() == 4) {
        return FirstSegment(args[1], std::atoi(args[2].c_str()), args[3]);
    }
    if (mode == "lead-in" && args.size() == 3) {
        return LeadIn(args[1], std::atol(args[2].c_str()));
    }
    if (mode == "free-port" && args.size() == 1) {
        return FreePort();
    }
    return Usage();
}
