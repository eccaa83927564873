// The receiver's work for an HLS station: from the playlist it was given, the variant (and audio
// rendition) to play, then its media playlist, followed live (reloaded, each segment fetched once
// in media-sequence order, from the live edge) or, with an end, from its start or a seek. Each
// segment is fetched whole, decrypted where its key says so, taken apart (SegmentDemuxer), and its
// audio frames written into the stream buffer for the AAC or MPEG stream decoder; its titles
// (EXTINF, ID3) go to the host as stream titles. What goes wrong is told as an HLS notice: a
// segment that fails is skipped (its time passes as silence), a playlist that stops changing or
// cannot be loaded again ends the station. Receiver thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "VexaCast.h"
#include "input/HlsPlaylist.h"
#include "input/SegmentDemuxer.h"
#include "platform/UrlService.h"

namespace vexacast {

struct ReceiverParams;
class StreamReceiver;

class HlsReceiver final : private SegmentSink {
public:
    static constexpr size_t kMaxSegmentBytes = 32u << 20;
    static constexpr uint32_t kReloadGiveUpMs = 10000;
    static constexpr uint32_t kStoppedTargets = 3;  // unchanged for this many target durations

    enum class Outcome {
        Played,  // it played, or it told why it could not: nothing more to try
        Failed,  // nothing played and nothing was told: the next playlist entry may be tried
        Stopped,
    };

    HlsReceiver(ReceiverParams& params, StreamReceiver& receiver, platform::UrlHandle session)
        : params_(params), receiver_(receiver), session_(session)
    {
    }

    // Plays the playlist text that url (the final address after redirects) answered with.
    Outcome Run(const std::string& url, const std::string& text);

private:
    // The media playlist to play, loaded; false when no variant's playlist could be (told).
    bool ChooseMedia(const std::string& url, const HlsPlaylist& first);
    bool LoadMedia(const std::string& url, HlsMediaPlaylist* playlist, std::string* finalUrl, int* status);
    Outcome Follow();
    // Plays one segment of playlist_; false when the station must end (told).
    bool PlaySegment(const HlsSegment& segment);
    bool FetchInit(const HlsSegment& segment, const std::vector<uint8_t>** init);
    bool Decrypt(const HlsSegment& segment, std::vector<uint8_t>* bytes, bool* refused);
    // Moves to the requested seek target, when one waits; true when it did.
    bool TakeSeek(size_t* index);
    // Waits until deadline (NowMs), a stop or a seek.
    void WaitUntil(uint64_t deadline);
    bool Interrupted() const;

    bool OnAudioFrame(const uint8_t* frame, size_t size, double seconds) override;
    void OnId3Tag(const uint8_t* tag, size_t size) override;

    void PostTitle(const std::string& title);
    void PostNotice(int32_t kind, const std::string& url, int64_t sequence = 0, int32_t status = 0,
                    int32_t count = 0, const std::string& codecs = {});
    void PostFailure();

    ReceiverParams& params_;
    StreamReceiver& receiver_;
    platform::UrlHandle session_;
    SegmentDemuxer demuxer_;

    std::string reloadUrl_;  // the media playlist's address as named, asked again at each reload
    std::string mediaUrl_;   // the final address of its last copy, after redirects
    HlsMediaPlaylist playlist_;
    int32_t bandwidth_ = 0;
    std::string codecs_;

    std::map<std::string, std::vector<uint8_t>> keys_;   // by resolved URI
    std::string initKey_;                                // the init section held, by URI and range
    std::vector<uint8_t> init_;

    bool anyAudio_ = false;
    uint64_t audioBytes_ = 0;
    bool prebufferSet_ = false;
    double skipSeconds_ = 0;  // frames of the segment before this are passed over (a seek)
    std::string lastTitle_;
};

}  // namespace vexacast
