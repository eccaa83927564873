// Resolves what the host named to the stream URLs the receiver tries, in order: a .pls or .m3u
// playlist fetched from its server (or read from disk) and walked for its usable entries. A
// station's listen.pls that its server does not have (an Icecast mount answers 404), or answers
// with the stream itself, gives way to the station address. Receiver thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/UrlService.h"

namespace vexacast {

struct ReceiverParams;

class PlaylistResolver {
public:
    static constexpr uint32_t kPlaylistConnectMs = 2000;

    explicit PlaylistResolver(ReceiverParams& params) : params_(params) {}

    // The usable stream URLs of the playlist params.url names, in order; false after
    // MSG_BAD_URL (or a stop). A playlist named by a local path is read from disk.
    bool Resolve(std::vector<std::string>* streamUrls);
    // The one stream URL is the station address tried in place of its playlist: its failure is
    // the playlist's.
    bool StationFallback() const { return stationFallback_; }
    // The playlist is an HLS playlist (Resolve gave true and no stream URLs): its whole text and
    // the address it came from (after redirects; the path of one read from disk).
    bool IsHls() const { return hls_; }
    const std::string& HlsText() const { return hlsText_; }
    const std::string& HlsUrl() const { return hlsUrl_; }

private:
    bool TryStationAddress(const std::string& station, std::vector<std::string>* streamUrls);
    // The reply's body, at most the playlist room, and its status when it has a head (else 0).
    // Why the server could not be asked, when the URL service can tell, goes to *failure.
    bool FetchPlaylistText(const char* playlistUrl, char* text, uint32_t* got, int* status,
                           platform::UrlFailure* failure);
    // At most the playlist room of a regular file.
    static bool ReadLocalPlaylist(const char* path, char* text, uint32_t* got);

    // The rest of an HLS playlist whose start is in text, from the open handle or from disk.
    void TakeHls(const char* text, uint32_t got, platform::UrlHandle handle, const char* address);

    ReceiverParams& params_;
    bool stationFallback_ = false;
    bool hls_ = false;
    std::string hlsText_;
    std::string hlsUrl_;
};

}  // namespace vexacast
