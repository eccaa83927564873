#include "support/Comparison.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/Media.h"

namespace media {

Agreement Agree(const std::vector<int16_t>& decode, const std::vector<int16_t>& reference, int channels,
                size_t edgeFrames, long maxShift)
{
    Agreement result;
    const auto c = static_cast<size_t>(channels);
    const size_t refFrames = reference.size() / c;
    const size_t decFrames = decode.size() / c;
    if (refFrames <= 2 * edgeFrames + 4096) {
        return result;
    }
    const long guess = static_cast<long>(FirstNonZero(decode) / c) - static_cast<long>(FirstNonZero(reference) / c);
    // An anchor from the middle of the reference, found by the least squared difference.
    const size_t anchor = refFrames / 2;
    const size_t anchorFrames = 2048;
    double best = std::numeric_limits<double>::max();
    bool found = false;
    for (long shift = guess - maxShift; shift <= guess + maxShift; ++shift) {
        long at = static_cast<long>(anchor) + shift;
        if (at < 0 || static_cast<size_t>(at) + anchorFrames > decFrames) {
            continue;
        }
        double sum = 0;
        for (size_t i = 0; i < anchorFrames * c && sum < best; ++i) {
            double d = decode[static_cast<size_t>(at) * c + i] - reference[anchor * c + i];
            sum += d * d;
        }
        if (sum < best) {
            best = sum;
            result.offset = shift;
            found = true;
        }
    }
    if (!found) {
        return result;
    }
    double sum = 0;
    for (size_t f = edgeFrames; f + edgeFrames < refFrames; ++f) {
        long at = static_cast<long>(f) + result.offset;
        if (at < 0 || static_cast<size_t>(at) >= decFrames) {
            // The decode lacks a frame the reference has: not whole.
            return Agreement{};
        }
        for (size_t ch = 0; ch < c; ++ch) {
            int d = decode[static_cast<size_t>(at) * c + ch] - reference[f * c + ch];
            sum += double(d) * d;
            result.maxAbs = std::max(result.maxAbs, std::abs(d));
        }
        ++result.compared;
    }
    result.found = true;
    result.rms = std::sqrt(sum / double(result.compared * c));
    return result;
}

std::vector<int16_t> FfmpegSamples(const std::string& path, const std::string& decoder)
{
    std::string wav = path + ".ffmpeg.wav";
    std::string with = decoder.empty() ? "" : "-c:a " + decoder + " ";
    Wav decoded;
    if (!Run("ffmpeg -nostdin -loglevel error -y " + with + "-i '" + path + "' -c:a pcm_s16le '" + wav + "'") ||
        !ReadWav(wav, &decoded)) {
        return {};
    }
    return Samples16(decoded);
}

}  // namespace media
