// A real Icecast server on a free loopback port for one test, fed in real time by ffmpeg from an
// MP3 on the mount "/stream", with a web root of the test's own that serves playlists naming it.
// Started as the icecast2 user when the test runs as root (Icecast refuses root). Credentials are
// made up per run. Both processes are killed on destruction.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "support/Media.h"

namespace radiotest {

// How ffmpeg sends the file: its muxer and the Content-Type it gives the mount.
// With a fallback file, a second source feeds it to "/fallback", where Icecast moves the
// listeners of "/stream" while its source is away, and from where it moves them back once the
// source is there again.
struct IcecastFeed {
    std::string muxer = "mp3";
    std::string contentType = "audio/mpeg";
    std::string fallback;
};

class Icecast {
public:
    Icecast() = default;
    ~Icecast();
    Icecast(const Icecast&) = delete;
    Icecast& operator=(const Icecast&) = delete;

    // What a new listener gets at once: Icecast's burst of 64 KB from its queue, or none
    // (burst-on-connect off, burst-size 0: the stream from the newest data on, at the pace of
    // the source).
    enum class Burst { Default, Off };

    using Feed = IcecastFeed;

    // True once the mount is live. Any MP3 works (any file of the feed's kind): ffmpeg copies its
    // frames as they are, at the file's own bit rate, and loops it.
    bool Start(const std::string& mp3, const std::string& stationName, Burst burst = Burst::Default,
               const Feed& feed = Feed{});
    uint16_t port() const { return port_; }
    std::string Url(const std::string& path) const;
    // Sets the stream title through the admin interface.
    bool SetTitle(const std::string& title);
    // Ends the source of "/stream" and waits until the mount is gone; starts it again and waits
    // until it is back. A source reconnecting.
    bool DropSource();
    bool RestartSource();

private:
    bool Admin(const std::string& query, std::string* reply);
    bool Mounted(const std::string& mount, bool wanted);
    pid_t StartSource(const std::string& file, const std::string& mount);

    media::TempDir dir_;
    pid_t server_ = -1;
    pid_t source_ = -1;
    pid_t fallbackSource_ = -1;
    std::string file_;
    std::string stationName_;
    Feed feed_;
    uint16_t port_ = 0;
    std::string sourcePassword_;
    std::string adminPassword_;
};

}  // namespace radiotest
