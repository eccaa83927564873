#include "decoders/MpegTestMedia.h"

#include <mad.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/Media.h"

namespace mpegtest {

namespace {

std::string Quote(const std::string& path)
{
    return "'" + path + "'";
}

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

int16_t Round16(mad_fixed_t sample)
{
    long long v = static_cast<long long>(sample) + (1LL << (MAD_F_FRACBITS - 16));
    if (v >= MAD_F_ONE) {
        v = MAD_F_ONE - 1;
    } else if (v < -MAD_F_ONE) {
        v = -MAD_F_ONE;
    }
    return static_cast<int16_t>(v >> (MAD_F_FRACBITS + 1 - 16));
}

}  // namespace

bool MakeWav(const std::string& path, uint32_t sampleRate, int channels, double seconds)
{
    return media::WriteWav16(path, sampleRate, channels, media::Signal(sampleRate, channels, seconds));
}

bool EncodeCbr(const std::string& wav, const std::string& mp3, int kbps, bool mono, bool noTag)
{
    std::string options = "-b " + std::to_string(kbps) + (mono ? " -m m" : "") + (noTag ? " -t" : "");
    return media::Run("lame --quiet " + options + " " + Quote(wav) + " " + Quote(mp3));
}

bool EncodeVbr(const std::string& wav, const std::string& mp3)
{
    return media::Run("lame --quiet -V 4 " + Quote(wav) + " " + Quote(mp3));
}

bool EncodeLayer2(const std::string& wav, const std::string& mp2)
{
    return media::Run("ffmpeg -nostdin -loglevel error -y -i " + Quote(wav) +
                      " -c:a mp2 -b:a 192k -f mp2 " + Quote(mp2));
}

bool WriteLayer1(const std::string& path, int frames)
{
    // 12 × 384000 / 44100 slots of 4 bytes, without padding.
    const size_t frameBytes = 12 * 384000 / 44100 * 4;
    const double pi = 3.14159265358979323846;
    std::vector<uint8_t> file;
    for (int f = 0; f < frames; ++f) {
        BitWriter bits;
        bits.Put(0xFFF, 12);
        bits.Put(1, 1);   // MPEG-1
        bits.Put(3, 2);   // layer I
        bits.Put(1, 1);   // no CRC
        bits.Put(12, 4);  // 384 kbit/s
        bits.Put(0, 2);   // 44.1 kHz
        bits.Put(0, 2);   // no padding, private bit clear
        bits.Put(0, 2);   // stereo
        bits.Put(0, 6);   // mode extension, copyright, original, emphasis
        const int kAllocation = 14;  // 15-bit samples in subbands 0 and 1, nothing above
        for (int sb = 0; sb < 32; ++sb) {
            for (int ch = 0; ch < 2; ++ch) {
                bits.Put(sb < 2 ? kAllocation : 0, 4);
            }
        }
        for (int sb = 0; sb < 2; ++sb) {
            for (int ch = 0; ch < 2; ++ch) {
                bits.Put(static_cast<uint32_t>(4 + sb + ch), 6);
            }
        }
        const uint32_t top = (1u << (kAllocation + 1)) - 2;  // the all-ones code is forbidden
        for (int s = 0; s < 12; ++s) {
            double t = (f * 12 + s) / 150.0;
            for (int sb = 0; sb < 2; ++sb) {
                for (int ch = 0; ch < 2; ++ch) {
                    double v = 0.5 + 0.45 * std::sin(2 * pi * t * (1 + sb) * (1 + 0.5 * ch));
                    bits.Put(static_cast<uint32_t>(std::lround(v * top)), kAllocation + 1);
                }
            }
        }
        bits.bytes().resize(frameBytes, 0);
        file.insert(file.end(), bits.bytes().begin(), bits.bytes().end());
    }
    return media::WriteFile(path, file);
}

namespace {

const int kLayer3Kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};

}  // namespace

std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& bytes)
{
    std::vector<size_t> offsets;
    size_t at = 0;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && (bytes[at + 1] & 0xFE) == 0xFA &&
           ((bytes[at + 2] >> 2) & 3) == 0 && kLayer3Kbps[bytes[at + 2] >> 4] != 0) {
        offsets.push_back(at);
        at += 144 * 1000 * static_cast<size_t>(kLayer3Kbps[bytes[at + 2] >> 4]) / 44100 + ((bytes[at + 2] >> 1) & 1);
    }
    return offsets;
}

size_t ThirdDecodedFrameFrom(const std::vector<uint8_t>& bytes, size_t offset)
{
    std::vector<size_t> frames = FrameOffsets(bytes);
    std::vector<uint8_t> input(bytes.begin() + static_cast<long>(std::min(offset, bytes.size())), bytes.end());
    input.resize(input.size() + MAD_BUFFER_GUARD, 0);
    struct mad_stream stream;
    struct mad_frame frame;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_stream_buffer(&stream, input.data(), input.size());
    size_t result = frames.size();
    for (int decoded = 0; decoded < 3;) {
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error)) {
                continue;
            }
            break;
        }
        if (++decoded == 3) {
            auto at = offset + static_cast<size_t>(stream.this_frame - input.data());
            result = static_cast<size_t>(std::lower_bound(frames.begin(), frames.end(), at) - frames.begin());
        }
    }
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return result;
}

bool ShortenXingFrame(const std::string& vbr, const std::string& out)
{
    const int* kBitrates = kLayer3Kbps;
    std::vector<uint8_t> bytes = media::ReadFile(vbr);
    // MPEG-1 layer III, 44.1 kHz, two channels: 32 bytes of side information before the tag.
    if (bytes.size() < 500 || bytes[0] != 0xFF || (bytes[1] & 0xFE) != 0xFA || ((bytes[2] >> 2) & 3) != 0 ||
        std::string(bytes.begin() + 36, bytes.begin() + 40) != "Xing") {
        return false;
    }
    size_t oldSize = 144 * 1000 * static_cast<size_t>(kBitrates[bytes[2] >> 4]) / 44100 + ((bytes[2] >> 1) & 1);
    const size_t newSize = 144 * 32000 / 44100;  // 104 bytes: the tag, its counts and 56 of 100 entries
    std::vector<uint8_t> patched(bytes.begin(), bytes.begin() + static_cast<long>(newSize));
    patched[2] = static_cast<uint8_t>((1 << 4) | (patched[2] & 0x0D));  // 32 kbit/s, no padding
    patched.insert(patched.end(), bytes.begin() + static_cast<long>(oldSize), bytes.end());
    return media::WriteFile(out, patched);
}

Pcm DecodeReference(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> input(bytes);
    input.resize(bytes.size() + MAD_BUFFER_GUARD, 0);
    Pcm pcm;
    struct mad_stream stream;
    struct mad_frame frame;
    struct mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, input.data(), input.size());
    for (;;) {
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error)) {
                continue;
            }
            break;
        }
        mad_synth_frame(&synth, &frame);
        if (pcm.channels == 0) {
            pcm.channels = synth.pcm.channels;
            pcm.sampleRate = synth.pcm.samplerate;
        }
        for (unsigned i = 0; i < synth.pcm.length; ++i) {
            pcm.samples.push_back(Round16(synth.pcm.samples[0][i]));
            if (pcm.channels == 2) {
                pcm.samples.push_back(Round16(synth.pcm.samples[synth.pcm.channels == 2 ? 1 : 0][i]));
            }
        }
    }
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return pcm;
}

Difference Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t offset)
{
    Difference d;
    if (a.empty() || offset + a.size() > b.size()) {
        d.maxAbs = std::numeric_limits<int>::max();
        return d;
    }
    double sum = 0;
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int diff = b[offset + i] - a[i];
        d.maxAbs = std::max(d.maxAbs, std::abs(diff));
        sum += diff;
        squares += static_cast<double>(diff) * diff;
    }
    d.mean = sum / static_cast<double>(a.size());
    d.rms = std::sqrt(squares / static_cast<double>(a.size()));
    return d;
}

size_t BestOffset(const std::vector<int16_t>& haystack, const std::vector<int16_t>& needle, size_t from,
                  size_t to, size_t count)
{
    size_t best = from;
    long long bestCost = std::numeric_limits<long long>::max();
    count = std::min(count, needle.size());
    for (size_t offset = from; offset <= to && offset + count <= haystack.size(); ++offset) {
        long long cost = 0;
        for (size_t i = 0; i < count && cost < bestCost; ++i) {
            cost += std::abs(haystack[offset + i] - needle[i]);
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = offset;
        }
    }
    return best;
}

}  // namespace mpegtest
