// Throughput of the AAC, Opus and MP4 adapters' Read on a whole file, in the output's 20 ms regions
// of 44.1 kHz stereo (3,528 bytes): the AAC, the Opus and the MP4 file named on the command line
// (after the benchmark flags), or else 10 s of the test signal encoded by ffmpeg and opusenc
// before the runs. run.sh sets them beside ffmpeg's decode of the same files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "DecodeWhole.h"
#include "decoders/AacDecoder.h"
#include "decoders/Mp4Decoder.h"
#include "decoders/OpusDecoder.h"
#include "support/Media.h"

using namespace vexacast;
using bench::DecodeWhole;

namespace {

std::string g_aac;
std::string g_opus;
std::string g_m4a;

void BM_AacAdapterRead(benchmark::State& state)
{
    DecodeWhole<AacDecoder>(state, g_aac);
}
void BM_OpusAdapterRead(benchmark::State& state)
{
    DecodeWhole<OpusDecoder>(state, g_opus);
}

void BM_Mp4AdapterRead(benchmark::State& state)
{
    DecodeWhole<Mp4Decoder>(state, g_m4a);
}

BENCHMARK(BM_AacAdapterRead)->Arg(3528)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpusAdapterRead)->Arg(3528)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp4AdapterRead)->Arg(3528)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    media::TempDir dir;
    if (argc > 3) {
        g_aac = argv[1];
        g_opus = argv[2];
        g_m4a = argv[3];
    } else {
        std::string wav = dir.File("bench.wav");
        g_aac = dir.File("bench.aac");
        g_opus = dir.File("bench.opus");
        g_m4a = dir.File("bench.m4a");
        if (!media::WriteWav16(wav, 44100, 2, media::Signal(44100, 2, 10.0)) ||
            !media::Run("ffmpeg -nostdin -loglevel error -y -i '" + wav + "' -c:a aac -b:a 128k -f adts '" + g_aac +
                        "'") ||
            !media::Run("opusenc --quiet --bitrate 128 '" + wav + "' '" + g_opus + "'") ||
            !media::Run("ffmpeg -nostdin -loglevel error -y -i '" + wav + "' -c:a aac -b:a 128k '" + g_m4a + "'")) {
            std::fprintf(stderr, "could not encode the bench files with ffmpeg and opusenc\n");
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
