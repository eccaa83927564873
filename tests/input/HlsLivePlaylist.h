// Media playlists of segments that the tests make themselves (packed audio, our own transport
// streams, titles in EXTINF), written into a folder that an HlsOrigin serves: all at once with an
// end, or live, a sliding window published over time by a thread of the test.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace radiotest {

struct SegmentFile {
    std::string name;  // its file in the folder and its URI in the playlist
    std::vector<uint8_t> bytes;
    double seconds = 0;
    std::string title;           // the EXTINF text after the comma
    bool discontinuity = false;  // an EXT-X-DISCONTINUITY before it
};

// The text of a media playlist of the segments, the first of media sequence number first.
std::string MediaPlaylistText(const std::vector<SegmentFile>& segments, uint64_t first, bool endList);

// Writes every segment and the playlist NAME, with an end, into folder.
bool WriteEndedPlaylist(const std::string& folder, const std::string& name, const std::vector<SegmentFile>& segments);

class HlsLivePlaylist {
public:
    // Segment number k of the station, asked for in order: in Start, then on the thread.
    using Make = std::function<SegmentFile(uint64_t k)>;

    HlsLivePlaylist() = default;
    ~HlsLivePlaylist();
    HlsLivePlaylist(const HlsLivePlaylist&) = delete;
    HlsLivePlaylist& operator=(const HlsLivePlaylist&) = delete;

    // Writes the first `window` segments and the playlist NAME at once, as a station on the air
    // for a while shows them; then, from a thread of its own, one more every time the newest
    // segment's duration has passed, the oldest leaving the playlist (and its file removed once it
    // has been out of it for a window's time). Ends by itself after maxSeconds.
    bool Start(const std::string& folder, const std::string& name, Make make, size_t window = 6,
               double maxSeconds = 300);
    // Publishes nothing more: the playlist stays as it is, without an end, and stops updating.
    void Stop();

private:
    bool Publish();  // the next segment, with the playlist; called with lock_ held
    void Run(double maxSeconds);

    std::string folder_;
    std::string name_;
    Make make_;
    size_t window_ = 0;
    std::vector<SegmentFile> segments_;  // in the playlist, without their bytes
    std::vector<std::string> leaving_;   // files of segments that have left it, oldest first
    uint64_t next_ = 0;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace radiotest
