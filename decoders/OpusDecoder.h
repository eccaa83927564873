// The decoder of Ogg Opus: local .opus files (seekable, chained ones too) and network streams,
// over libopusfile, as 16-bit PCM at 48 kHz, stereo or mono as the first link has it (later
// links are mixed to that). On a stream, each new link's ARTIST and TITLE go to the host as the
// stream title. Owns the media source of a stream and its AudioFormat record. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "decoders/Decoder.h"

struct OggOpusFile;

namespace vexacast {

class OggStreamInput;

class OpusDecoder final : public Decoder {
public:
    static constexpr int32_t kRate = 48000;
    // Consecutive failed reads (holes, damaged packets) after which the medium counts as ended.
    static constexpr int kMaxReadFailures = 64;

    OpusDecoder();
    ~OpusDecoder() override;

    // A local path is opened as a file; a network name through a media source (OpenMedia).
    int32_t Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia = true,
                 const StreamLimits& limits = {}) override;
    int32_t OpenMedia(std::unique_ptr<MediaSource> media, platform::WindowHandle notifyWindow) override;
    int32_t Read(void* destination, uint32_t* count) override;
    void Rebuffer() override;
    // Local files: to position / scale of the samples, held to 0..1.
    void Seek(int32_t position, int32_t scale) override;
    AudioFormat* Format() override;
    int32_t Position() override;
    void Close() override;

private:
    bool Start();
    void MeasureHeaders(const char* name);
    void TakeGain();
    void TellLinkTitle();
    double PlayedSeconds() const;

    OggOpusFile* file_ = nullptr;
    std::unique_ptr<MediaSource> media_;
    std::unique_ptr<OggStreamInput> input_;
    platform::WindowHandle window_ = nullptr;
    int link_ = -1;
    std::string lastTitle_;
    uint64_t framesOut_ = 0;
    double secondsBefore_ = 0;  // of a chained stream, played in the decoders before this one
    uint64_t headerBytes_ = 0;  // of a local file's links, not counted in its bit rate
};

}  // namespace vexacast
