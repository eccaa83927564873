#include "decoders/MpegTestMedia.h"

#include <mad.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/Media.h"

namespace mpegtest {

bool MakeWav(const std::string& path, uint32_t sampleRate, int channels, double seconds)
{
    return media::WriteWav16(path, sampleRate, channels, media::Signal(sampleRate, channels, seconds));
}

bool EncodeCbr(const std::string& wav, const std::string& mp3, int kbps, bool mono, bool noTag)
{
    std::string options = "-b " + std::to_string(kbps) + (mono ? " -m m" : "") + (noTag ? " -t" : "");
    return media::Encode("lame --quiet " + options + " {in} {out}", wav, mp3);
}

bool EncodeVbr(const std::string& wav, const std::string& mp3)
{
    return media::Encode("lame --quiet -V 4 {in} {out}", wav, mp3);
}

bool EncodeLayer2(const std::string& wav, const std::string& mp2)
{
    return media::Encode("ffmpeg -nostdin -loglevel error -y -i {in} -c:a mp2 -b:a 192k -f mp2 {out}", wav, mp2);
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
    size_t result = frames.size();
    int decoded = 0;
    DecodeFrames(input.data(), input.size(), [&](const struct mad_stream& stream, const struct mad_pcm&) {
        if (++decoded < 3) {
            return true;
        }
        auto at = offset + static_cast<size_t>(stream.this_frame - input.data());
        result = static_cast<size_t>(std::lower_bound(frames.begin(), frames.end(), at) - frames.begin());
        return false;
    });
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

bool RepeatVbr(const std::string& vbr, const std::string& out, int copies)
{
    std::vector<uint8_t> bytes = media::ReadFile(vbr);
    std::vector<size_t> frames = FrameOffsets(bytes);
    if (frames.size() < 2) {
        return false;
    }
    // The tag follows the side information: 17 bytes for one channel, 32 for two.
    size_t tag = 4 + (((bytes[3] >> 6) == 3) ? 17 : 32);
    if (std::string(bytes.begin() + static_cast<long>(tag), bytes.begin() + static_cast<long>(tag) + 4) != "Xing" ||
        (bytes[tag + 7] & 0x7) != 0x7) {
        return false;
    }
    std::vector<uint8_t> file(bytes.begin(), bytes.begin() + static_cast<long>(frames[1]));
    std::vector<size_t> starts = {0};
    for (int copy = 0; copy < copies; ++copy) {
        for (size_t f = 1; f < frames.size(); ++f) {
            starts.push_back(file.size() + frames[f] - frames[1]);
        }
        file.insert(file.end(), bytes.begin() + static_cast<long>(frames[1]), bytes.end());
    }
    auto put32 = [&file](size_t at, size_t v) {
        for (int i = 0; i < 4; ++i) {
            file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
        }
    };
    size_t audioFrames = starts.size() - 1;
    put32(tag + 8, audioFrames);
    put32(tag + 12, file.size());
    for (size_t i = 0; i < 100; ++i) {
        size_t at = starts[1 + audioFrames * i / 100];
        file[tag + 16 + i] = static_cast<uint8_t>(std::min<size_t>(255, at * 256 / file.size()));
    }
    return media::WriteFile(out, file);
}

Pcm DecodeReference(const std::vector<uint8_t>& bytes)
{
    return DecodeReference(bytes, 0);
}

Pcm DecodeReference(const std::vector<uint8_t>& bytes, size_t from)
{
    std::vector<uint8_t> input(bytes);
    input.resize(bytes.size() + MAD_BUFFER_GUARD, 0);
    Pcm pcm;
    const uint8_t* start = input.data();
    DecodeFrames(input.data(), input.size(), [&](const struct mad_stream& stream, const struct mad_pcm& frame) {
        if (static_cast<size_t>(stream.this_frame - start) < from) {
            return true;
        }
        if (pcm.channels == 0) {
            pcm.channels = frame.channels;
            pcm.sampleRate = frame.samplerate;
        }
        for (unsigned i = 0; i < frame.length; ++i) {
            pcm.samples.push_back(Round16(frame.samples[0][i]));
            if (pcm.channels == 2) {
                pcm.samples.push_back(Round16(frame.samples[frame.channels == 2 ? 1 : 0][i]));
            }
        }
        return true;
    });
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

long FindWithin(const std::vector<int16_t>& haystack, const std::vector<int16_t>& needle, int tolerance,
                size_t from)
{
    for (size_t offset = from; offset + needle.size() <= haystack.size(); ++offset) {
        size_t i = 0;
        while (i < needle.size() && std::abs(haystack[offset + i] - needle[i]) <= tolerance) {
            ++i;
        }
        if (i == needle.size()) {
            return static_cast<long>(offset);
        }
    }
    return -1;
}

long LocateWhole(const std::vector<int16_t>& played, const std::vector<int16_t>& expected, int tolerance)
{
    const size_t kAnchor = 4096;
    size_t loud = 0;
    while (loud < expected.size() && std::abs(expected[loud]) < 4000) {
        ++loud;
    }
    loud -= loud % 2;  // a whole stereo frame
    if (loud + kAnchor > expected.size()) {
        return -1;
    }
    std::vector<int16_t> anchor(expected.begin() + static_cast<long>(loud),
                                expected.begin() + static_cast<long>(loud + kAnchor));
    for (long at = FindWithin(played, anchor, tolerance, loud); at >= 0;
         at = FindWithin(played, anchor, tolerance, static_cast<size_t>(at) + 1)) {
        auto start = static_cast<size_t>(at) - loud;
        if (Compare(expected, played, start).maxAbs <= tolerance) {
            return static_cast<long>(start);
        }
    }
    return -1;
}

}  // namespace mpegtest
