// The floor of any libmad player that is woken every 20 ms: a bare decode loop that sleeps to
// each 20 ms due time and then decodes and rounds just what has fallen due, with no output, no
// dither, no threads and no messages.
//
// Usage: paced_libmad FILE SECONDS
#include <mad.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr long kTickNs = 20'000'000;

int16_t Round16(mad_fixed_t sample)
{
    sample += 1L << (MAD_F_FRACBITS - 16);
    if (sample >= MAD_F_ONE) {
        sample = MAD_F_ONE - 1;
    } else if (sample < -MAD_F_ONE) {
        sample = -MAD_F_ONE;
    }
    return static_cast<int16_t>(sample >> (MAD_F_FRACBITS + 1 - 16));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: paced_libmad FILE SECONDS\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() + MAD_BUFFER_GUARD, 0);
    const long ticks = std::atol(argv[2]) * 1'000'000'000L / kTickNs;

    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, bytes.data(), bytes.size());
    std::vector<int16_t> pcm(1152 * 2);
    volatile int16_t sink = 0;
    uint64_t due = 0;
    uint64_t decoded = 0;
    bool more = true;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (long tick = 0; tick < ticks && more; ++tick) {
        next.tv_nsec += kTickNs;
        if (next.tv_nsec >= 1'000'000'000L) {
            next.tv_nsec -= 1'000'000'000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        due += 44100 * kTickNs / 1'000'000'000L;
        while (decoded < due) {
            if (mad_frame_decode(&frame, &stream) != 0) {
                if (MAD_RECOVERABLE(stream.error)) {
                    continue;
                }
                more = false;
                break;
            }
            mad_synth_frame(&synth, &frame);
            const mad_fixed_t* left = synth.pcm.samples[0];
            const mad_fixed_t* right = synth.pcm.samples[synth.pcm.channels == 2 ? 1 : 0];
            for (unsigned i = 0; i < synth.pcm.length; ++i) {
                pcm[2 * i] = Round16(left[i]);
                pcm[2 * i + 1] = Round16(right[i]);
            }
            sink = pcm[0];
            decoded += synth.pcm.length;
        }
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    std::printf("decoded_s=%.2f\n", static_cast<double>(decoded) / 44100);
    return sink == 12345 ? 1 : 0;
}
