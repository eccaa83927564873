// The decoder of MPEG audio (layers I, II and III) over libmad's low-level interface: probes the
// first frames behind the ID3v2 tags for the format and a Xing header, decodes straight into the
// caller's region as 16-bit little-endian PCM with noise-shaped dither, seeks on a 0..100 scale
// and refines its length estimate while playing; the length and the seeks count the audio alone,
// without the tags around it. Owns the media source of the open medium and its AudioFormat
// record. Engine thread only.
#pragma once

#include <mad.h>

#include <cstdint>
#include <memory>
#include <functional>

#include "decoders/Decoder.h"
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

private:
    // A stream with a length: the source moves to the time at fraction of it.
    void SeekStream(double fraction);
    enum class Input { Ready, Later, End };

    bool Probe(struct mad_header* found);
    uint32_t ScanLimit() const;
    uint32_t ReadTrailingTags();
    uint32_t AudioBytes() const;
    Input DecodeFrame();
    // 1 for every mode but a single channel (dual channel and joint stereo play as two).
    static int32_t StereoOf(const struct mad_header& header) { return header.mode == MAD_MODE_SINGLE_CHANNEL ? 0 : 1; }
    bool OtherFormat(const struct mad_header& header) const;
    Input ConfirmFormat();
    Input Refill();
    Input Fill();
    uint8_t* Convert(uint8_t* out, uint32_t frames);

    MpegSource source_;
    std::unique_ptr<MediaSource> media_;  // what source_ reads when a name was opened
    bool open_ = false;
    uint32_t fileSize_ = 0;
    // Local media: the bytes of the tags before and after the audio, which neither the length
    // nor a seek counts.
    uint32_t audioStart_ = 0;
    uint32_t trailingTags_ = 0;
    XingHeader xing_;
    struct mad_stream stream_ {};
    struct mad_frame frame_ {};
    struct mad_synth synth_ {};
    uint32_t pcmIndex_ = 0;
    // frame_ holds a decoded frame of a stream's new format, not yet synthesized: its sound
    // follows in the next read, once the format record tells it.
    bool held_ = false;
    mad_timer_t elapsed_ = mad_timer_zero;
    mad_timer_t totalTime_ = mad_timer_zero;
    uint32_t bitrateSum_ = 0;
    uint32_t framesDecoded_ = 0;
    // The source has ended and MAD_BUFFER_GUARD zeros follow the last bytes in input_.
    bool inputEnded_ = false;
    uint32_t bytesWithoutFrame_ = 0;  // read from the source since the last decoded frame
    uint32_t inputLength_ = 0;
    uint8_t input_[kInputBytes + MAD_BUFFER_GUARD];
};

}  // namespace vexacast
