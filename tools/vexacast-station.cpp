// vexacast-station: a small internet-radio station on the loopback address. It serves an MP3 file
// in a loop as an ICY stream with in-stream titles, paced in real time after a start burst, plus
// a playlist naming the stream. Options make it misbehave in the ways real servers do, so tests
// can use it for the faults a well-behaved server never shows.
#include <mad.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Lock.h"
#include "platform/Socket.h"
#include "platform/SocketListener.h"
#include "platform/Thread.h"

namespace {

constexpr char kUsage[] =
    "usage: vexacast-station FILE.mp3 [options]\n"
    "Serves FILE.mp3 on 127.0.0.1 as an ICY stream (any path), /listen.pls naming it (and any\n"
    "path ending in .pls, .m3u or .m3u8, as that kind of playlist), and any path ending in .mp3\n"
    "as the plain file. /moved/PATH redirects to PATH here (to PATH itself when it is a URL\n"
    "with a scheme), /to/PORT/PATH to PATH on 127.0.0.1:PORT. Prints \"port N\" once it listens.\n"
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
    "  --hls               M3U playlists are HLS media playlists naming pieces of the stream\n"
    "  --no-playlist       no playlists: their paths get the stream like any other\n"
    "Faults:\n"
    "  --status-line TEXT  first line of the stream reply (default \"HTTP/1.0 200 OK\");\n"
    "                      a code other than 200 sends a short error page and closes, for\n"
    "                      the stream and for the .mp3 file alike\n"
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

struct Options {
    std::string file;
    uint16_t port = 0;
    std::string name = "VexaCast Demo Station";
    std::vector<std::string> titles;
    double titleEvery = 5;
    std::string metaintText = "16000";
    uint32_t burst = 65536;
    double speed = 1;
    double maxSeconds = 0;
    std::string log;
    std::vector<std::string> plsEntries;
    bool playlistCrlf = false;
    bool extendedM3u = false;
    bool hls = false;
    bool noPlaylist = false;
    bool quiet = false;
    std::string statusLine = "HTTP/1.0 200 OK";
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

struct Audio {
    std::vector<uint8_t> bytes;
    size_t begin = 0;  // first frame
    size_t end = 0;    // end of the last whole frame
    double bytesPerSecond = 16000;
};

Options options;
Audio audio;
uint16_t listenPort = 0;
platform::Lock* logLock = nullptr;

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

bool ParseOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char** out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vexacast-station: %s needs a value\n", arg.c_str());
                return false;
            }
            *out = argv[++i];
            return true;
        };
        auto number = [&](double* out, double max) {
            const char* text = nullptr;
            if (!value(&text) || !ParseNumber(text, out) || *out > max) {
                std::fprintf(stderr, "vexacast-station: bad value for %s\n", arg.c_str());
                return false;
            }
            return true;
        };
        const char* text = nullptr;
        double n = 0;
        bool ok = true;
        if (arg == "--port") {
            ok = number(&n, 65535);
            options.port = static_cast<uint16_t>(n);
        } else if (arg == "--name") {
            ok = value(&text) && (options.name = text, true);
        } else if (arg == "--title") {
            ok = value(&text) && (options.titles.emplace_back(text), true);
        } else if (arg == "--title-every") {
            ok = number(&options.titleEvery, 1e6) && options.titleEvery > 0;
        } else if (arg == "--metaint") {
            ok = value(&text) && (options.metaintText = text, true);
        } else if (arg == "--burst") {
            ok = number(&n, 1e9);
            options.burst = static_cast<uint32_t>(n);
        } else if (arg == "--speed") {
            ok = number(&options.speed, 1000) && options.speed > 0;
        } else if (arg == "--max-seconds") {
            ok = number(&options.maxSeconds, 1e7);
        } else if (arg == "--log") {
            ok = value(&text) && (options.log = text, true);
        } else if (arg == "--pls-entry") {
            ok = value(&text) && (options.plsEntries.push_back(text), true);
        } else if (arg == "--playlist-crlf") {
            options.playlistCrlf = true;
        } else if (arg == "--extended-m3u") {
            options.extendedM3u = true;
        } else if (arg == "--hls") {
            options.hls = true;
        } else if (arg == "--no-playlist") {
            options.noPlaylist = true;
        } else if (arg == "--status-line") {
            ok = value(&text) && (options.statusLine = text, true);
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--no-metaint") {
            options.noMetaint = true;
        } else if (arg == "--meta-length") {
            ok = number(&n, 255);
            options.metaLength = static_cast<int>(n);
        } else if (arg == "--stall-after") {
            ok = number(&n, 1e15);
            options.stallAfter = static_cast<long long>(n);
        } else if (arg == "--close-after") {
            ok = number(&n, 1e15);
            options.closeAfter = static_cast<long long>(n);
        } else if (arg == "--pause-after") {
            ok = number(&n, 1e15);
            options.pauseAfter = static_cast<long long>(n);
        } else if (arg == "--pause-ms") {
            ok = number(&n, 1e7);
            options.pauseMs = static_cast<uint32_t>(n);
        } else if (arg == "--split-header") {
            ok = number(&n, 1e6);
            options.splitHeader = static_cast<long>(n);
        } else if (arg == "--split-pause") {
            ok = number(&n, 1e7);
            options.splitPauseMs = static_cast<uint32_t>(n);
        } else if (arg == "--stall-playlist") {
            options.stallPlaylist = true;
        } else if (arg == "--stall-open") {
            options.stallOpen = true;
        } else if (arg == "--endless-header") {
            options.endlessHeader = true;
        } else if (arg == "--garbage-after-header") {
            options.garbageAfterHeader = true;
        } else if (arg == "--drip") {
            ok = number(&options.drip, 1e6) && options.drip > 0;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "vexacast-station: unknown option %s\n", arg.c_str());
            ok = false;
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            ok = false;
        }
        if (!ok) {
            return false;
        }
    }
    if (options.titles.empty()) {
        options.titles = {"VexaCast Demo - First Song", "VexaCast Demo - Second Song",
                          "VexaCast Demo - Third Song"};
    }
    return !options.file.empty();
}

// Loads the file and finds its frames with libmad, for the loop range and the real-time pace.
bool LoadAudio(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        audio.bytes.insert(audio.bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);

    std::vector<uint8_t> padded(audio.bytes);
    padded.resize(padded.size() + MAD_BUFFER_GUARD, 0);
    mad_stream stream;
    mad_header header;
    mad_stream_init(&stream);
    mad_header_init(&header);
    mad_stream_buffer(&stream, padded.data(), padded.size());
    mad_timer_t total = mad_timer_zero;
    bool first = true;
    for (;;) {
        if (mad_header_decode(&header, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error)) {
                continue;
            }
            break;
        }
        size_t start = static_cast<size_t>(stream.this_frame - padded.data());
        size_t next = static_cast<size_t>(stream.next_frame - padded.data());
        if (next > audio.bytes.size()) {
            break;
        }
        if (first) {
            audio.begin = start;
            first = false;
        }
        audio.end = next;
        mad_timer_add(&total, header.duration);
    }
    mad_header_finish(&header);
    mad_stream_finish(&stream);
    double seconds = mad_timer_count(total, MAD_UNITS_MILLISECONDS) / 1000.0;
    if (first || seconds <= 0) {
        return false;
    }
    audio.bytesPerSecond = static_cast<double>(audio.end - audio.begin) / seconds;
    return true;
}

bool SendAll(platform::SocketHandle socket, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        int error = 0;
        uint32_t piece = size > 65536 ? 65536 : static_cast<uint32_t>(size);
        int32_t sent = platform::SendOnSocket(socket, bytes, piece, &error);
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool SendText(platform::SocketHandle socket, const std::string& text)
{
    return SendAll(socket, text.data(), text.size());
}

// Waits until the client closes (or the connection fails).
void HoldUntilClientGone(platform::SocketHandle socket)
{
    char sink[512];
    int error = 0;
    while (platform::ReceiveFromSocket(socket, sink, sizeof(sink), &error) > 0) {
    }
}

bool ReadRequest(platform::SocketHandle socket, std::string* request)
{
    char c;
    while (request->size() < 16384) {
        int error = 0;
        if (platform::ReceiveFromSocket(socket, &c, 1, &error) != 1) {
            return false;
        }
        request->push_back(c);
        size_t n = request->size();
        if (n >= 4 && request->compare(n - 4, 4, "\r\n\r\n") == 0) {
            return true;
        }
        if (n >= 2 && request->compare(n - 2, 2, "\n\n") == 0) {
            return true;
        }
    }
    return false;
}

void Log(const std::string& request)
{
    if (options.log.empty()) {
        return;
    }
    platform::LockGuard guard(*logLock);
    if (std::FILE* file = std::fopen(options.log.c_str(), "ab")) {
        std::fwrite(request.data(), 1, request.size(), file);
        std::fclose(file);
    }
}

// The path of the request line, without a scheme and host if the client sent them.
std::string RequestPath(const std::string& request)
{
    size_t space = request.find(' ');
    if (space == std::string::npos) {
        return "/";
    }
    size_t end = request.find_first_of(" \r\n", space + 1);
    std::string target = request.substr(space + 1, end == std::string::npos ? end : end - space - 1);
    // A proxy's absolute form ("http://host/path"); a path may hold a URL of its own (/moved/).
    size_t scheme = target.find("://");
    if (scheme != std::string::npos && target[0] != '/') {
        size_t slash = target.find('/', scheme + 3);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    return target;
}

bool AsksForMetadata(const std::string& request)
{
    std::string lower;
    for (char c : request) {
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    size_t at = lower.find("\nicy-metadata:");
    if (at == std::string::npos) {
        return false;
    }
    size_t value = lower.find_first_not_of(" \t", at + 14);
    return value != std::string::npos && lower[value] == '1';
}

bool EndsWith(const std::string& text, const char* tail)
{
    size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The title of a listener's stream at this many seconds into it: every listener hears the same
// sequence from its own start, however late it connects.
const std::string& TitleAt(double streamSeconds)
{
    auto index = static_cast<size_t>(streamSeconds / options.titleEvery);
    return options.titles[index % options.titles.size()];
}

// One metadata block with its length byte; an unchanged title gives the single zero byte.
std::string MetadataBlock(double streamSeconds, std::string* lastTitle)
{
    const std::string& title = TitleAt(streamSeconds);
    std::string text = "StreamTitle='" + title + "';";
    if (options.metaLength >= 0) {
        size_t size = static_cast<size_t>(options.metaLength) * 16;
        text.resize(std::min(text.size(), size));
        text.resize(size, '-');
        return std::string(1, static_cast<char>(options.metaLength)) + text;
    }
    if (title == *lastTitle) {
        return std::string(1, '\0');
    }
    *lastTitle = title;
    size_t blocks = std::min<size_t>((text.size() + 15) / 16, 255);
    text.resize(blocks * 16, '\0');
    return std::string(1, static_cast<char>(blocks)) + text;
}

void ServePlaylist(platform::SocketHandle socket, bool m3u)
{
    const std::string self = "http://127.0.0.1:" + std::to_string(listenPort) + "/stream";
    std::vector<std::string> entries = options.plsEntries;
    if (entries.empty()) {
        entries.push_back(self);
    }
    for (auto& entry : entries) {
        entry = entry == "self" ? self : entry;
    }
    const std::string end = options.playlistCrlf ? "\r\n" : "\n";
    std::string body;
    if (m3u && options.hls) {
        body = "#EXTM3U" + end + "#EXT-X-VERSION:3" + end + "#EXT-X-TARGETDURATION:10" + end +
               "#EXT-X-MEDIA-SEQUENCE:1" + end;
        for (int piece = 1; piece <= 3; ++piece) {
            body += "#EXTINF:10.0," + end + self + "/piece" + std::to_string(piece) + ".ts" + end;
        }
    } else if (m3u) {
        body = options.extendedM3u ? "#EXTM3U" + end : "";
        for (const auto& entry : entries) {
            body += (options.extendedM3u ? "#EXTINF:-1," + options.name + end : "") + entry + end;
        }
    } else {
        body = "[playlist]" + end + "NumberOfEntries=" + std::to_string(entries.size()) + end;
        for (size_t i = 0; i < entries.size(); ++i) {
            std::string n = std::to_string(i + 1);
            body += "File" + n + "=" + entries[i] + end + "Title" + n + "=" + options.name + end + "Length" + n +
                    "=-1" + end;
        }
        body += "Version=2" + end;
    }
    const char* type = !m3u ? "audio/x-scpls" : (options.hls ? "application/vnd.apple.mpegurl" : "audio/x-mpegurl");
    SendText(socket, std::string("HTTP/1.0 200 OK\r\nContent-Type: ") + type + "\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body);
}

// The split point of the reply's head: the request's query, else the option.
long SplitPoint(const std::string& path)
{
    size_t query = path.find("split-header=");
    return query != std::string::npos ? std::strtol(path.c_str() + query + 13, nullptr, 10)
                                      : options.splitHeader;
}

bool SendHead(platform::SocketHandle socket, const std::string& head, long splitPoint)
{
    if (splitPoint <= 0 || static_cast<size_t>(splitPoint) >= head.size()) {
        return SendText(socket, head);
    }
    auto split = static_cast<size_t>(splitPoint);
    if (!SendAll(socket, head.data(), split)) {
        return false;
    }
    platform::SleepMs(options.splitPauseMs);
    return SendAll(socket, head.data() + split, head.size() - split);
}

// Sends a piece of the stream body; with --drip, what lies beyond the first --burst bytes of the
// body goes out a byte at a time at the drip rate.
bool SendBody(platform::SocketHandle socket, const std::string& piece, long long bodySent)
{
    size_t atOnce = piece.size();
    if (options.drip > 0) {
        long long left = static_cast<long long>(options.burst) - bodySent;
        atOnce = left <= 0 ? 0 : std::min<size_t>(piece.size(), static_cast<size_t>(left));
    }
    if (!SendAll(socket, piece.data(), atOnce)) {
        return false;
    }
    auto gapMs = static_cast<uint32_t>(1000.0 / std::max(options.drip, 1e-3));
    for (size_t i = atOnce; i < piece.size(); ++i) {
        platform::SleepMs(gapMs);
        if (!SendAll(socket, piece.data() + i, 1)) {
            return false;
        }
    }
    return true;
}

// The status code of --status-line (0 when it has none).
int StatusCode()
{
    int code = 0;
    std::sscanf(options.statusLine.c_str(), "%*s %d", &code);
    return code;
}

// A reply with a status other than 200: the status line, a short page, then the close.
void ServeErrorPage(platform::SocketHandle socket, long splitPoint)
{
    SendHead(socket, options.statusLine + "\r\nContent-Type: text/html\r\n\r\n", splitPoint);
    SendText(socket, "<html><body>" + options.statusLine + "</body></html>\n");
}

void ServeFile(platform::SocketHandle socket)
{
    if (StatusCode() != 200) {
        ServeErrorPage(socket, 0);
        return;
    }
    SendText(socket, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                         std::to_string(audio.bytes.size()) + "\r\n\r\n");
    SendAll(socket, audio.bytes.data(), audio.bytes.size());
}

// What the body carries in place of audio under --garbage-after-header and --endless-header:
// bytes in no format the client knows, or header lines without the blank line that ends them.
class FaultContent {
public:
    void Append(std::string* chunk, size_t count)
    {
        static constexpr char kLine[] = "x-filler: 0123456789abcdefghijklmnopqrstuvwxyz\r\n";
        for (size_t i = 0; i < count; ++i) {
            if (options.endlessHeader) {
                chunk->push_back(kLine[produced_++ % (sizeof(kLine) - 1)]);
            } else {
                random_ = random_ * 1664525u + 1013904223u;
                chunk->push_back(static_cast<char>(random_ >> 24));
            }
        }
    }

private:
    uint64_t produced_ = 0;
    uint32_t random_ = 12345;
};

void ServeStream(platform::SocketHandle socket, const std::string& request, const std::string& path)
{
    if (options.stallOpen) {
        HoldUntilClientGone(socket);
        return;
    }
    long splitPoint = SplitPoint(path);
    if (StatusCode() != 200) {
        ServeErrorPage(socket, splitPoint);
        return;
    }
    bool metadata = !options.noMetaint && AsksForMetadata(request);
    long interval = metadata ? std::strtol(options.metaintText.c_str(), nullptr, 0) : 0;
    std::string head = options.statusLine + "\r\nicy-name:" + options.name +
                       "\r\nicy-genre:Demo\r\nContent-Type: audio/mpeg\r\nicy-br:" +
                       std::to_string(static_cast<int>(audio.bytesPerSecond * 8 / 1000 + 0.5)) +
                       "\r\nicy-pub:0\r\n";
    if (metadata) {
        head += "icy-metaint:" + options.metaintText + "\r\n";
    }
    if (!options.endlessHeader) {
        head += "\r\n";
    }
    if (!SendHead(socket, head, splitPoint)) {
        return;
    }

    uint64_t start = platform::NowMs();
    uint64_t audioSent = 0;
    long long bodySent = 0;
    long long limit = options.stallAfter >= 0 ? options.stallAfter : options.closeAfter;
    bool paused = false;
    size_t position = audio.begin;
    long untilMetadata = interval;
    std::string lastTitle;
    std::string chunk;
    // Fault content has no metadata blocks in it, whatever the head announced.
    bool fault = options.endlessHeader || options.garbageAfterHeader;
    FaultContent faultContent;
    if (fault) {
        interval = 0;
    }
    for (;;) {
        double elapsed = static_cast<double>(platform::NowMs() - start) / 1000.0;
        auto due = static_cast<uint64_t>(options.burst + elapsed * audio.bytesPerSecond * options.speed);
        if (audioSent >= due) {
            platform::SleepMs(10);
            continue;
        }
        uint64_t budget = std::min<uint64_t>(due - audioSent, 16384);
        chunk.clear();
        while (budget > 0) {
            if (interval > 0 && untilMetadata == 0) {
                chunk += MetadataBlock(static_cast<double>(audioSent) / audio.bytesPerSecond, &lastTitle);
                untilMetadata = interval;
            }
            size_t take = std::min<size_t>(budget, audio.end - position);
            if (interval > 0) {
                take = std::min<size_t>(take, static_cast<size_t>(untilMetadata));
                untilMetadata -= static_cast<long>(take);
            }
            if (fault) {
                faultContent.Append(&chunk, take);
            } else {
                chunk.append(reinterpret_cast<const char*>(audio.bytes.data() + position), take);
            }
            position += take;
            if (position == audio.end) {
                position = audio.begin;
            }
            budget -= take;
            audioSent += take;
        }
        bool last = limit >= 0 && bodySent + static_cast<long long>(chunk.size()) >= limit;
        if (last) {
            chunk.resize(static_cast<size_t>(limit - bodySent));
        }
        // The pause falls inside this chunk: its head goes now, the rest after the pause, and the
        // pace starts again from there, as if the pause had not been.
        if (!paused && options.pauseAfter >= 0 &&
            bodySent + static_cast<long long>(chunk.size()) >= options.pauseAfter) {
            auto head = static_cast<size_t>(options.pauseAfter - bodySent);
            if (!SendBody(socket, chunk.substr(0, head), bodySent)) {
                return;
            }
            bodySent += static_cast<long long>(head);
            chunk.erase(0, head);
            uint64_t pauseStart = platform::NowMs();
            platform::SleepMs(options.pauseMs);
            start += platform::NowMs() - pauseStart;
            paused = true;
        }
        if (!SendBody(socket, chunk, bodySent)) {
            return;
        }
        bodySent += static_cast<long long>(chunk.size());
        if (last) {
            if (options.stallAfter >= 0) {
                HoldUntilClientGone(socket);
            }
            return;
        }
    }
}

uint32_t ServeConnection(void* argument)
{
    auto socket = static_cast<platform::SocketHandle>(reinterpret_cast<intptr_t>(argument));
    platform::SetSocketNoDelay(socket, true);
    std::string request;
    if (ReadRequest(socket, &request)) {
        Log(request);
        std::string path = RequestPath(request);
        std::string bare = path.substr(0, path.find('?'));
        if (bare.compare(0, 7, "/moved/") == 0) {
            std::string target = path.substr(7);
            SendText(socket, "HTTP/1.0 302 Found\r\nLocation: " +
                                 (target.find("://") != std::string::npos ? target : "/" + target) + "\r\n\r\n");
        } else if (bare.compare(0, 4, "/to/") == 0 && path.find('/', 4) != std::string::npos) {
            size_t slash = path.find('/', 4);
            SendText(socket, "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" + path.substr(4, slash - 4) +
                                 path.substr(slash) + "\r\n\r\n");
        } else if (!options.noPlaylist &&
                   (EndsWith(bare, ".pls") || EndsWith(bare, ".m3u") || EndsWith(bare, ".m3u8"))) {
            if (options.stallPlaylist) {
                HoldUntilClientGone(socket);
            } else {
                ServePlaylist(socket, !EndsWith(bare, ".pls"));
            }
        } else if (EndsWith(bare, ".mp3")) {
            ServeFile(socket);
        } else {
            ServeStream(socket, request, path);
        }
    }
    platform::ShutdownSocket(socket);
    platform::CloseSocket(socket);
    return 0;
}

uint32_t EndAfterMaxSeconds(void*)
{
    platform::SleepMs(static_cast<uint32_t>(options.maxSeconds * 1000));
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!ParseOptions(argc, argv)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!LoadAudio(options.file)) {
        std::fprintf(stderr, "vexacast-station: %s holds no MPEG audio frames\n", options.file.c_str());
        return 1;
    }
    int error = 0;
    platform::SocketHandle listener = platform::ListenOnLoopback(options.port, &error);
    if (listener == platform::kInvalidSocket) {
        std::fprintf(stderr, "vexacast-station: cannot listen on port %u: %s\n",
                     static_cast<unsigned>(options.port), std::strerror(error));
        return 1;
    }
    listenPort = platform::LocalPort(listener);
    logLock = new platform::Lock;
    if (options.maxSeconds > 0) {
        delete platform::Thread::Start(EndAfterMaxSeconds, nullptr);
    }
    std::printf("port %u\n", static_cast<unsigned>(listenPort));
    std::fflush(stdout);
    if (!options.quiet) {
        std::fprintf(stderr, "vexacast-station: http://127.0.0.1:%u/listen.pls names the stream "
                     "http://127.0.0.1:%u/stream (%.0f bytes/s)\n",
                     static_cast<unsigned>(listenPort), static_cast<unsigned>(listenPort),
                     audio.bytesPerSecond);
    }
    for (;;) {
        platform::SocketHandle client = platform::AcceptOnSocket(listener, &error);
        if (client == platform::kInvalidSocket) {
            platform::SleepMs(10);
            continue;
        }
        platform::Thread* thread =
            platform::Thread::Start(ServeConnection, reinterpret_cast<void*>(static_cast<intptr_t>(client)));
        if (thread == nullptr) {
            platform::CloseSocket(client);
        }
        delete thread;  // runs on by itself
    }
}
