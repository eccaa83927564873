#include "input/StreamReceiver.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "VexaCast.h"
#include "common/PostedText.h"
#include "common/StatusLine.h"
#include "input/AdtsHeader.h"
#include "input/HlsPlaylist.h"
#include "input/HlsReceiver.h"
#include "input/PlaylistResolver.h"
#include "input/ReadWhole.h"
#include "input/StreamBuffer.h"
#include "input/StreamContent.h"
#include "input/StreamParsers.h"
#include "platform/Thread.h"
#include "platform/Window.h"

namespace vexacast {

namespace {

constexpr size_t kTitleSize = 512;
constexpr char kRequestFormat[] =
    "GET %s HTTP/1.0\r\nUser-Agent: WinampMPEG/2.00\r\nIcy-MetaData:1\r\nAccept: */*\r\n\r\n";

}  // namespace

std::shared_ptr<ReceiverParams> ReceiverParams::Create(const char* url, std::unique_ptr<StreamBuffer> buffer,
                                                       bool directMedia, platform::WindowHandle notifyWindow)
{
    auto params = std::make_shared<ReceiverParams>();
    params->url = url;
    params->buffer = std::move(buffer);
    params->directMedia = directMedia;
    params->notifyWindow = notifyWindow;
    return params;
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

void ReceiverParams::RequestStop()
{
    stopRequest.store(true);
    buffer->WakeProducer();
}

bool ReceiverParams::Keep(std::atomic<platform::UrlHandle>& slot, platform::UrlHandle handle)
{
    slot.store(handle);
    // The source sets the stop request before it takes the handles, so one of the two sides
    // always sees the other and the handle is never left open behind a stop.
    if (Stopping()) {
        CloseHandles();
        return false;
    }
    return true;
}

void ReceiverParams::Post(uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    if (!Stopping()) {
        platform::PostMessage(notifyWindow, message, wParam, lParam);
    }
}

void ReceiverParams::PostBadUrl(platform::UrlFailure failure)
{
    Post(MSG_BAD_URL, failure == platform::UrlFailure::UntrustedCertificate ? BAD_URL_UNTRUSTED_CERTIFICATE : 0, 0);
}

void ReceiverParams::RequestSeek(uint32_t targetMs)
{
    seekTargetMs.store(targetMs);
    seekRequest.fetch_add(1);
    // A fetch in progress is of what the seek drops.
    if (platform::UrlHandle url = urlHandle.exchange(0)) {
        platform::CloseUrlHandle(url);
    }
    buffer->WakeProducer();
}

void ReceiverParams::PostStopped()
{
    if (!stopPosted.exchange(true)) {
        platform::PostMessage(notifyWindow, MSG_BUFFERING, 0, 0);
    }
}

uint32_t StreamReceiver::Run(ReceiverParams& params)
{
    StreamReceiver receiver(params);
    PlaylistResolver playlist(params);
    std::vector<std::string> streamUrls;
    if (params.directMedia) {
        streamUrls.emplace_back(params.url);
    } else if (!playlist.Resolve(&streamUrls)) {
        receiver.UnlessStopped(Outcome::Served);
    } else if (playlist.IsHls()) {
        receiver.PlayHls(playlist.HlsUrl(), playlist.HlsText(), true);
    }
    if (!streamUrls.empty()) {
        params.Post(MSG_BUFFERING, 1, 0);
    }
    for (size_t i = 0; i < streamUrls.size() && !receiver.Stopping(); ++i) {
        // A station address tried in place of its playlist fails as the playlist did.
        bool last = i + 1 == streamUrls.size() && !playlist.StationFallback();
        if (receiver.Stream(streamUrls[i].c_str(), last) != Outcome::Failed) {
            break;
        }
        params.CloseHandles();
        if (playlist.StationFallback() && receiver.UnlessStopped(Outcome::Failed) == Outcome::Failed) {
            params.Post(MSG_BAD_URL, 0, 0);
        }
    }
    params.CloseHandles();
    receiver.End();
    // Only a receiver that ends on the stop tells of it; one that ended by itself has said what
    // ended it, and a stop that comes after that changes nothing.
    if (receiver.stopped_) {
        params.PostStopped();
    }
    return 0;
}

StreamReceiver::Outcome StreamReceiver::UnlessStopped(Outcome outcome)
{
    if (Stopping()) {
        stopped_ = true;
        return Outcome::Stopped;
    }
    return outcome;
}

void StreamReceiver::End()
{
    params_.buffer->MarkEnded();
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

void StreamReceiver::PostLevel()
{
    auto level = static_cast<int32_t>(params_.buffer->LevelPercent());
    uint64_t now = platform::NowMs();
    // A stream that brings a few bytes at a time would otherwise flood the host's queue.
    if (level == lastLevel_ || (lastLevel_ != -1 && now - lastLevelAt_ < 1000 / kLevelPostsPerSecond)) {
        return;
    }
    lastLevel_ = level;
    lastLevelAt_ = now;
    params_.Post(MSG_BUFFERING, 1, level);
}

void StreamReceiver::LearnRate(const uint8_t* audio, uint32_t size, const char* header)
{
    if (rateKnown_) {
        return;
    }
    size_t take = std::min<size_t>(size, kRateProbeBytes - rateProbe_.size());
    rateProbe_.insert(rateProbe_.end(), audio, audio + take);
    uint32_t bytesPerSecond = MpegBytesPerSecond(rateProbe_.data(), rateProbe_.size());
    if (bytesPerSecond == 0 && rateProbe_.size() >= kRateProbeBytes) {
        // AAC frames vary in length: their rate is taken over the whole probe, not its first pair.
        bytesPerSecond = AdtsBytesPerSecond(rateProbe_.data(), rateProbe_.size());
    }
    if (bytesPerSecond == 0 && rateProbe_.size() >= kRateProbeBytes) {
        bytesPerSecond = IcyBitrateKbps(header) * 1000 / 8;
        rateKnown_ = true;  // nothing more to learn from the audio
    }
    if (bytesPerSecond != 0) {
        rateKnown_ = true;
        params_.prebufferBytes.store(std::min(bytesPerSecond, ReceiverParams::kMaxPrebufferBytes));
    }
    if (rateKnown_) {
        std::vector<uint8_t>().swap(rateProbe_);
    }
}

StreamReceiver::Outcome StreamReceiver::Stream(const char* streamUrl, bool last)
{
    // Without a connection nothing is posted, as for a server that cannot be reached.
    Outcome failed = last ? Outcome::Served : Outcome::Failed;
    platform::UrlHandle internet = platform::OpenUrlSession(kAgent);
    if (internet == 0 || !params_.Keep(params_.internetHandle, internet)) {
        return UnlessStopped(failed);
    }
    platform::SetUrlConnectTimeout(internet, kStreamConnectMs);
    // No Host line: the URL service writes the one of the server it really asks, also after a
    // redirect to another host or port.
    std::vector<char> request(8192);
    int written = std::snprintf(request.data(), request.size(), kRequestFormat, streamUrl);
    if (written < 0 || static_cast<size_t>(written) >= request.size()) {
        return UnlessStopped(failed);
    }
    platform::UrlFailure failure = platform::UrlFailure::None;
    platform::UrlHandle url = platform::OpenUrl(
        internet, streamUrl, request.data(),
        platform::kUrlNoCacheWrite | platform::kUrlPragmaNoCache | platform::kUrlRawResponse, &failure);
    if (url == 0 && failure == platform::UrlFailure::UntrustedCertificate) {
        // Unlike a server that cannot be reached, a certificate that does not verify is told, and
        // no later entry is tried: that one is often the same stream over http, a silent downgrade.
        params_.PostBadUrl(failure);
        return UnlessStopped(Outcome::Served);
    }
    if (url == 0 || !params_.Keep(params_.urlHandle, url)) {
        return UnlessStopped(failed);
    }

    char header[kHeaderSize + 1];
    size_t length = 0;
    if (!ReadHeader(params_, url, header, &length)) {
        return UnlessStopped(Outcome::Served);
    }
    int status = 0;
    if (ParseStatusLine(header, &status) && (status < 200 || status > 299)) {
        // An error reply carries no audio: its text is not played. Only the last entry's error
        // reaches the host; an earlier one gives way to the next entry.
        if (!last) {
            return Outcome::Failed;
        }
        PostText(MSG_HTTP_STATUS, header, length);
        return Outcome::Served;
    }
    if (IsHlsReply(ContentTypeOf(header), streamUrl)) {
        return StreamHls(url, last);
    }
    MetaInterval meta = ParseMetaInterval(header, length);
    if (meta.announced && meta.interval <= 0) {
        // No block length to stream with: end as a stopped stream rather than loop on nothing.
        // Posted before the end is marked: a reader that sees the end may close at once.
        PostText(MSG_HTTP_STATUS, header, length);
        params_.Post(MSG_STATE, STATE_STOPPED, 0);
        params_.CloseHandles();
        End();
        return Outcome::Served;
    }
    params_.contentType = ContentTypeOf(header);
    // Without the header the server sends no metadata: every byte is audio.
    return StreamLoop(url, meta.announced ? meta.interval : kDefaultInterval, meta.announced, header, length,
                      last);
}

bool StreamReceiver::IsHlsReply(const std::string& contentType, const char* streamUrl)
{
    static constexpr const char* kTypes[] = {"application/vnd.apple.mpegurl", "application/x-mpegurl",
                                             "audio/mpegurl", "audio/x-mpegurl"};
    for (const char* type : kTypes) {
        if (contentType == type) {
            return true;
        }
    }
    // The path's extension, before any query.
    std::string_view path(streamUrl);
    path = path.substr(0, path.find_first_of("?#"));
    return path.size() >= 5 && strncasecmp(path.data() + path.size() - 5, ".m3u8", 5) == 0;
}

StreamReceiver::Outcome StreamReceiver::StreamHls(platform::UrlHandle url, bool last)
{
    char address[8192];
    if (!platform::UrlFinalAddress(url, address, sizeof(address))) {
        return UnlessStopped(last ? Outcome::Served : Outcome::Failed);
    }
    std::string text;
    bool read = ReadWhole(&text, kMaxHlsPlaylistBytes, [url](char* to, uint32_t room, uint32_t* got) {
        return platform::ReadUrl(url, to, room, got);
    });
    platform::CloseUrlHandle(params_.urlHandle.exchange(0));
    if (!read || !IsHlsText(text)) {
        // Neither audio nor a playlist the receiver can follow.
        if (last && !Stopping()) {
            params_.Post(MSG_BAD_URL, 0, 0);
        }
        return UnlessStopped(last ? Outcome::Served : Outcome::Failed);
    }
    return PlayHls(address, text, last);
}

StreamReceiver::Outcome StreamReceiver::PlayHls(const std::string& url, const std::string& text, bool last)
{
    platform::UrlHandle session = params_.internetHandle.load();
    if (session == 0) {
        session = platform::OpenUrlSession(kAgent);
        if (session == 0 || !params_.Keep(params_.internetHandle, session)) {
            return UnlessStopped(last ? Outcome::Served : Outcome::Failed);
        }
        platform::SetUrlConnectTimeout(session, kStreamConnectMs);
    }
    HlsReceiver hls(params_, *this, session);
    switch (hls.Run(url, text)) {
    case HlsReceiver::Outcome::Played:
        return UnlessStopped(Outcome::Served);
    case HlsReceiver::Outcome::Failed:
        return UnlessStopped(last ? Outcome::Served : Outcome::Failed);
    case HlsReceiver::Outcome::Stopped:
        break;
    }
    return UnlessStopped(Outcome::Stopped);
}

bool StreamReceiver::ReadHeader(ReceiverParams& params, platform::UrlHandle url, char* header, size_t* length)
{
    size_t n = *length;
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
    return !params.Stopping();
}

StreamReceiver::Outcome StreamReceiver::StreamLoop(platform::UrlHandle url, int32_t interval, bool withMetadata,
                                                   const char* header, size_t headerLength, bool last)
{
    StreamBuffer& buffer = *params_.buffer;
    uint64_t needed = 2 * static_cast<uint64_t>(interval);
    // An interval that can never find twice its size free reads nothing: no block to allocate.
    std::vector<uint8_t> block(needed <= buffer.Capacity() ? static_cast<size_t>(interval) : 0);
    std::vector<uint8_t> metadata(withMetadata ? kMaxMetadata : 0);
    char title[kTitleSize];
    // The header of an entry that others follow is posted once it has brought audio: until then
    // the next entry may still take its place.
    bool headerPosted = false;
    auto postHeader = [&] {
        if (!headerPosted) {
            headerPosted = true;
            PostText(MSG_HTTP_STATUS, header, headerLength);
        }
    };
    if (last) {
        postHeader();
    }
    uint64_t audioBytes = 0;
    // Once the data have ended or failed nothing more can come (there is no reconnection): the
    // buffer is marked ended so that the decoder finishes with the last byte instead of waiting
    // out the read limit, and the receiver waits for its stop.
    bool ended = false;
    auto read = [&](void* destination, uint32_t count, bool some) {
        uint32_t got = 0;
        bool ok = some ? platform::ReadUrlSome(url, destination, count, &got)
                       : platform::ReadUrl(url, destination, count, &got);
        if (!ok && (audioBytes > 0 || last)) {
            params_.Post(MSG_STATE, STATE_STOPPED, 0);
        }
        if (!ok || got == 0 || (!some && got < count)) {
            ended = true;
        }
        return ok ? got : 0;
    };
    uint32_t inBlock = 0;  // audio bytes of the current block already read
    bool endMarked = false;
    while (!Stopping()) {
        if (ended) {
            if (audioBytes == 0 && !last) {
                return UnlessStopped(Outcome::Failed);
            }
            if (!endMarked) {
                endMarked = true;
                End();
            }
            buffer.WaitForSpace(platform::kInfinite);  // until the stop
            continue;
        }
        if (inBlock == 0 && buffer.FreeSpace() < needed) {
            buffer.WaitForSpace(platform::kInfinite);
            continue;
        }
        // The block is taken as it arrives, so a slow stream reaches the reader at its own pace
        // instead of a whole metadata interval at a time.
        uint32_t got = read(block.data(), static_cast<uint32_t>(interval) - inBlock, true);
        if (got > 0) {
            postHeader();
            buffer.Write(block.data(), got);
            audioBytes += got;
            inBlock += got;
            LearnRate(block.data(), got, header);
            PostLevel();
        }
        if (ended || inBlock < static_cast<uint32_t>(interval)) {
            continue;
        }
        inBlock = 0;
        if (withMetadata) {
            uint8_t lengthByte = 0;
            uint32_t metaLength = read(&lengthByte, 1, false) == 1 ? uint32_t{lengthByte} * 16 : 0;
            // The block goes to storage sized for the largest one, not to the audio block.
            got = metaLength > 0 && !ended ? read(metadata.data(), metaLength, false) : 0;
            if (got > 0) {
                size_t n = MetadataTitle(metadata.data(), got, title, sizeof(title));
                PostText(MSG_STREAM_TITLE, title, n);
            }
        }
    }
    return UnlessStopped(Outcome::Served);
}

}  // namespace vexacast
