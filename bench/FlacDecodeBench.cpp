// Throughput of the FLAC decoder's Read on a whole file, in the output's 20 ms regions of
// 44.1 kHz stereo (3,528 bytes): a 16-bit 44.1 kHz file and a 24-bit 96 kHz one (dithered to 16
// bits) named on the command line (after the benchmark flags), or else 10 s of the test signal
// encoded by the flac tool before the runs. run.sh sets them beside ffmpeg's decode of the same
// files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "DecodeWhole.h"
#include "decoders/FlacDecoder.h"
#include "decoders/FlacMedia.h"
#include "support/Media.h"

using namespace vexacast;

namespace {

std::string g_flac16;
std::string g_flac24;

void BM_Flac16AdapterRead(benchmark::State& state)
{
    bench::DecodeWhole<FlacDecoder>(state, g_flac16);
}
void BM_Flac24AdapterRead(benchmark::State& state)
{
    bench::DecodeWhole<FlacDecoder>(state, g_flac24);
}

BENCHMARK(BM_Flac16AdapterRead)->Arg(3528)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flac24AdapterRead)->Arg(3528)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    media::TempDir dir;
    if (argc > 2) {
        g_flac16 = argv[1];
        g_flac24 = argv[2];
    } else {
        g_flac16 = dir.File("bench16.flac");
        g_flac24 = dir.File("bench24.flac");
        if (!media::EncodeFlac(g_flac16, 44100, 2, 16, 10.0) || !media::EncodeFlac(g_flac24, 96000, 2, 24, 10.0)) {
            std::fprintf(stderr, "could not encode the bench files with the flac tool\n");
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
