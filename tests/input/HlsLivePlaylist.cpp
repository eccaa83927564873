#include "input/HlsLivePlaylist.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "support/Media.h"

namespace radiotest {

namespace {

// Written whole under another name and renamed: a reader never sees half a playlist.
bool WriteWhole(const std::string& path, const std::string& text)
{
    std::string part = path + ".part";
    return media::WriteFile(part, std::vector<uint8_t>(text.begin(), text.end())) &&
           std::rename(part.c_str(), path.c_str()) == 0;
}

}  // namespace

std::string MediaPlaylistText(const std::vector<SegmentFile>& segments, uint64_t first, bool endList)
{
    double longest = 1;
    for (const SegmentFile& segment : segments) {
        longest = segment.seconds > longest ? segment.seconds : longest;
    }
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                       std::to_string(std::lround(longest)) +
                       "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    for (const SegmentFile& segment : segments) {
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.6f", segment.seconds);
        text += std::string(segment.discontinuity ? "#EXT-X-DISCONTINUITY\n" : "") + "#EXTINF:" + duration + "," +
                segment.title + "\n" + segment.name + "\n";
    }
    return endList ? text + "#EXT-X-ENDLIST\n" : text;
}

bool WriteEndedPlaylist(const std::string& folder, const std::string& name, const std::vector<SegmentFile>& segments)
{
    for (const SegmentFile& segment : segments) {
        if (!media::WriteFile(folder + "/" + segment.name, segment.bytes)) {
            return false;
        }
    }
    return WriteWhole(folder + "/" + name, MediaPlaylistText(segments, 0, true));
}

HlsLivePlaylist::~HlsLivePlaylist()
{
    Stop();
}

bool HlsLivePlaylist::Start(const std::string& folder, const std::string& name, Make make, size_t window,
                            double maxSeconds)
{
    Stop();
    std::lock_guard<std::mutex> hold(lock_);
    folder_ = folder;
    name_ = name;
    make_ = std::move(make);
    window_ = window;
    segments_.clear();
    leaving_.clear();
    next_ = 0;
    stop_ = false;
    for (size_t i = 0; i < window; ++i) {
        if (!Publish()) {
            return false;
        }
    }
    thread_ = std::thread([this, maxSeconds] { Run(maxSeconds); });
    return true;
}

void HlsLivePlaylist::Stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool HlsLivePlaylist::Publish()
{
    SegmentFile segment = make_(next_);
    if (!media::WriteFile(folder_ + "/" + segment.name, segment.bytes)) {
        return false;
    }
    segment.bytes.clear();
    segments_.push_back(std::move(segment));
    if (segments_.size() > window_) {
        leaving_.push_back(segments_.front().name);
        segments_.erase(segments_.begin());
    }
    if (leaving_.size() > window_) {
        ::unlink((folder_ + "/" + leaving_.front()).c_str());
        leaving_.erase(leaving_.begin());
    }
    ++next_;
    return WriteWhole(folder_ + "/" + name_, MediaPlaylistText(segments_, next_ - segments_.size(), false));
}

void HlsLivePlaylist::Run(double maxSeconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(maxSeconds));
    Clock::time_point due = Clock::now();
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
        // Each segment is published once the one before it has had its time on the air.
        due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(segments_.back().seconds));
        if (due > end) {
            return;
        }
        if (wake_.wait_until(hold, due, [this] { return stop_; })) {
            return;
        }
        if (!Publish()) {
            return;
        }
    }
}

}  // namespace radiotest
