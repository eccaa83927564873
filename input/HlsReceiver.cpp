/*
 * Plays an HLS station by fetching segments one after another and writing their audio frames to
 * the stream buffer. Run settles on one media playlist; Follow then walks it by sequence number
 * and reloads it while it is live. PlaySegment fetches, decrypts and demuxes a segment, with this
 * object as the sink for frames and ID3 tags. A failed segment is replaced by silence, whereas a
 * refused key or a playlist that fails or stops changing for too long ends the stream. A pending
 * stop or seek breaks off waits and writes at each step.
 */
#include "input/HlsReceiver.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "common/PostedText.h"
#include "common/SplitUrl.h"
#include "input/AudioFrames.h"
#include "input/HlsLiveEdge.h"
#include "input/HlsVariantChoice.h"
#include "input/HttpFetch.h"
#include "input/Id3Frames.h"
#include "input/StreamBuffer.h"
#include "input/StreamReceiver.h"
#include "input/UriReference.h"
#include "platform/Aes128Cbc.h"
#include "platform/Settings.h"
#include "platform/Thread.h"
#include "platform/Window.h"

namespace vexacast {

namespace {

// Both the fetch limit for a key and the exact size that a key must have.
constexpr size_t kMaxKeyBytes = 16;
constexpr size_t kMaxInitBytes = 1u << 20;
// The longest single wait before a stop or seek is looked for again.
constexpr uint32_t kWaitSliceMs = 250;
constexpr double kPrebufferSeconds = 1.0;

// Gives 0 when the setting is empty or is not a plain number: "128000" reads as 128000, "128k" as
// 0. The minus sign is tested because strtoull accepts it and would wrap "-1" to a huge value.
uint64_t MaxBandwidthSetting()
{
    std::string text = platform::GetSetting("VEXACAST_HLS_MAX_BANDWIDTH");
    char* end = nullptr;
    unsigned long long value = text.empty() ? 0 : std::strtoull(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0' && text[0] != '-' ? value : 0;
}

std::string HostOf(const std::string& url)
{
    // SplitUrl takes a mutable, zero-terminated buffer, so it gets a copy and url stays as it is.
    // The host is put in a string of its own before that copy goes away.
    std::vector<char> copy(url.begin(), url.end());
    copy.push_back('\0');
    UrlParts parts;
    if (!SplitUrl(copy.data(), &parts) || parts.host == nullptr) {
        return {};
    }
    std::string host = parts.host;
    // "[::1]" keeps its brackets; a user part before '@' is never shown.
    size_t at = host.rfind('@');
    return at == std::string::npos ? host : host.substr(at + 1);
}

// Cuts text to N - 1 bytes and always terminates it. The count is in bytes, not characters.
template <size_t N>
void CopyCut(char (&destination)[N], const std::string& text)
{
    size_t n = std::min(text.size(), N - 1);
    std::memcpy(destination, text.data(), n);
    destination[n] = '\0';
}

// The sequence number one past the last segment: 100 to 105 gives 106. An empty playlist gives the
// number its first segment would have.
uint64_t SegmentEnd(const HlsMediaPlaylist& playlist)
{
    return playlist.segments.empty() ? playlist.mediaSequence : playlist.segments.back().sequence + 1;
}

}  // namespace

// Played is also returned for a station that failed, once the failure has been posted; Stopped
// means that the run was broken off from outside.
HlsReceiver::Outcome HlsReceiver::Run(const std::string& url, const std::string& text)
{
    HlsPlaylist first = ReadHlsPlaylist(text);
    if (first.error != HlsError::None) {
        params_.Post(MSG_BAD_URL, BAD_URL_HLS, 0);
        return Outcome::Played;
    }
    if (!ChooseMedia(url, first)) {
        return Interrupted() ? Outcome::Stopped : Outcome::Played;
    }
    // The receiver itself ends a station whose playlist stops or fails (told why); the buffer's
    // own stall limit is only for a fetch that hangs, and must not end the station first.
    params_.buffer->SetStallLimit(kReloadGiveUpMs + (kStoppedTargets + 1) * playlist_.targetDuration * 1000);
    return Follow();
}

// playlist and finalUrl are written only on success, so a failed reload leaves the caller's values
// alone, while status is set in both cases. A master playlist counts as a failure here, as its
// media playlists are not followed a second time.
bool HlsReceiver::LoadMedia(const std::string& url, HlsMediaPlaylist* playlist, std::string* finalUrl, int* status)
{
    HttpBody body = FetchHttpBody(params_, session_, url, kMaxHlsPlaylistBytes);
    *status = body.status;
    if (!body.ok) {
        return false;
    }
    HlsPlaylist read =
        ReadHlsPlaylist(std::string_view(reinterpret_cast<const char*>(body.bytes.data()), body.bytes.size()));
    if (read.error != HlsError::None || read.master) {
        return false;
    }
    *playlist = std::move(read.mediaPlaylist);
    *finalUrl = body.finalUrl;
    return true;
}

// Leaves playlist_, mediaUrl_ and reloadUrl_ set when it returns true; Follow needs all three.
bool HlsReceiver::ChooseMedia(const std::string& url, const HlsPlaylist& first)
{
    if (!first.master) {
        playlist_ = first.mediaPlaylist;
        mediaUrl_ = url;
        reloadUrl_ = url;
        return true;
    }
    const HlsMasterPlaylist& master = first.masterPlaylist;
    for (size_t index : ChooseHlsVariants(master, MaxBandwidthSetting())) {
        if (Interrupted()) {
            return false;
        }
        const HlsVariant& variant = master.variants[index];
        int32_t rendition = ChooseHlsRendition(master, variant.audioGroup);
        // With a negative index there is no separate rendition, and the variant's own stream is
        // used.
        const std::string& uri = rendition >= 0 ? master.audio[static_cast<size_t>(rendition)].uri : variant.uri;
        std::string target;
        int status = 0;
        if (!ResolveUriReference(url, uri, &target) || !LoadMedia(target, &playlist_, &mediaUrl_, &status)) {
            // A variant that cannot be resolved, fetched or read is passed over for the next
            // choice.
            continue;
        }
        // Keeps the address from before redirects, so each reload asks there again, while
        // mediaUrl_ is where the copy came from and serves to resolve references.
        reloadUrl_ = target;
        bandwidth_ = static_cast<int32_t>(std::min<uint64_t>(variant.bandwidth, INT32_MAX));
        for (const std::string& codec : variant.codecs) {
            codecs_ += (codecs_.empty() ? "" : ",") + codec;
        }
        PostNotice(HLS_NOTICE_VARIANT, mediaUrl_, 0, 0, 0, codecs_);
        return true;
    }
    // A choice that was broken off is not a bad station, so nothing is posted for it.
    if (!Interrupted()) {
        params_.Post(MSG_BAD_URL, BAD_URL_HLS, 0);
    }
    return false;
}

bool HlsReceiver::Interrupted() const
{
    return params_.Stopping() || params_.SeekPending();
}

// The clock decides when the wait is over, not the return of WaitForSpace, and the last slice is
// shortened to end at the deadline.
void HlsReceiver::WaitUntil(uint64_t deadline)
{
    for (uint64_t now = platform::NowMs(); now < deadline && !Interrupted(); now = platform::NowMs()) {
        params_.buffer->WaitForSpace(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kWaitSliceMs)));
    }
}

// Finds the segment that holds the target, counted from the first segment of the current playlist.
// With 10 s segments and a target of 25 s, index becomes 2 and skipSeconds_ 5. A target past the
// end stays on the last segment. False when there is nothing to seek to or a stop is pending.
bool HlsReceiver::TakeSeek(size_t* index)
{
    if (!params_.SeekPending() || params_.Stopping()) {
        return false;
    }
    // Read before the target and stored in seekDone at the end, so a newer request that arrives
    // meanwhile is not marked as done.
    uint32_t request = params_.seekRequest.load();
    double target = params_.seekTargetMs.load() / 1000.0;
    double start = 0;
    size_t at = 0;
    while (at + 1 < playlist_.segments.size() && start + playlist_.segments[at].duration <= target) {
        start += playlist_.segments[at].duration;
        ++at;
    }
    *index = at;
    skipSeconds_ = std::max(0.0, target - start);
    // The buffer is emptied of the old position and the landing time is stored before seekDone, so
    // whoever sees the seek done finds both in place.
    params_.buffer->Restart();
    params_.seekLandedMs.store(static_cast<uint32_t>(std::min(target, start + skipSeconds_) * 1000));
    params_.seekDone.store(request);
    return true;
}

// The main loop: play what the playlist offers from next on, wait, reload, repeat. Position is
// kept as a sequence number rather than an index, because a live playlist drops segments at the
// front and indices shift with each reload.
HlsReceiver::Outcome HlsReceiver::Follow()
{
    if (playlist_.endList) {
        double total = 0;
        for (const HlsSegment& segment : playlist_.segments) {
            total += segment.duration;
        }
        // Only a playlist with an end has a length. The cap of 4.0e9 ms keeps the cast within 32
        // bits.
        params_.lengthMs.store(static_cast<uint32_t>(std::min(total * 1000, 4.0e9)));
    }
    size_t index = HlsStartSegment(playlist_);
    uint64_t next = index < playlist_.segments.size() ? playlist_.segments[index].sequence : SegmentEnd(playlist_);
    uint64_t loadedAt = platform::NowMs();
    // loadedAt is the last attempt, goodLoadAt the last one that succeeded and changedAt the last
    // that brought something new. The first times the next reload; the other two each have their
    // own limit for giving up.
    uint64_t goodLoadAt = loadedAt;
    uint64_t changedAt = loadedAt;
    bool broughtNew = true;
    int lastStatus = 0;
    bool first = true;
    while (!params_.Stopping()) {
        if (TakeSeek(&index)) {
            // The only place where next can go backwards.
            next = index < playlist_.segments.size() ? playlist_.segments[index].sequence : next;
        }
        bool interrupted = false;
        for (const HlsSegment& segment : playlist_.segments) {
            if (segment.sequence < next) {
                continue;
            }
            if (Interrupted()) {
                interrupted = true;
                break;
            }
            // With next at 100 and the playlist now starting at 104, four segments are reported as
            // missed and play goes on at 104.
            if (segment.sequence > next && !first) {
                // Aged out of the playlist while the receiver was behind: never fetched, never replayed.
                PostNotice(HLS_NOTICE_SEGMENTS_MISSED, mediaUrl_, static_cast<int64_t>(next), 0,
                           static_cast<int32_t>(std::min<uint64_t>(segment.sequence - next, INT32_MAX)));
            }
            first = false;
            // Moved on before playing, so a segment that fails is not tried again. After a seek,
            // TakeSeek sets it anew.
            next = segment.sequence + 1;
            // False ends the run, either for a stop or for a failure that will not pass with the
            // next segment. If no audio was written before, the station as a whole is reported as
            // bad.
            if (!PlaySegment(segment)) {
                if (!anyAudio_ && !Interrupted()) {
                    params_.Post(MSG_BAD_URL, BAD_URL_HLS, 0);
                }
                return params_.Stopping() ? Outcome::Stopped : Outcome::Played;
            }
            // The skip belongs to the first segment after a seek; later ones play from their
            // start.
            skipSeconds_ = 0;
            // A live playlist is loaded again on time, also while segments are still to fetch.
            if (!playlist_.endList && platform::NowMs() >= loadedAt + HlsReloadDelayMs(playlist_.targetDuration, broughtNew)) {
                // The remaining segments are not lost: next marks the place, and the walk over the
                // reloaded playlist picks up from there.
                break;
            }
        }
        first = false;
        if (interrupted) {
            // The top of the loop handles the stop or the seek.
            continue;
        }
        if (playlist_.endList && next >= SegmentEnd(playlist_)) {
            // Played to its end: the rest plays out, and a seek may still bring the receiver back.
            params_.buffer->MarkEnded();
            while (!Interrupted()) {
                // This wait has no time limit, so it depends on WaitForSpace returning when a stop
                // or seek is requested.
                params_.buffer->WaitForSpace(platform::kInfinite);
            }
            continue;
        }
        if (playlist_.endList) {
            continue;
        }
        WaitUntil(loadedAt + HlsReloadDelayMs(playlist_.targetDuration, broughtNew));
        if (Interrupted()) {
            continue;
        }
        // Taken before the fetch, so the time a load takes is part of the interval and does not
        // add to it.
        loadedAt = platform::NowMs();
        HlsMediaPlaylist reloaded;
        std::string finalUrl;
        if (!LoadMedia(reloadUrl_, &reloaded, &finalUrl, &lastStatus)) {
            if (params_.Stopping()) {
                break;
            }
            // Halves the next delay, so a failed load is retried sooner: after 5 s with a target
            // of 10.
            broughtNew = false;
            if (loadedAt - goodLoadAt >= kReloadGiveUpMs) {
                PostNotice(HLS_NOTICE_RELOAD_FAILED, mediaUrl_, 0, lastStatus);
                PostFailure();
                return Outcome::Played;
            }
            continue;
        }
        goodLoadAt = loadedAt;
        mediaUrl_ = finalUrl;  // where this copy came from: its references are relative to it
        // New means that the end moved forward or that the playlist gained its end mark. Segments
        // dropped at the front do not count.
        broughtNew = SegmentEnd(reloaded) > SegmentEnd(playlist_) || (reloaded.endList && !playlist_.endList);
        if (broughtNew) {
            // A playlist that loads well but stays the same is given up after kStoppedTargets
            // target durations since the last change, apart from the limit for failed loads.
            changedAt = loadedAt;
        } else if (loadedAt - changedAt >= uint64_t{kStoppedTargets} * playlist_.targetDuration * 1000) {
            PostNotice(HLS_NOTICE_STOPPED_UPDATING, mediaUrl_);
            PostFailure();
            return Outcome::Played;
        }
        // A live playlist that gains an end (an event that is over) plays out what is left.
        playlist_ = std::move(reloaded);
    }
    // Reached when a stop ends the loop.
    params_.buffer->MarkEnded();
    return params_.Stopping() ? Outcome::Stopped : Outcome::Played;
}

// Posts no message itself; the callers have sent theirs before.
void HlsReceiver::PostFailure()
{
    // Whatever the buffer holds still plays; then the stream ends.
    params_.buffer->MarkEnded();
}

// Gives the initialization section of the segment's map, or null with a true result when it has
// none. The last section is kept, as consecutive segments usually share one. The pointer leads
// into init_ and holds until a call that loads another.
bool HlsReceiver::FetchInit(const HlsSegment& segment, const std::vector<uint8_t>** init)
{
    *init = nullptr;
    if (segment.map < 0) {
        return true;
    }
    const HlsMap& map = playlist_.maps[static_cast<size_t>(segment.map)];
    std::string target;
    if (!ResolveUriReference(mediaUrl_, map.uri, &target)) {
        return false;
    }
    // The range is part of the key because several sections can lie in one resource.
    std::string key = target + "#" + std::to_string(map.range.offset) + "+" + std::to_string(map.range.length);
    if (key != initKey_) {
        HttpBody body = FetchHttpBody(params_, session_, target, kMaxInitBytes, map.range.offset,
                                      map.range.present ? map.range.length : 0);
        if (!body.ok) {
            return false;
        }
        // Replaced together with initKey_ and only after a good fetch, so the two always match.
        init_ = std::move(body.bytes);
        initKey_ = key;
    }
    *init = &init_;
    return true;
}

// Replaces the encrypted bytes with the plain ones, and leaves them untouched on failure. A
// segment without a key passes as it is. refused separates a method that is not supported from a
// fetch or decryption that failed.
bool HlsReceiver::Decrypt(const HlsSegment& segment, std::vector<uint8_t>* bytes, bool* refused)
{
    *refused = false;
    if (segment.key < 0) {
        return true;
    }
    const HlsKey& key = playlist_.keys[static_cast<size_t>(segment.key)];
    if (key.method != HlsKeyMethod::Aes128) {
        *refused = true;
        return false;
    }
    std::string target;
    if (!ResolveUriReference(mediaUrl_, key.uri, &target)) {
        return false;
    }
    // Keys are kept by resolved address, so a key shared by many segments is fetched once.
    auto known = keys_.find(target);
    if (known == keys_.end()) {
        HttpBody body = FetchHttpBody(params_, session_, target, kMaxKeyBytes);
        // A shorter answer, such as a brief error text, is no key.
        if (!body.ok || body.bytes.size() != kMaxKeyBytes) {
            return false;
        }
        known = keys_.emplace(target, std::move(body.bytes)).first;
    }
    std::array<uint8_t, 16> iv = key.iv;
    if (!key.hasIv) {
        // Without an IV attribute the segment's media sequence number is the IV, big-endian.
        iv.fill(0);
        // Sequence 258 is 0x0102, so iv[15] becomes 2 and iv[14] becomes 1. The upper eight bytes
        // stay 0.
        for (int i = 0; i < 8; ++i) {
            iv[15 - i] = static_cast<uint8_t>(segment.sequence >> (8 * i));
        }
    }
    std::vector<uint8_t> plain;
    if (!platform::DecryptAes128Cbc(known->second.data(), iv.data(), bytes->data(), bytes->size(), &plain)) {
        return false;
    }
    bytes->swap(plain);
    return true;
}

// True means that Follow may go on, even when this segment failed and was filled with silence.
// False means that the run is over.
bool HlsReceiver::PlaySegment(const HlsSegment& segment)
{
    std::string target;
    bool resolved = ResolveUriReference(mediaUrl_, segment.uri, &target);
    // Tested before the fetch, so nothing is downloaded that could not be played. A refused key
    // ends the station instead of turning each segment into silence.
    if (segment.key >= 0 && playlist_.keys[static_cast<size_t>(segment.key)].method != HlsKeyMethod::Aes128) {
        const HlsKey& key = playlist_.keys[static_cast<size_t>(segment.key)];
        PostNotice(HLS_NOTICE_KEY_REFUSED, resolved ? target : mediaUrl_, static_cast<int64_t>(segment.sequence), 0,
                   0, key.methodName);
        PostFailure();
        return false;
    }
    int status = 0;
    bool played = false;
    if (resolved) {
        HttpBody body = FetchHttpBody(params_, session_, target, kMaxSegmentBytes, segment.range.offset,
                                      segment.range.present ? segment.range.length : 0);
        status = body.status;
        const std::vector<uint8_t>* init = nullptr;
        bool refused = false;
        // The order saves requests: the section and the key are fetched only once the segment
        // itself has arrived.
        if (body.ok && FetchInit(segment, &init) && Decrypt(segment, &body.bytes, &refused)) {
            if (!segment.title.empty()) {
                PostTitle(segment.title);
            }
            // Judged after decryption, since the container cannot be recognized in encrypted
            // bytes.
            SegmentContainer container = SegmentContainerOf(body.bytes.data(), body.bytes.size(), init != nullptr);
            DemuxResult result = demuxer_.Demux(container, init != nullptr ? init->data() : nullptr,
                                                init != nullptr ? init->size() : 0, body.bytes.data(),
                                                body.bytes.size(), *this);
            // Ends the station only while nothing has been heard. Once audio has played, an
            // unsupported segment counts as a failed one and becomes silence.
            if (result == DemuxResult::Unsupported && !anyAudio_) {
                std::string codec = demuxer_.Codec();
                receiver_.PostText(MSG_UNSUPPORTED_STREAM, codec.c_str(), codec.size());
                PostFailure();
                return false;
            }
            played = result == DemuxResult::Done || result == DemuxResult::Stopped;
        }
    }
    // Comes before the failure report, because a fetch that was broken off is not a failed
    // segment. With a seek pending the result is true, so Follow goes on to take it.
    if (Interrupted()) {
        return !params_.Stopping();
    }
    if (!played) {
        PostNotice(HLS_NOTICE_SEGMENT_FAILED, resolved ? target : mediaUrl_, static_cast<int64_t>(segment.sequence),
                   status);
        // The station's timeline goes on: the segment's time is heard as silence, not taken from
        // the cushion of what follows.
        PassAsSilence(segment.duration);
    }
    return true;
}

// Drops the frames before the seek target, then writes the rest. False tells the demuxer to stop.
bool HlsReceiver::OnAudioFrame(const uint8_t* frame, size_t size, double seconds)
{
    // The small margin keeps a frame that should start exactly at the target but falls just below
    // it by rounding: with a skip of 5, a frame at 4.9999999 is written.
    if (seconds + 1e-6 < skipSeconds_) {
        return !Interrupted();
    }
    if (!WriteFrame(frame, size)) {
        return false;
    }
    // Kept as the model for silent frames, so that silence has the format of the stream.
    lastFrame_.assign(frame, frame + size);
    // The pre-buffer is a second of the stream, whatever its bit rate.
    if (!prebufferSet_ && seconds - skipSeconds_ >= kPrebufferSeconds) {
        // Done once. At 128 kbit/s about 16000 bytes have been written by then, and that count
        // becomes the pre-buffer size.
        prebufferSet_ = true;
        params_.prebufferBytes.store(
            static_cast<uint32_t>(std::min<uint64_t>(audioBytes_, ReceiverParams::kMaxPrebufferBytes)));
    }
    return true;
}

// Writes as many silent frames as fit the duration, rounded to the nearest: 10 s of 1024-sample
// frames at 44100 Hz is 430.7, so 431. Before the first real frame there is no model to build
// from, and nothing is written.
void HlsReceiver::PassAsSilence(double seconds)
{
    std::vector<uint8_t> silent;
    double frameSeconds = 0;
    if (lastFrame_.empty() || !MakeSilentFrame(lastFrame_.data(), lastFrame_.size(), &silent, &frameSeconds)) {
        return;
    }
    for (auto frames = static_cast<long>(seconds / frameSeconds + 0.5); frames > 0; --frames) {
        if (!WriteFrame(silent.data(), silent.size())) {
            return;
        }
    }
}

// Writes a whole frame or none of it, waiting for the player to make space. False means a stop or
// seek is pending.
bool HlsReceiver::WriteFrame(const uint8_t* frame, size_t size)
{
    StreamBuffer& buffer = *params_.buffer;
    // Such a frame would wait for space that can never come.
    if (size >= buffer.Capacity()) {
        return true;  // no frame is that large; what is, is not audio
    }
    while (buffer.FreeSpace() < size) {
        if (Interrupted()) {
            return false;
        }
        buffer.WaitForSpace(kWaitSliceMs);
    }
    // Tested again after the wait, so that a frame of the old position is not added when a seek is
    // pending.
    if (Interrupted()) {
        return false;
    }
    // The first frame decides the content type. The mask keeps the rest of the sync word and the
    // two layer bits, which are 0 in ADTS: 0xF1 gives 0xF0 and is AAC, 0xFB gives 0xF2 and is MPEG
    // audio.
    if (!anyAudio_) {
        anyAudio_ = true;
        // Written before the first byte: the source reads it once bytes are there.
        bool adts = size >= 2 && frame[0] == 0xFF && (frame[1] & 0xF6) == 0xF0;
        params_.contentType = adts ? "audio/aac" : "audio/mpeg";
    }
    buffer.Write(frame, static_cast<uint32_t>(size));
    audioBytes_ += size;
    receiver_.PostLevel();
    return true;
}

// Posts "artist - title", or the one that is present. A tag with neither leaves the shown title
// alone.
void HlsReceiver::OnId3Tag(const uint8_t* tag, size_t size)
{
    Id3Tag read = ReadId3Tag(tag, size);
    if (read.title.empty() && read.artist.empty()) {
        return;
    }
    PostTitle(read.artist.empty() ? read.title
                                  : read.title.empty() ? read.artist : read.artist + " - " + read.title);
}

// Playlist titles and ID3 titles both pass here and share lastTitle_, so the same title repeated
// on each segment is posted once. The text takes the form of ICY stream metadata.
void HlsReceiver::PostTitle(const std::string& title)
{
    if (title == lastTitle_) {
        return;
    }
    lastTitle_ = title;
    std::string metadata = "StreamTitle='" + title + "';";
    receiver_.PostText(MSG_STREAM_TITLE, metadata.c_str(), metadata.size());
}

// For a refused key the codecs field carries the method name, and for a chosen variant the codecs
// passed in. The other kinds ignore the argument and send codecs_.
void HlsReceiver::PostNotice(int32_t kind, const std::string& url, int64_t sequence, int32_t status, int32_t count,
                             const std::string& codecs)
{
    // Zeroed first, since the whole structure is posted as bytes, unused tails of its texts
    // included.
    HlsNotice notice{};
    notice.kind = kind;
    notice.sequence = sequence;
    notice.status = status;
    notice.count = count;
    notice.bandwidth = bandwidth_;
    CopyCut(notice.codecs, kind == HLS_NOTICE_VARIANT || kind == HLS_NOTICE_KEY_REFUSED ? codecs : codecs_);
    CopyCut(notice.host, HostOf(url));
    // Travels as a posted copy of its bytes, as texts do.
    receiver_.PostText(MSG_HLS_NOTICE, reinterpret_cast<const char*>(&notice), sizeof(notice));
}

}  // namespace vexacast
