/*
 * Serves a folder over nginx and has ffmpeg fill it with HLS segments and playlists. Start comes
 * first: the URLs are built from the ports nginx was given, and Write puts its output in the "web"
 * folder that Start creates. Write turns an HlsWriter into one ffmpeg command line, run to its end
 * for a recording or left running as a child process for a live station. That child's pid in
 * writer_ links Write, WaitForSegments and KillWriter, with -1 meaning that none runs. Progress is
 * seen by reading the playlist back from disk, not over http.
 */
#include "input/HlsOrigin.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "input/ChildProcess.h"
#include "input/HttpsFront.h"

namespace radiotest {

namespace {

// A live writer ends on its own after this much sound: longer than any test listens.
constexpr int kLiveSeconds = 300;
// How long a playlist may take to list what a test waits for beyond the segments' own duration:
// the bound of a writer that never gets there.
constexpr auto kWriterPatience = std::chrono::seconds(30);

// Closed before the check, so that a failure to flush the last bytes counts too.
bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return out.good();
}

// Sixteen raw bytes, the length of an AES-128 key, not hex text; each draw of the device gives its
// low byte.
std::string RandomKey()
{
    std::random_device device;
    std::string key;
    for (int i = 0; i < 16; ++i) {
        key.push_back(static_cast<char>(device() & 0xFF));
    }
    return key;
}

}  // namespace

std::vector<PlaylistEntry> PlaylistEntries(const std::string& text)
{
    std::vector<PlaylistEntry> entries;
    // Negative while no EXTINF waits for its URI, so a URI line without a duration before it is
    // left out.
    double seconds = -1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("#EXTINF:", 0) == 0) {
            // Skips the 8 characters of the tag; atof stops at the comma, so "#EXTINF:2.005,Title"
            // gives 2.005.
            seconds = std::atof(line.c_str() + 8);
        } else if (!line.empty() && line[0] != '#' && seconds >= 0) {
            entries.push_back({seconds, line});
            seconds = -1;
        }
    }
    return entries;
}

uint64_t MediaSequence(const std::string& text)
{
    const std::string tag = "#EXT-X-MEDIA-SEQUENCE:";
    size_t at = text.find(tag);
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + tag.size(), nullptr, 10);
}

HlsOrigin::~HlsOrigin()
{
    KillWriter();
}

// The first port is the http one, the second the https one, in the order the config in Start uses
// them; 0 before nginx has ports.
uint16_t HlsOrigin::port() const
{
    return nginx_.ports().empty() ? 0 : nginx_.ports()[0];
}

uint16_t HlsOrigin::httpsPort() const
{
    return nginx_.ports().size() < 2 ? 0 : nginx_.ports()[1];
}

std::string HlsOrigin::Url(const std::string& name) const
{
    return "http://127.0.0.1:" + std::to_string(port()) + "/" + name;
}

std::string HlsOrigin::HttpsUrl(const std::string& name) const
{
    return "https://127.0.0.1:" + std::to_string(httpsPort()) + "/" + name;
}

std::string HlsOrigin::File(const std::string& name) const
{
    return dir_.File("web/" + name);
}

bool HlsOrigin::AddFile(const std::string& name, const std::string& content)
{
    return WriteText(File(name), content);
}

bool HlsOrigin::RemoveFile(const std::string& name)
{
    return ::unlink(File(name).c_str()) == 0;
}

std::string HlsOrigin::Text(const std::string& name) const
{
    std::ifstream in(File(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool HlsOrigin::Start(std::string* error)
{
    ::mkdir(dir_.File("web").c_str(), 0755);
    // The certificate is made in here because it names the revocation list's URL, which holds the
    // http port and so must wait until the ports are chosen.
    auto config = [&](const std::vector<uint16_t>& ports, std::string* http, std::string* failure) {
        if (!MakeServerCertificate(dir_, "server", "IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1",
                                   "http://127.0.0.1:" + std::to_string(ports[0]) + "/ca.crl")) {
            *failure = "openssl could not make the server certificate";
            return false;
        }
        const std::string web = dir_.File("web");
        *http = "  include /etc/nginx/mime.types;\n"
                "  types { video/iso.segment m4s; audio/aac aac; }\n"
                "  server {\n"
                "    listen 127.0.0.1:" + std::to_string(ports[0]) + ";\n"
                "    root " + web + ";\n"
                "    location = /ca.crl { alias " + TestCaRevocationList() + "; }\n"
                "  }\n"
                "  server {\n"
                "    listen 127.0.0.1:" + std::to_string(ports[1]) + " ssl;\n"
                "    ssl_certificate " + dir_.File("server.pem") + ";\n"
                "    ssl_certificate_key " + dir_.File("server.key") + ";\n"
                "    root " + web + ";\n"
                "  }\n";
        return true;
    };
    return nginx_.Start(2, config, error);
}

bool HlsOrigin::Write(const HlsWriter& writer)
{
    // The old writer goes first, even when the request is then refused, so two never write into
    // the web root at once.
    KillWriter();
    if (writer.sources.empty() || writer.sources.size() > 2) {
        return false;
    }
    const bool master = writer.sources.size() == 2;
    const bool fmp4 = writer.segments == HlsWriter::Segments::Fmp4;
    std::vector<std::string> sources = writer.sources;
    if (fmp4) {
        // MP4 holds AAC without its ADTS headers. They are taken off once here: ffmpeg's filter
        // that does it fails after the first round of a looped input.
        for (size_t i = 0; i < sources.size(); ++i) {
            std::vector<uint8_t> head = media::ReadFile(sources[i]);
            // An ADTS header: twelve sync bits, then layer bits of zero. 0xFF 0xF1 passes (0xF1 &
            // 0xF6 is 0xF0); an MP3 frame's 0xFF 0xFB gives 0xF2 and its file is used as it is.
            if (head.size() >= 2 && head[0] == 0xFF && (head[1] & 0xF6) == 0xF0) {
                std::string m4a = dir_.File("source" + std::to_string(i) + ".m4a");
                if (!media::Run("ffmpeg -nostdin -loglevel error -y -i '" + sources[i] +
                                "' -c copy -bsf:a aac_adtstoasc '" + m4a + "'")) {
                    return false;
                }
                sources[i] = m4a;
            }
        }
    }
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    for (const std::string& source : sources) {
        // Options of the input that follows, so they must stand before each -i.
        if (writer.live) {
            args.insert(args.end(), {"-re", "-stream_loop", "-1"});
        }
        args.insert(args.end(), {"-i", source});
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        args.insert(args.end(), {"-map", std::to_string(i) + ":a"});
    }
    args.insert(args.end(), {"-c", "copy"});
    if (writer.live) {
        args.insert(args.end(), {"-t", std::to_string(kLiveSeconds)});
    }
    args.insert(args.end(), {"-f", "hls", "-hls_time", std::to_string(writer.segmentSeconds)});
    if (writer.live) {
        // Without omit_endlist, reaching the -t bound would write an end into the playlist.
        args.insert(args.end(), {"-hls_list_size", "6", "-hls_flags", "delete_segments+omit_endlist"});
    } else {
        args.insert(args.end(), {"-hls_playlist_type", "vod"});
    }
    args.insert(args.end(), {"-hls_segment_type", fmp4 ? "fmp4" : "mpegts"});
    if (fmp4 && !master) {
        args.insert(args.end(), {"-hls_fmp4_init_filename", writer.name + "_init.mp4"});
    }
    if (writer.aes128) {
        const std::string info = dir_.File("key-info");
        // The first line is the key's URI as the playlist gives it, the second the path ffmpeg
        // reads it from. With no third line for an IV, ffmpeg uses the sequence number.
        if (!WriteText(File("key.bin"), RandomKey()) || !WriteText(info, "key.bin\n" + File("key.bin") + "\n")) {
            return false;
        }
        args.insert(args.end(), {"-hls_key_info_file", info});
    }
    if (master) {
        args.insert(args.end(), {"-master_pl_name", "master.m3u8", "-var_stream_map", "a:0 a:1"});
    }
    // ffmpeg replaces %v with the variant's index: "live%v.m3u8" becomes live0.m3u8 and
    // live1.m3u8.
    args.push_back(File(writer.name + (master ? "%v" : "") + ".m3u8"));
    // A recording leaves writer_ at -1, so a later WaitForSegments answers at once from what the
    // playlist lists.
    if (!writer.live) {
        std::string command;
        for (const std::string& arg : args) {
            command += "'" + arg + "' ";
        }
        return media::Run(command);
    }
    segmentSeconds_ = writer.segmentSeconds;
    writer_ = Spawn(args);
    return writer_ > 0;
}

bool HlsOrigin::WaitForSegments(const std::string& playlist, size_t count)
{
    // For three segments of 2 s this is 30 + 6 = 36 s.
    auto deadline = std::chrono::steady_clock::now() + kWriterPatience +
                    std::chrono::seconds(static_cast<long>(count) * segmentSeconds_);
    while (PlaylistEntries(Text(playlist)).size() < count) {
        // A writer that has ended is reaped by this waitpid, so its pid is forgotten: KillWriter
        // must not signal a number the system may reuse. Running out of time leaves the writer
        // running.
        if (writer_ <= 0 || ::waitpid(writer_, nullptr, WNOHANG) == writer_) {
            writer_ = -1;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Waits for the killed process, so nothing is written after this returns and no zombie stays.
// Calling it again does nothing.
void HlsOrigin::KillWriter()
{
    if (writer_ > 0) {
        ::kill(writer_, SIGKILL);
        ::waitpid(writer_, nullptr, 0);
        writer_ = -1;
    }
}

}  // namespace radiotest
