// MPEG audio for the decoder tests: fixtures made at test time by the installed encoders (or,
// where none exists, written here frame by frame), and an independent decode by a bare libmad
// loop with plain rounding to compare the adapter against.
#pragma once

#include <mad.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace mpegtest {

// Most significant bit first, as MPEG audio is written.
class BitWriter {
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) {
                bytes_.push_back(0);
            }
            if (((value >> i) & 1) != 0) {
                bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80 >> (used_ % 8)));
            }
            ++used_;
        }
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
};

// The bare libmad loop: every frame of input (which ends in MAD_BUFFER_GUARD zeros) decoded, what
// libmad can skip skipped, each frame synthesized and handed to frame(stream, pcm), which returns
// false to stop.
template <class Frame>
void DecodeFrames(const uint8_t* input, size_t size, Frame&& frame)
{
    struct mad_stream stream;
    struct mad_frame decoded;
    struct mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&decoded);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, input, size);
    for (;;) {
        if (mad_frame_decode(&decoded, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error)) {
                continue;
            }
            break;
        }
        mad_synth_frame(&synth, &decoded);
        if (!frame(static_cast<const struct mad_stream&>(stream), static_cast<const struct mad_pcm&>(synth.pcm))) {
            break;
        }
    }
    mad_frame_finish(&decoded);
    mad_stream_finish(&stream);
}

// Plain rounding to 16 bits, clipped.
inline int16_t Round16(mad_fixed_t sample)
{
    int64_t v = int64_t{sample} + (int64_t{1} << (MAD_F_FRACBITS - 16));
    v = v >= MAD_F_ONE ? MAD_F_ONE - 1 : (v < -MAD_F_ONE ? -MAD_F_ONE : v);
    return static_cast<int16_t>(v >> (MAD_F_FRACBITS + 1 - 16));
}

// The bare libmad decode below plays every frame, a Xing or Info frame and the encoder's delay
// and padding too: a test compared with it asks the module to play them (VEXACAST_GAPLESS=0),
// before the module opens anything.
inline void PlayEveryFrame()
{
    ::setenv("VEXACAST_GAPLESS", "0", 1);
}

// The shared deterministic signal as a 16-bit WAV file.
bool MakeWav(const std::string& path, uint32_t sampleRate, int channels, double seconds);
// lame: constant bit rate (with its "Info" tag unless noTag), or VBR with a Xing header.
bool EncodeCbr(const std::string& wav, const std::string& mp3, int kbps, bool mono = false, bool noTag = false);
bool EncodeVbr(const std::string& wav, const std::string& mp3);
// ffmpeg's layer II encoder.
bool EncodeLayer2(const std::string& wav, const std::string& mp2);
// Layer I frames at 384 kbit/s, 44.1 kHz stereo, written bit by bit: no encoder for it is at
// hand. Two low subbands carry a deterministic slow signal.
bool WriteLayer1(const std::string& path, int frames);
// The VBR file with its Xing frame cut down to 32 kbit/s, too short for the table of contents
// it still flags. False when the input does not start with a Xing frame.
bool ShortenXingFrame(const std::string& vbr, const std::string& out);

// The audio frames of a lame VBR file repeated `copies` times behind its Xing frame, whose frame
// count, byte count and table of contents are made to tell the whole, as lame writes them: a
// long file without a long encode.
bool RepeatVbr(const std::string& vbr, const std::string& out, int copies);

// Where each frame of an MPEG-1 layer III file at 44.1 kHz starts, walked header by header from
// byte 0; stops at the first byte that is not a frame header.
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& bytes);
// Where a fresh libmad stream started at byte offset decodes its third frame (two prime the
// decoder after a seek): the index of that frame among FrameOffsets, or the frame count.
size_t ThirdDecodedFrameFrom(const std::vector<uint8_t>& bytes, size_t offset);

// Interleaved 16-bit PCM as the adapter lays it out: the first frame's channel count decides;
// a one-channel frame in a two-channel medium feeds both channels.
struct Pcm {
    uint32_t sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};
// Every frame of the bytes (followed by MAD_BUFFER_GUARD zeros) decoded, each sample rounded to
// 16 bits and clipped.
Pcm DecodeReference(const std::vector<uint8_t>& bytes);
// The same, keeping the sound of the frames that start at `from` or later: those before prime
// the decoder.
Pcm DecodeReference(const std::vector<uint8_t>& bytes, size_t from);

// How far the dithered output may stray from plain rounding. Each quantisation error of the
// triangular dither is under 1.5 steps; the output carries the newest one and the three before
// it weighted 1, 1/2 and 1/2, so it lies under 4.5 steps from the exact value and under 5 from
// its rounding.
constexpr int kDitherTolerance = 4;

struct Difference {
    int maxAbs = 0;
    double rms = 0;
    double mean = 0;
};
// Compares b with a from offset on, over a's whole length (b must be long enough).
Difference Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t offset = 0);
// The first offset from `from` on where every sample of needle lies within tolerance of
// haystack's, or -1.
long FindWithin(const std::vector<int16_t>& haystack, const std::vector<int16_t>& needle, int tolerance,
                size_t from = 0);
// Where the whole of expected lies in played within tolerance, anchored at expected's first loud
// stretch (dithered silence matches anywhere), or -1.
long LocateWhole(const std::vector<int16_t>& played, const std::vector<int16_t>& expected, int tolerance);

}  // namespace mpegtest
