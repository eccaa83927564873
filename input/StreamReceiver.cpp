#include "input/StreamReceiver.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "VexaCast.h"
#include "host/PostedText.h"
#include "input/StreamBuffer.h"
#include "input/StreamParsers.h"
#include "platform/Thread.h"
#include "platform/Window.h"

namespace {

constexpr size_t kUrlSize = 256;
constexpr uint32_t kPlaylistSize = 4096;
constexpr size_t kHeaderSize = 4096;
constexpr size_t kTitleSize = 512;
constexpr char kRequestFormat[] =
    "GET %s HTTP/1.0\r\nHost: %s:%d\r\nUser-Agent: WinampMPEG/2.00\r\nIcy-MetaData:1\r\n"
    "Accept: */*\r\n\r\n";

}  // namespace

ReceiverParams* ReceiverParams::Create(const char* url, StreamBuffer* buffer, int32_t directMedia,
                                       platform::WindowHandle notifyWindow)
{
    auto* params = new ReceiverParams;
    size_t length = std::strlen(url);
    params->url = new char[length + 1];
    std::memcpy(params->url, url, length + 1);
    params->buffer = buffer;
    params->directMedia = directMedia;
    params->notifyWindow = notifyWindow;
    return params;
}

void ReceiverParams::Drop()
{
    if (shares_.fetch_sub(1) == 1) {
        buffer->Release();
        delete[] url;
        delete this;
    }
}

void ReceiverParams::CloseHandles()
{
    if (platform::UrlHandle url = urlHandle.exchange(0)) {
        platform::CloseUrlHandle(url);
    }
    if (platform::UrlHandle internet = internetHandle.exchange(0)) {
        platform::CloseUrlHandle(internet);
    }
}

void ReceiverParams::PostStopped()
{
    if (stopPosted.exchange(1) == 0) {
        platform::PostMessage(notifyWindow, MSG_BUFFERING, 0, 0);
    }
}

uint32_t StreamReceiver::Run(void* argument)
{
    auto* params = static_cast<ReceiverParams*>(argument);
    {
        StreamReceiver receiver(*params);
        char streamUrl[kUrlSize] = {};
        if (params->directMedia != 0) {
            receiver.Stream(params->url);
        } else if (receiver.FetchPlaylist(streamUrl, sizeof(streamUrl))) {
            receiver.Stream(streamUrl);
        }
        params->CloseHandles();
        receiver.End();
        if (receiver.Stopping()) {
            params->PostStopped();
        }
    }
    params->Drop();
    return 0;
}

void StreamReceiver::End()
{
    params_.buffer->MarkEnded();
}

void StreamReceiver::Post(uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    if (!Stopping()) {
        platform::PostMessage(params_.notifyWindow, message, wParam, lParam);
    }
}

void StreamReceiver::PostText(uint32_t message, const char* text, size_t length)
{
    if (Stopping()) {
        return;
    }
    char* copy = MakePostedText(text, length);
    if (!platform::PostMessage(params_.notifyWindow, message, reinterpret_cast<platform::WParam>(copy), 0)) {
        ReleasePostedText(copy);
    }
}

bool StreamReceiver::Keep(std::atomic<platform::UrlHandle>& slot, platform::UrlHandle handle)
{
    slot.store(handle);
    // The source sets the stop request before it takes the handles, so one of the two sides
    // always sees the other and the handle is never left open behind a stop.
    if (Stopping()) {
        params_.CloseHandles();
        return false;
    }
    return true;
}

bool StreamReceiver::FetchPlaylist(char* streamUrl, size_t size)
{
    char playlistUrl[kUrlSize];
    const char* url = params_.url;
    int written = strncasecmp(url, "http://", 7) == 0
                      ? std::snprintf(playlistUrl, sizeof(playlistUrl), "%s", url)
                      : std::snprintf(playlistUrl, sizeof(playlistUrl), "http://%s", url);
    auto badUrl = [this] {
        params_.CloseHandles();
        Post(MSG_BAD_URL, 0, 0);
        return false;
    };
    if (written < 0 || static_cast<size_t>(written) >= sizeof(playlistUrl)) {
        return badUrl();
    }
    // Kept where the source can close them: a playlist server that stalls must not hold a
    // close for longer than its wait.
    platform::UrlHandle internet = platform::OpenUrlSession(kAgent);
    if (internet == 0 || !Keep(params_.internetHandle, internet)) {
        return badUrl();
    }
    platform::SetUrlConnectTimeout(internet, kPlaylistConnectMs);
    platform::UrlHandle handle = platform::OpenUrl(
        internet, playlistUrl, nullptr,
        platform::kUrlReload | platform::kUrlNoCacheWrite | platform::kUrlPragmaNoCache);
    if (handle == 0 || !Keep(params_.urlHandle, handle)) {
        return badUrl();
    }
    char text[kPlaylistSize + 1];
    uint32_t got = 0;
    bool read = platform::ReadUrl(handle, text, kPlaylistSize, &got);
    params_.CloseHandles();
    if (!read) {
        return badUrl();
    }
    text[got] = '\0';
    if (text[0] == '\0') {
        return badUrl();
    }
    const char* value = ChoosePlaylistEntry(text);
    // A stream URL that does not fit is refused rather than cut.
    if (value == nullptr || std::strlen(value) >= size) {
        return badUrl();
    }
    std::strcpy(streamUrl, value);
    return true;
}

void StreamReceiver::Stream(const char* streamUrl)
{
    Post(MSG_BUFFERING, 1, 0);
    platform::UrlHandle internet = platform::OpenUrlSession(kAgent);
    if (internet == 0 || !Keep(params_.internetHandle, internet)) {
        return;
    }
    platform::SetUrlConnectTimeout(internet, kStreamConnectMs);
    UrlParts parts;
    SplitUrlParts(streamUrl, &parts);
    std::vector<char> request(8192);
    int written = std::snprintf(request.data(), request.size(), kRequestFormat, streamUrl,
                                parts.host, static_cast<int>(parts.port));
    if (written < 0 || static_cast<size_t>(written) >= request.size()) {
        return;
    }
    platform::UrlHandle url = platform::OpenUrl(
        internet, streamUrl, request.data(),
        platform::kUrlNoCacheWrite | platform::kUrlPragmaNoCache | platform::kUrlRawResponse);
    if (url == 0 || !Keep(params_.urlHandle, url)) {
        return;
    }

    char header[kHeaderSize + 1];
    size_t length = 0;
    if (!ReadHeader(url, header, &length)) {
        return;
    }
    MetaInterval meta = ParseMetaInterval(header, length);
    PostText(MSG_HTTP_STATUS, header, length);
    if (meta.announced && meta.interval <= 0) {
        // No block length to stream with: end as a stopped stream rather than loop on nothing.
        params_.CloseHandles();
        End();
        Post(MSG_STATE, STATE_STOPPED, 0);
        return;
    }
    // Without the header the server sends no metadata: every byte is audio.
    StreamLoop(url, meta.announced ? meta.interval : kDefaultInterval, meta.announced);
}

bool StreamReceiver::ReadHeader(platform::UrlHandle url, char* header, size_t* length)
{
    size_t n = 0;
    while (n < kHeaderSize) {
        uint32_t got = 0;
        platform::ReadUrl(url, header + n, 1, &got);
        if (got == 0) {
            break;  // the reply ended (or failed) inside the header: keep what arrived
        }
        ++n;
        if (HeaderBlockEnded(header, n)) {
            break;
        }
    }
    header[n] = '\0';
    *length = n;
    return !Stopping();
}

void StreamReceiver::StreamLoop(platform::UrlHandle url, int32_t interval, bool withMetadata)
{
    StreamBuffer& buffer = *params_.buffer;
    uint64_t needed = 2 * static_cast<uint64_t>(interval);
    // An interval that can never find twice its size free reads nothing: no block to allocate.
    std::vector<uint8_t> block(needed <= buffer.Capacity() ? static_cast<size_t>(interval) : 0);
    std::vector<uint8_t> metadata(withMetadata ? kMaxMetadata : 0);
    char title[kTitleSize];
    // Once the data have ended or failed nothing more can come (there is no reconnection): the
    // buffer is marked ended so that the decoder finishes with the last byte instead of waiting
    // out the read limit, and the receiver waits for its stop.
    bool ended = false;
    auto read = [&](void* destination, uint32_t count) {
        uint32_t got = 0;
        bool ok = platform::ReadUrl(url, destination, count, &got);
        if (!ok) {
            Post(MSG_STATE, STATE_STOPPED, 0);
        }
        if (!ok || got < count) {
            ended = true;
        }
        return ok ? got : 0;
    };
    while (!Stopping()) {
        if (ended || buffer.FreeSpace() < needed) {
            platform::SleepMs(kIdleSleepMs);
            continue;
        }
        uint32_t got = read(block.data(), static_cast<uint32_t>(interval));
        if (got > 0) {
            buffer.Write(block.data(), got);
            Post(MSG_BUFFERING, 1,
                 static_cast<platform::LParam>(uint64_t{buffer.Level()} * 100 / buffer.Capacity()));
        }
        if (!ended && withMetadata) {
            uint8_t lengthByte = 0;
            uint32_t metaLength = read(&lengthByte, 1) == 1 ? uint32_t{lengthByte} * 16 : 0;
            // The block goes to storage sized for the largest one, not to the audio block.
            got = metaLength > 0 ? read(metadata.data(), metaLength) : 0;
            if (got > 0) {
                size_t n = MetadataTitle(metadata.data(), got, title, sizeof(title));
                PostText(MSG_STREAM_TITLE, title, n);
            }
        }
        if (ended) {
            End();
        }
    }
}
