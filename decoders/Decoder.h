// What every decoder is to the engine and the output: a medium opened by name (or, for a network
// stream, taken over once its first bytes have told its kind), read as PCM straight into the
// output's region, gathered again when the sound ran out, sought, described by its format record,
// and closed. Decoders are made by the table in DecoderTable.h, one per media kind.
//
// An abstract class rather than a table of functions: every decoder owns a library's state, its
// media source and its format record, which a class keeps together with its operations and frees
// in its destructor; one virtual call per read (about 50 a second) costs nothing that can be
// measured. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VexaCast.h"
#include "common/ReplayGain.h"
#include "input/MediaSource.h"
#include "input/StreamLimits.h"
#include "platform/Types.h"

namespace vexacast {

class Decoder {
public:
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    virtual ~Decoder() = default;

    // 1 when the medium opened and its format is known; 0 leaves the decoder closed. directMedia
    // false: a network name is a playlist or a stream server to resolve first (see
    // MediaSource::Open); limits: how long a network medium waits.
    virtual int32_t Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia,
                         const StreamLimits& limits) = 0;
    // Takes over an opened network stream, kept until Close (let go at once when the open fails).
    // A decoder of local files only refuses every stream.
    virtual int32_t OpenMedia(std::unique_ptr<MediaSource> media, platform::WindowHandle notifyWindow);
    // 1 when the region was filled (whole sample frames), or short of it when a stream has
    // nothing more yet or where a new format begins (Format then tells it); 0 at the end of the
    // medium with *count the bytes written in this call.
    virtual int32_t Read(void* destination, uint32_t* count) = 0;
    // The sound ran out before the source brought more: a network source gathers its pre-buffer
    // again (and tells the host it is buffering). Nothing for local media.
    virtual void Rebuffer() {}
    // Moves to position / scale of the medium, held to 0..1; nothing where the medium cannot seek.
    virtual void Seek(int32_t, int32_t) {}
    // The record the host is handed by address, brought up to date: it lives as long as the
    // decoder, which the engine keeps until it ends.
    virtual AudioFormat* Format() { return format_.get(); }
    // What the tags of the open medium record for ReplayGain; empty where it has none (a
    // network stream's tags are not used: its later links are other songs).
    const ReplayGain& Gain() const { return gain_; }
    // Whole seconds decoded.
    virtual int32_t Position() = 0;
    virtual void Close() = 0;
    // After the read that ended this decoder's data: the stream, when a chained stream goes on
    // with a link that another kind's decoder plays (its reads resume at that link, its
    // StreamKind names the kind); null otherwise. Taken once.
    std::unique_ptr<MediaSource> TakeNextLink() { return std::move(nextLink_); }

protected:
    Decoder() = default;

    // The media source of a name, opened (a local file that does not exist is noticed at the
    // first read).
    static std::unique_ptr<MediaSource> OpenMediaSource(const char* name, platform::WindowHandle notifyWindow,
                                                   bool directMedia, const StreamLimits& limits);
    // Bytes of one sample frame of the current format.
    uint32_t FrameBytes() const
    {
        return (format_->stereo != 0 ? 2u : 1u) * (format_->sixteenBit != 0 ? 2u : 1u);
    }
    // Back to the empty record of a closed or new medium: 16-bit stereo, nothing known yet.
    void ResetFormat(int32_t sampleRate = 0) { *format_ = AudioFormat{0, 0, 0, sampleRate, 1, 1}; }

    // Ends this decoder's part of a chained stream: media goes on at the link whose first bytes
    // the decoder took already, for the decoder of kind (TakeNextLink), whose position goes on
    // from the seconds played so far.
    void PassOn(std::unique_ptr<MediaSource> media, std::vector<uint8_t> linkBytes, MediaKind kind, double played);

    const std::unique_ptr<AudioFormat> format_ = std::make_unique<AudioFormat>(AudioFormat{0, 0, 0, 0, 1, 1});
    // Set afresh by each open of a decoder that reads such tags.
    ReplayGain gain_;

private:
    std::unique_ptr<MediaSource> nextLink_;
};

}  // namespace vexacast
