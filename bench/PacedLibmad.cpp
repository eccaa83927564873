// The floor of any libmad player that is woken every 20 ms: the tests' bare decode loop, which
// sleeps to each 20 ms due time and then decodes and rounds just what has fallen due, with no
// output, no dither, no threads and no messages.
//
// Usage: paced_libmad FILE SECONDS
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "decoders/MpegTestMedia.h"

namespace {

constexpr long kTickNs = 20'000'000;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: paced_libmad FILE SECONDS\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() + MAD_BUFFER_GUARD, 0);
    const long ticks = std::atol(argv[2]) * 1'000'000'000L / kTickNs;

    std::vector<int16_t> pcm(1152 * 2);
    volatile int16_t sink = 0;
    uint64_t due = 0;
    uint64_t decoded = 0;
    long tick = 0;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    // Sleeps to the next tick whenever what is decoded covers what has fallen due.
    auto sleepWhileAhead = [&] {
        while (decoded >= due) {
            if (tick++ == ticks) {
                return false;
            }
            next.tv_nsec += kTickNs;
            if (next.tv_nsec >= 1'000'000'000L) {
                next.tv_nsec -= 1'000'000'000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            due += 44100 * kTickNs / 1'000'000'000L;
        }
        return true;
    };
    if (sleepWhileAhead()) {
        mpegtest::DecodeFrames(bytes.data(), bytes.size(), [&](const mad_stream&, const mad_pcm& frame) {
            const mad_fixed_t* left = frame.samples[0];
            const mad_fixed_t* right = frame.samples[frame.channels == 2 ? 1 : 0];
            for (unsigned i = 0; i < frame.length; ++i) {
                pcm[2 * i] = mpegtest::Round16(left[i]);
                pcm[2 * i + 1] = mpegtest::Round16(right[i]);
            }
            sink = pcm[0];
            decoded += frame.length;
            return sleepWhileAhead();
        });
    }
    std::printf("decoded_s=%.2f\n", static_cast<double>(decoded) / 44100);
    return sink == 12345 ? 1 : 0;
}
