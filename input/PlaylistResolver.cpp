#include "input/PlaylistResolver.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "VexaCast.h"
#include "common/MediaName.h"
#include "common/StatusLine.h"
#include "input/HlsPlaylist.h"
#include "input/M3uPlaylist.h"
#include "input/ReadWhole.h"
#include "input/StreamParsers.h"
#include "input/StreamReceiver.h"
#include "platform/File.h"

namespace vexacast {

namespace {

constexpr size_t kUrlSize = 256;
constexpr uint32_t kPlaylistSize = 4096;
constexpr int16_t kMaxEntries = 40;
// Enough of a playlist reply to tell a status line ("HTTP/", "ICY ") from a body.
constexpr uint32_t kHeadStart = 5;
constexpr char kStationPlaylist[] = "/listen.pls";

// The address of a station whose playlist the classification completed ("http://host:8000/live"
// of "http://host:8000/live/listen.pls").
bool StationAddressOf(const char* playlistUrl, std::string* station)
{
    size_t length = std::strlen(playlistUrl);
    size_t suffix = sizeof(kStationPlaylist) - 1;
    if (length <= suffix || std::strcmp(playlistUrl + length - suffix, kStationPlaylist) != 0) {
        return false;
    }
    station->assign(playlistUrl, length - suffix);
    return IsNetworkAddress(station->c_str());
}

}  // namespace

bool PlaylistResolver::Resolve(std::vector<std::string>* streamUrls)
{
    const char* url = params_.url.c_str();
    platform::UrlFailure failure = platform::UrlFailure::None;
    auto badUrl = [this, &failure](platform::WParam why = 0) {
        params_.CloseHandles();
        if (why != 0) {
            params_.Post(MSG_BAD_URL, why, 0);
        } else {
            params_.PostBadUrl(failure);
        }
        return false;
    };
    char text[kPlaylistSize + 1];
    uint32_t got = 0;
    int status = 0;
    bool local = IsLocalPlaylist(url);
    if (local) {
        if (!ReadLocalPlaylist(url, text, &got)) {
            return badUrl();
        }
    } else {
        char playlistUrl[kUrlSize];
        int written = IsNetworkAddress(url) ? std::snprintf(playlistUrl, sizeof(playlistUrl), "%s", url)
                                            : std::snprintf(playlistUrl, sizeof(playlistUrl), "http://%s", url);
        if (written < 0 || static_cast<size_t>(written) >= sizeof(playlistUrl) ||
            !FetchPlaylistText(playlistUrl, text, &got, &status, &failure)) {
            return badUrl();
        }
    }
    text[got] = '\0';
    // A station address whose server has no listen.pls (an Icecast mount) or answers it with the
    // stream itself: the address is the stream.
    std::string station;
    bool stationAddress = !local && StationAddressOf(url, &station);
    bool audio = stationAddress && MpegBytesPerSecond(reinterpret_cast<const uint8_t*>(text), got) != 0;
    if (stationAddress && status == 404) {
        return TryStationAddress(station, streamUrls);
    }
    if (text[0] == '\0') {
        return badUrl();
    }
    if (local && IsHlsText(std::string_view(text, got))) {
        TakeHls(text, got, 0, url);
    }
    if (hls_) {
        return true;
    }
    char* values[kMaxEntries] = {};
    int16_t count = 0;
    if (PlaylistFormatOf(url) == PlaylistFormat::M3u) {
        // A playlist longer than the room read loses its last line, which may be cut.
        if (got == kPlaylistSize) {
            if (char* lastEnd = std::strrchr(text, '\n')) {
                lastEnd[1] = '\0';
            }
        }
        M3uReading reading = ReadM3uPlaylist(text, values, kMaxEntries);
        count = reading.count;
    } else {
        count = PlaylistEntries(text, values, kMaxEntries);
    }
    for (int16_t i = 0; i < count; ++i) {
        // A stream URL that does not fit is passed over rather than cut. A playlist on disk never
        // makes the module open another local file: its entries must be network addresses.
        if (std::strlen(values[i]) < kUrlSize && (!local || IsNetworkAddress(values[i]))) {
            streamUrls->emplace_back(values[i]);
        }
    }
    if (streamUrls->empty() && audio) {
        return TryStationAddress(station, streamUrls);
    }
    return streamUrls->empty() ? badUrl() : true;
}

bool PlaylistResolver::TryStationAddress(const std::string& station, std::vector<std::string>* streamUrls)
{
    params_.CloseHandles();
    stationFallback_ = true;
    streamUrls->assign(1, station);
    return true;
}

bool PlaylistResolver::FetchPlaylistText(const char* playlistUrl, char* text, uint32_t* got, int* status,
                                         platform::UrlFailure* failure)
{
    // Kept where the source can close them: a playlist server that stalls must not hold a
    // close for longer than its wait.
    platform::UrlHandle internet = platform::OpenUrlSession(StreamReceiver::kAgent);
    if (internet == 0 || !params_.Keep(params_.internetHandle, internet)) {
        return false;
    }
    platform::SetUrlConnectTimeout(internet, kPlaylistConnectMs);
    // With the reply's head, for its status: a station's missing listen.pls is told by it.
    platform::UrlHandle handle = platform::OpenUrl(
        internet, playlistUrl, nullptr,
        platform::kUrlReload | platform::kUrlNoCacheWrite | platform::kUrlPragmaNoCache | platform::kUrlRawResponse,
        failure);
    if (handle == 0 || !params_.Keep(params_.urlHandle, handle)) {
        return false;
    }
    char header[StreamReceiver::kHeaderSize + 1];
    uint32_t start = 0;
    platform::ReadUrl(handle, header, kHeadStart, &start);
    size_t length = start;
    // A reply without a head (HTTP/0.9) is body from its first byte.
    bool head = start == kHeadStart && (std::strncmp(header, "HTTP/", 5) == 0 || std::strncmp(header, "ICY ", 4) == 0);
    if (head) {
        if (!StreamReceiver::ReadHeader(params_, handle, header, &length)) {
            return false;
        }
        ParseStatusLine(header, status);
        start = 0;
    } else {
        std::memcpy(text, header, start);
    }
    uint32_t more = 0;
    bool read = platform::ReadUrl(handle, text + start, kPlaylistSize - start, &more);
    *got = start + more;
    if (read && (*status == 0 || (*status >= 200 && *status <= 299)) && IsHlsText(std::string_view(text, *got))) {
        char address[8192];
        TakeHls(text, *got, handle, platform::UrlFinalAddress(handle, address, sizeof(address)) ? address : playlistUrl);
        read = hls_;
    }
    params_.CloseHandles();
    return read;
}

void PlaylistResolver::TakeHls(const char* text, uint32_t got, platform::UrlHandle handle, const char* address)
{
    hlsText_.assign(text, got);
    hlsUrl_ = address;
    platform::FileHandle file = handle == 0 ? platform::OpenFileForReading(address) : platform::kInvalidFile;
    if (handle == 0 && file == platform::kInvalidFile) {
        return;
    }
    // From disk the whole file is read again; the reply goes on after the room already read.
    if (handle == 0) {
        hlsText_.clear();
    }
    bool read = ReadWhole(&hlsText_, kMaxHlsPlaylistBytes, [handle, file](char* to, uint32_t room, uint32_t* got) {
        return handle != 0 ? platform::ReadUrl(handle, to, room, got) : platform::ReadFile(file, to, room, got);
    });
    if (file != platform::kInvalidFile) {
        platform::CloseFile(file);
    }
    // One longer than the reader takes is refused by it, with its own reason.
    hls_ = read && !params_.Stopping();
}

bool PlaylistResolver::ReadLocalPlaylist(const char* path, char* text, uint32_t* got)
{
    // Regular files only: a FIFO or a device is refused at the open, without blocking.
    platform::FileHandle file = platform::OpenFileForReading(path);
    if (file == platform::kInvalidFile) {
        return false;
    }
    *got = 0;
    uint32_t read = 0;
    bool ok = true;
    while (*got < kPlaylistSize && (ok = platform::ReadFile(file, text + *got, kPlaylistSize - *got, &read)) &&
           read > 0) {
        *got += read;
    }
    platform::CloseFile(file);
    return ok;
}

}  // namespace vexacast
