// An HLS origin for one test: a web root served by nginx on loopback, over http and over https
// with a certificate of the tests' CA, into which ffmpeg's HLS muxer writes a station as a live
// encoder does (in real time, a sliding window of six segments, the old ones deleted), or a whole
// recording at once (a playlist with an end). Playlists are served as
// application/vnd.apple.mpegurl and segments with their media types. The writer is bounded in
// time and killed on destruction.
//
//   http://127.0.0.1:port()/NAME        the file NAME of the web root
//   https://127.0.0.1:httpsPort()/NAME  the same
//   http://127.0.0.1:port()/ca.crl      the test CA's revocation list, which the certificate names
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/Nginx.h"
#include "support/Media.h"

namespace radiotest {

// What ffmpeg writes and how.
struct HlsWriter {
    enum class Segments { Ts, Fmp4 };
    // One source per variant, ADTS AAC or MP3, whose frames are copied as they are (looped while
    // live). With two, the master playlist "master.m3u8" names the variants' media playlists
    // NAME0.m3u8 and NAME1.m3u8 with the bandwidths ffmpeg measures; with one, the media playlist
    // is NAME.m3u8.
    std::vector<std::string> sources;
    std::string name = "live";
    Segments segments = Segments::Ts;
    // AES-128: every segment encrypted with the key "key.bin" of the web root, named by a
    // relative URI, its IV the segment's sequence number.
    bool aes128 = false;
    int segmentSeconds = 2;
    // false: the sources once, as fast as ffmpeg goes, into a playlist of every segment with an end.
    bool live = true;
};

class HlsOrigin {
public:
    HlsOrigin() = default;
    ~HlsOrigin();
    HlsOrigin(const HlsOrigin&) = delete;
    HlsOrigin& operator=(const HlsOrigin&) = delete;

    // Starts nginx; true once both ports accept connections. The error text says why not.
    bool Start(std::string* error = nullptr);
    uint16_t port() const;
    uint16_t httpsPort() const;
    std::string Url(const std::string& name) const;
    std::string HttpsUrl(const std::string& name) const;
    // The path of a file of the web root.
    std::string File(const std::string& name) const;
    bool AddFile(const std::string& name, const std::string& content);
    bool RemoveFile(const std::string& name);
    // A file of the web root as text; empty when it is not there.
    std::string Text(const std::string& name) const;

    // A live writer is started (in place of one that runs) and left running; a recording is
    // written whole before this returns. False when ffmpeg could not be started or failed.
    bool Write(const HlsWriter& writer);
    // Waits until the media playlist lists at least count segments; false when the writer ended
    // or a generous bound passed first.
    bool WaitForSegments(const std::string& playlist, size_t count);
    // Kills the live writer at once: its playlist stays as it was, without an end, and stops
    // updating.
    void KillWriter();

private:
    media::TempDir dir_;  // the server's certificate, the key info, and the web root "web"
    Nginx nginx_;
    pid_t writer_ = -1;
    int segmentSeconds_ = 0;
};

// The segments of a media playlist as written: each URI line with the EXTINF duration before it.
struct PlaylistEntry {
    double seconds = 0;
    std::string uri;
};
std::vector<PlaylistEntry> PlaylistEntries(const std::string& text);
// Its EXT-X-MEDIA-SEQUENCE, 0 when not given.
uint64_t MediaSequence(const std::string& text);

}  // namespace radiotest
