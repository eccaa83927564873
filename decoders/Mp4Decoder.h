// The decoder of local MP4 audio files (.m4a, .mp4, .m4b; progressive, with the movie box at the
// front or at the end, or fragmented): libavformat's MP4 demuxer reads the file through the
// media source's file, and libfaad2 decodes the first AAC track (AAC-LC, HE-AAC v1 and v2) from
// its AudioSpecificConfig, as 16-bit PCM at the track's output rate, stereo or mono as its first
// decoded frame has it. Times follow the track's own timestamps: the length is the container's,
// a seek lands on the sample, and the encoder's priming and padding that an edit list or an
// iTunSMPB tag records are not played (unless VEXACAST_GAPLESS is 0). A file without an AAC
// track does not open. Owns the media source, the demuxer and its AudioFormat record. Engine
// thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "decoders/Decoder.h"
#include "platform/File.h"

namespace vexacast {

class AvDemuxer;
struct AvLibrary;
struct Mp4Contents;
struct Mp4Track;

class Mp4Decoder final : public Decoder {
public:
    // Consecutive packets libfaad2 refuses after which the file counts as ended.
    static constexpr int kMaxBadPackets = 64;
    // Packets decoded before a seek's target and not played: libfaad2 overlaps each frame with
    // the one before, and spectral band replication carries state over a few more.
    static constexpr int kSeekPreroll = 1;
    static constexpr int kSbrSeekPreroll = 3;

    Mp4Decoder();
    ~Mp4Decoder() override;

    int32_t Open(const char* name, platform::WindowHandle notifyWindow = nullptr, bool directMedia = true,
                 const StreamLimits& limits = {}) override;
    int32_t Read(void* destination, uint32_t* count) override;
    // To position / scale of the length, held to 0..1: the samples from there on are those a
    // decode from the start gives.
    void Seek(int32_t position, int32_t scale) override;
    // The length from the container, the bit rate from the track's figure (else its bytes over
    // its length).
    AudioFormat* Format() override;
    int32_t Position() override;
    void Close() override;

private:
    // The demuxer's byte source: the media source's file, and where in it the demuxer is.
    struct FileInput {
        platform::FileHandle file = platform::kInvalidFile;
        int64_t size = 0;
        int64_t at = 0;
    };
    static int ReadInput(void* opaque, uint8_t* destination, int count);
    static int64_t SeekInput(void* opaque, int64_t offset, int whence);

    // Back to the state of a decoder that has opened nothing.
    void Reset();
    bool OpenTrack();
    bool PlausibleIndex() const;
    // The next packet of the track decoded into pcm_; false at the end of the file.
    bool DecodePacket();
    bool ReadPacket();
    // Timestamps of the track (less the priming an iTunSMPB tag tells) to and from samples at the
    // output rate, where sample 0 is the first one of the sound.
    int64_t ToOutput(int64_t timestamp) const;
    int64_t FromOutput(int64_t sample) const;
    void TakeExactLength(const Mp4Contents& contents, const Mp4Track& track);
    void TakeLength();

    const AvLibrary* av_ = nullptr;
    std::unique_ptr<MediaSource> media_;
    FileInput input_;
    std::unique_ptr<AvDemuxer> demuxer_;
    int track_ = -1;
    void* handle_ = nullptr;  // NeAACDecHandle
    uint32_t channelConfig_ = 0;  // of the AudioSpecificConfig: 1 for mono
    bool sbr_ = false;            // spectral band replication (HE-AAC) in the frames
    int64_t timeBaseNum_ = 1;
    int64_t timeBaseDen_ = 1;
    // An iTunSMPB tag's priming and length of the sound, in the track's time base.
    int64_t primingTimestamps_ = 0;
    int64_t tagLength_ = 0;
    int64_t exactLength_ = 0;  // the edit list's length made exact, in the track's time base
    bool firstPacket_ = true;
    bool stereoKnown_ = false;
    bool gapless_ = true;
    int64_t length_ = 0;       // output samples of the sound; 0 unknown
    int64_t lengthLimit_ = 0;  // where the output ends (gapless), or 0: at the last packet
    int64_t skipTo_ = 0;       // output before this sample is decoded but not played
    int64_t next_ = 0;         // the sample the next one delivered is
    int64_t decodedEnd_ = 0;   // the sample after the last one decoded, for packets without a time
    int badPackets_ = 0;
    bool ended_ = false;
    // The decoded packet not yet delivered: interleaved 16-bit samples of pcmChannels_, the
    // first at sample pcmStart_.
    const int16_t* pcm_ = nullptr;
    uint32_t pcmFrames_ = 0;
    uint32_t pcmIndex_ = 0;
    uint32_t pcmChannels_ = 0;
    int64_t pcmStart_ = 0;
    uint32_t packetFrames_ = 0;  // output frames of one packet
    uint64_t trackBytes_ = 0;    // of the packets read, for a bit rate the track does not tell
    uint64_t trackTimestamps_ = 0;
};

}  // namespace vexacast
