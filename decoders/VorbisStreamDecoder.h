// The decoder of Ogg Vorbis network streams, over vorbisfile's callbacks on the media source
// (local files have VorbisDecoder and its rules). A chained stream plays on across its links:
// a link of another format changes the format record before any of its sound is delivered, and
// each new link's ARTIST and TITLE go to the host as the stream title. Owns the media source and
// its AudioFormat record. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The header's static stdio callbacks would be unused here.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "decoders/Decoder.h"

namespace vexacast {

class OggStreamInput;

class VorbisStreamDecoder final : public Decoder {
public:
    static constexpr int kMaxReadFailures = 64;

    VorbisStreamDecoder();
    ~VorbisStreamDecoder() override;

    // Any name, through a media source of its own (a local file is read as a stream would be).
    int32_t Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia = true,
                 const StreamLimits& limits = {}) override;
    // Refuses more than two channels.
    int32_t OpenMedia(std::unique_ptr<MediaSource> media, platform::WindowHandle notifyWindow) override;
    int32_t Read(void* destination, uint32_t* count) override;
    void Rebuffer() override;
    AudioFormat* Format() override;  // a stream cannot seek: no Seek
    int32_t Position() override;
    void Close() override;

private:
    // Takes the current link's format and title; false for a link of more than two channels.
    bool EnterLink();
    // One step of the read loop (OggReads.h): sound held back for a new link's format, or the
    // next piece that vorbisfile decodes.
    long ReadPiece(uint8_t* out, uint32_t room);
    double PlayedSeconds() const;

    bool open_ = false;
    std::unique_ptr<MediaSource> media_;
    std::unique_ptr<OggStreamInput> input_;
    platform::WindowHandle window_ = nullptr;
    OggVorbis_File vorbisFile_ {};
    long serial_ = -1;
    std::string lastTitle_;
    // Sound of a new link of another format, held until the format record has been seen.
    std::vector<uint8_t> pending_;
    size_t pendingAt_ = 0;
    uint64_t bytesOut_ = 0;     // of the current format
    double secondsBefore_ = 0;  // played in earlier formats, and of a chained stream before this decoder
};

}  // namespace vexacast
