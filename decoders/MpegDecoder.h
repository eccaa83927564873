// The decoder of MPEG audio (layers I, II and III) over libmad's low-level interface: probes the
// first frames behind the ID3v2 tags (and any junk) for the format, a Xing header and LAME's
// extension, decodes straight into the caller's region as 16-bit little-endian PCM with
// noise-shaped dither, seeks on a 0..100 scale and refines its length estimate while playing; the
// length and the seeks count the audio alone, without the tags around it. A frame found after a
// lost sync (at the start, after a seek, in junk) is taken as audio only when the header behind
// it is of the same stream. With LAME's extension a local file's encoder delay and padding are
// not played (gapless; VEXACAST_GAPLESS=0 plays them). Owns the media source of the open medium and its
// AudioFormat record. Engine thread only.
#pragma once

#include <mad.h>

#include <cstdint>
#include <memory>
#include <functional>
#include <optional>

#include "decoders/Decoder.h"
#include "decoders/MpegFrameIndex.h"
#include "decoders/MpegStream.h"

namespace vexacast {

// How the adapter reaches its bytes: the media source of an opened name, or any reader a test
// or benchmark hands over. read follows the media source's Read; local false means the bytes
// cannot be read again (no seek, no size).
struct MpegSource {
    std::function<int32_t(void* destination, uint32_t count, uint32_t* delivered)> read;
    // Optional, for a source that cannot be read again: takes what has arrived without waiting,
    // 1 with nothing delivered when nothing is there yet. Decoding uses it so that a slow stream
    // never holds the caller; the probe waits with read.
    std::function<int32_t(void* destination, uint32_t count, uint32_t* delivered)> readReady;
    // Optional: the listener ran out of sound (see Rebuffer).
    std::function<void()> rebuffer;
    std::function<void(int32_t offset)> seek;
    std::function<uint32_t()> size;
    std::function<void()> close;  // called once by Close
    // Optional, for a stream that plays like a file: its length in ms (0: none) and the move to a
    // time in it.
    std::function<uint32_t()> lengthMs;
    std::function<void(uint32_t ms)> seekTime;
    bool local = true;
};

class MpegDecoder final : public Decoder {
public:
    static constexpr uint32_t kInputBytes = 40000;
    static constexpr uint32_t kProbeBytes = 8192;
    // A source may never end (a network stream, or a device behind a local name) or be huge:
    // once it has brought this many bytes without a frame (beyond the ID3v2 tags at its start),
    // it is not MPEG audio and the probe fails or the medium ends. A network stream is judged
    // soon; a local file may hold more before its audio (a second tag, junk), and scanning what
    // it holds costs little: 16 MB take libmad some milliseconds.
    static constexpr uint32_t kMaxBytesWithoutFrame = 65536;
    static constexpr uint32_t kMaxLocalBytesWithoutFrame = 16u << 20;

    MpegDecoder() = default;
    ~MpegDecoder() override { Close(); }

    // 1 when a decodable frame was found; the format is then fixed.
    int32_t Open(const char* name, platform::WindowHandle notifyWindow = nullptr, bool directMedia = true,
                 const StreamLimits& limits = {}) override;
    // Open over an opened media source, local or network.
    int32_t OpenMedia(std::unique_ptr<MediaSource> media, platform::WindowHandle notifyWindow = nullptr) override;
    // Open over a reader of the caller's; Close calls its close.
    int32_t OpenSource(MpegSource source);
    int32_t Read(void* destination, uint32_t* count) override;
    void Rebuffer() override;
    // Local media only.
    void Seek(int32_t position, int32_t scale) override;
    // Refreshes the length from the average bit rate unless a Xing frame count fixed it.
    AudioFormat* Format() override;
    int32_t Position() override;
    void Close() override;

    // The Xing header the probe found (flags 0 when none); for tests.
    const XingHeader& Xing() const { return xing_; }
    // libmad's own delay: its output lags the encoder's input by this many samples.
    static constexpr uint32_t kDecoderDelay = 529;

private:
    // A stream with a length: the source moves to the time at fraction of it.
    void SeekStream(double fraction);
    enum class Input { Ready, Later, End };

    bool Probe(struct mad_header* found);
    // The medium's encoder delay and padding, where LAME's extension tells them (and its bytes
    // are the file's).
    void TakeLameTag(const LameTag& tag, const struct mad_header& header);
    uint32_t ScanLimit() const;
    uint32_t ReadTrailingTags();
    // Reads of a local source at an offset; they leave it there.
    ReadAt SourceReader();
    uint32_t AudioBytes() const;
    // The header of the next frame that is audio, in frame_.header (its data not yet decoded).
    Input NextHeader();
    Input DecodeFrame();
    // 1 for every mode but a single channel (dual channel and joint stereo play as two).
    static int32_t StereoOf(const struct mad_header& header) { return header.mode == MAD_MODE_SINGLE_CHANNEL ? 0 : 1; }
    bool OtherFormat(const struct mad_header& header) const;
    Input Refill();
    Input Fill();
    uint8_t* Convert(uint8_t* out, uint32_t frames);
    // Local media: where a seek lands, by the frame index (VBR) or by the bytes (CBR).
    void SeekToFrame(double fraction);
    void SeekByBytes(double fraction);
    // Starts decoding again at offset of the source, nothing held.
    void Restart(uint64_t offset);
    // The decoded sample index `samples` (counted from the first frame's first) as the time.
    void SetElapsed(uint64_t samples);
    uint64_t TotalSamples() const;
    // The source's offset of a byte of input_.
    uint64_t OffsetOf(const unsigned char* at) const;

    MpegSource source_;
    std::unique_ptr<MediaSource> media_;  // what source_ reads when a name was opened
    bool open_ = false;
    uint32_t fileSize_ = 0;
    // Local media: the bytes of the tags (and junk) before the audio and of the tags after it,
    // which neither the length nor a seek counts; the source is read up to those behind it.
    uint32_t audioStart_ = 0;
    uint32_t trailingTags_ = 0;
    uint64_t readPosition_ = 0;  // of a local source: where the next read starts
    XingHeader xing_;
    std::optional<LameTag> lame_;  // what the probe found
    struct mad_stream stream_ {};
    struct mad_frame frame_ {};
    struct mad_synth synth_ {};
    uint32_t pcmIndex_ = 0;
    // frame_ holds a decoded frame of a stream's new format, not yet synthesized: its sound
    // follows in the next read, once the format record tells it.
    bool held_ = false;
    // The header at stream_.next_frame follows the frame last taken, of the stream of last_.
    bool inSync_ = false;
    MpegFrameHeader last_;
    mad_timer_t elapsed_ = mad_timer_zero;
    mad_timer_t totalTime_ = mad_timer_zero;
    uint32_t bitrateSum_ = 0;
    uint32_t framesDecoded_ = 0;
    // The frames' bit rates vary: seeks go by the frame index rather than by the bytes.
    bool vbr_ = false;
    uint32_t probedBitrate_ = 0;
    uint32_t frameSamples_ = 0;     // per channel, of the probed stream
    double frameBytes_ = 0;         // a frame's length at the probed bit rate, padding averaged
    MpegFrameHeader firstFrame_;
    MpegFrameIndex index_;
    // Decoded samples (per channel, counted from the first frame's first) up to the end of
    // synth_'s: where the sound is, for what gapless playback leaves out.
    uint64_t decoded_ = 0;
    // Gapless: the decoded samples before the first that plays (the Xing or Info frame, the
    // encoder's delay and libmad's), and where the last that plays ends (0: at the end of the
    // medium); leadTime_ is lead_ as time. All zero otherwise.
    uint64_t lead_ = 0;
    uint64_t end_ = 0;
    mad_timer_t leadTime_ = mad_timer_zero;
    // The source has ended and MAD_BUFFER_GUARD zeros follow the last bytes in input_.
    bool inputEnded_ = false;
    uint32_t bytesWithoutFrame_ = 0;  // read from the source since the last decoded frame
    uint32_t inputLength_ = 0;
    uint8_t input_[kInputBytes + MAD_BUFFER_GUARD];
};

}  // namespace vexacast
