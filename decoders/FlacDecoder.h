// The decoder of FLAC over libFLAC: local native and Ogg FLAC files (seekable through libFLAC's
// seek table or bisection, the length from STREAMINFO; a chained Ogg FLAC file plays its links in
// turn, each as a medium of its own to libFLAC, its length their sum and a seek landing inside
// the link the time falls in) and network streams of either kind,
// joined at a frame when a station's STREAMINFO went by before the listener came, Ogg FLAC ones
// across the links of a chain, each link's ARTIST and TITLE told as the stream title. One or two
// channels at any rate, as 16-bit PCM: wider samples through the shared noise-shaped dither
// (Dither.h), never cut. A stream's frames of another rate or channel count change the format
// record before any of their sound is delivered. Owns the media source of the open medium and its
// AudioFormat record. Engine thread only.
#pragma once

#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoders/Decoder.h"
#include "decoders/FlacStreamInput.h"
#include "decoders/OggFlacLinks.h"

namespace vexacast {

class FlacDecoder final : public Decoder {
public:
    static constexpr uint32_t kMaxChannels = 2;
    // What a native stream gathers before a frame is decoded when no STREAMINFO named its
    // largest frame: twice the most bytes a frame took so far, within these bounds (a stereo
    // 24-bit frame of 4608 samples, stored verbatim, is under 28 KB).
    static constexpr size_t kMinFrameBytes = 16384;
    static constexpr size_t kMaxFrameBytes = 65536;
    // A stream that brings this many bytes without a frame carries no FLAC: its medium ends.
    static constexpr uint64_t kMaxBytesWithoutFrame = 1u << 20;
    // Consecutive decoding steps without a frame after which the medium counts as ended.
    static constexpr int kMaxReadFailures = 64;

    FlacDecoder() = default;
    ~FlacDecoder() override;

    // A local path is opened as a file, which needs its STREAMINFO; a network name through a
    // media source (OpenMedia).
    int32_t Open(const char* name, platform::WindowHandle notifyWindow, bool directMedia = true,
                 const StreamLimits& limits = {}) override;
    // A stream: 1 once its first frame decoded, of one or two channels.
    int32_t OpenMedia(std::unique_ptr<MediaSource> media, platform::WindowHandle notifyWindow) override;
    int32_t Read(void* destination, uint32_t* count) override;
    void Rebuffer() override;
    // Local files: to position / scale of the samples, held to 0..1.
    void Seek(int32_t position, int32_t scale) override;
    // A local file's bit rate from its bytes but the metadata over its length; a stream's from
    // the bytes received so far over the time decoded, its length the time played.
    AudioFormat* Format() override;
    int32_t Position() override;
    void Close() override;

private:
    enum class Step { Frame, Later, End };

    static FLAC__StreamDecoderReadStatus ReadCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                      void* client);
    static FLAC__StreamDecoderSeekStatus SeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client);
    static FLAC__StreamDecoderTellStatus TellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client);
    static FLAC__StreamDecoderLengthStatus LengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                          void* client);
    static FLAC__bool EofCallback(const FLAC__StreamDecoder*, void* client);
    static FLAC__StreamDecoderWriteStatus WriteCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* client);
    static void MetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client);
    static void ErrorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    // Starts libFLAC on the medium (Ogg for a local file that begins with a page; a stream is
    // native here) and decodes up to the first frame, whose format the record takes.
    bool Start(bool ogg);
    // Decodes the next frame into pcm_.
    Step DecodeFrame();
    // The next link of a chained Ogg stream: its metadata read as a new stream's; false when it
    // is one the decoder refuses.
    bool EnterLink();
    // A local chained file's link: libFLAC starts on its bytes and reads its metadata; false
    // when it is one the decoder refuses.
    bool EnterFileLink(size_t link);
    // A chained file's seek: into the link the fraction of its length falls in.
    void SeekChained(double fraction);
    // A stream's ARTIST and TITLE, told to the host when they changed.
    void TellTitle(const FLAC__StreamMetadata_VorbisComment& comment);
    // A local file's ReplayGain fields.
    void TakeGain(const FLAC__StreamMetadata_VorbisComment& comment);
    FLAC__StreamDecoderWriteStatus TakeFrame(const FLAC__Frame& frame, const FLAC__int32* const buffer[]);
    // Takes the format of the frame in pcm_; false when it is the record's already.
    bool EnterFormat();
    double PlayedSeconds() const;

    FLAC__StreamDecoder* decoder_ = nullptr;
    std::unique_ptr<MediaSource> media_;
    std::unique_ptr<FlacStreamInput> input_;  // a stream's; null for a local file
    platform::WindowHandle window_ = nullptr;  // a stream's, told its titles
    std::string lastTitle_;
    platform::FileHandle file_ = platform::kInvalidFile;  // a local file's, owned by media_
    bool open_ = false;
    // STREAMINFO as the medium tells it (0 where it does not).
    uint64_t totalSamples_ = 0;
    uint32_t maxFrameBytes_ = 0;
    uint32_t infoChannels_ = 0;
    uint64_t metadataBytes_ = 0;  // "fLaC" and the metadata blocks: no sound, whatever they hold
    int64_t fileSize_ = 0;
    // A local file's links (one for a native file or an Ogg file of one link), the one libFLAC
    // reads, its bytes in the file and the seconds of those before it (of a stream: played
    // before this decoder took it over).
    std::vector<OggFlacLink> links_;
    size_t link_ = 0;
    uint64_t linkStart_ = 0;
    uint64_t linkEnd_ = 0;
    uint64_t filePosition_ = 0;
    double linkSeconds_ = 0;
    // The decoded frame not yet delivered, as 16-bit output samples, and its format.
    std::vector<uint8_t> pcm_;
    size_t pcmAt_ = 0;
    uint32_t pcmRate_ = 0;
    uint32_t pcmChannels_ = 0;
    bool refused_ = false;      // a frame of more channels than the output has
    uint64_t bytesWithoutFrame_ = 0;  // handed to libFLAC since the last frame
    uint64_t largestFrame_ = 0;       // the most bytes a frame of a stream took
    uint64_t framesOut_ = 0;      // sample frames of the current format delivered (or sought past)
    double secondsBefore_ = 0;  // played in earlier formats
};

}  // namespace vexacast
