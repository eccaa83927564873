// The decoder of ADTS AAC (AAC-LC and HE-AAC v1 and v2) from a local .aac file or a network
// stream, over libfaad2: 16-bit PCM at the stream's output rate (SBR doubles the core rate),
// stereo or mono as the first decoded frame has it. Owns the media source of the open medium and
// its AudioFormat record. Engine thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "decoders/Decoder.h"
#include "input/AdtsHeader.h"

namespace vexacast {

class AacDecoder final : public Decoder {
public:
    // An ADTS frame is at most 8191 bytes; the input holds a few.
    static constexpr uint32_t kInputBytes = 32768;
    // Bytes read without one decodable frame after which the medium is not AAC (or has ended).
    static constexpr uint32_t kMaxBytesWithoutFrame = 65536;
    static constexpr uint32_t kFrameSamples = 1024;  // per channel of the core stream
    // How much of a local file its frames are counted over at the open, so that a long one
    // starts as fast as a short one; the rest is taken to be alike.
    static constexpr uint64_t kMeasuredBytes = 16u << 20;

    AacDecoder() = default;
    ~AacDecoder() override { Close(); }

    // Opens the name through a media source of its own (see MediaSource::Open).
    int32_t Open(const char* name, platform::WindowHandle notifyWindow = nullptr, bool directMedia = true,
                 const StreamLimits& limits = {}) override;
    // 1 when a frame decoded; the format is then fixed.
    int32_t OpenMedia(std::unique_ptr<MediaSource> media, platform::WindowHandle notifyWindow = nullptr) override;
    int32_t Read(void* destination, uint32_t* count) override;
    void Rebuffer() override;
    // Local files: moves to position / scale of the file by its bytes, held to 0..1.
    void Seek(int32_t position, int32_t scale) override;
    // A local file's length and average bit rate from its frames counted at the open; a
    // stream's bit rate from the frames decoded so far, its length the time played.
    AudioFormat* Format() override;
    int32_t Position() override;
    void Close() override;

private:
    // NewFormat: a frame of a stream's new output format is decoded and the record tells it.
    enum class Input { Ready, Later, End, NewFormat };

    // Decodes the next whole frame of input_ into pcm_; Later when a stream has not brought it
    // yet, End when the medium has ended or carries no more frames.
    Input DecodeFrame();
    Input Refill();
    void Consume(uint32_t bytes);
    bool SkipToNextSync();
    bool OpenHandle();
    // Rate, channels and profile alike: frames libfaad2 decodes with one configuration.
    static bool SameConfiguration(const AdtsHeader& a, const AdtsHeader& b);
    // Two channels in the decoded frame and in the stream (libfaad2 doubles a mono one).
    int32_t PcmStereo() const { return pcmChannels_ >= 2 && !pcmMono_ ? 1 : 0; }
    bool Reconfigure();
    void SkipTags();
    void MeasureFile();
    uint8_t* Convert(uint8_t* out, uint32_t frames);

    std::unique_ptr<MediaSource> media_;
    void* handle_ = nullptr;  // NeAACDecHandle
    bool local_ = true;
    bool inputEnded_ = false;
    uint32_t fileSize_ = 0;
    uint32_t audioStart_ = 0;  // of a local file, after its ID3v2 tags
    uint32_t inputLength_ = 0;
    uint32_t bytesWithoutFrame_ = 0;
    // The decoded frame not yet delivered: interleaved 16-bit samples of pcmChannels_.
    const int16_t* pcm_ = nullptr;
    uint32_t pcmFrames_ = 0;
    uint32_t pcmIndex_ = 0;
    uint32_t pcmChannels_ = 0;
    bool pcmMono_ = false;  // one channel in the stream, whatever pcmChannels_ says
    uint64_t framesOut_ = 0;     // sample frames decoded at the output rate since the start
    uint64_t frameBytes_ = 0;    // ADTS bytes of the decoded frames, for the bit rate
    uint64_t coreFrames_ = 0;    // ADTS frames decoded
    AdtsHeader core_;  // of the last frame decoded (sampleRate 0 before the first)
    bool reconfigured_ = false;  // a stream's new configuration has not given sound yet
    uint64_t secondsBefore_ = 0;  // played in a stream's earlier formats
    // A local file's frames as their headers count them: its length and average bit rate.
    uint64_t fileCoreSamples_ = 0;
    uint64_t fileFrameBytes_ = 0;
    uint32_t fileCoreRate_ = 0;
    uint8_t input_[kInputBytes];
};

}  // namespace vexacast
