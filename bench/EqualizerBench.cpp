// Cost of the equalizer on the blocks one pump writes into a stopped buffer (16,384 bytes of
// 44,100 Hz 16-bit stereo), next to a plain copy of the same block.
#include "dsp/Equalizer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace vexacast;

namespace {

constexpr uint32_t kBlockBytes = 16384;
constexpr uint32_t kFrames = kBlockBytes / 4;

std::vector<uint8_t> RandomBlock()
{
    std::mt19937 rng(42);
    std::vector<uint8_t> block(kBlockBytes);
    for (uint8_t& b : block) {
        b = static_cast<uint8_t>(rng());
    }
    return block;
}

// Shows frames per second as "frames=...M/s".
void Report(benchmark::State& state)
{
    const double frames = double(state.iterations()) * kFrames;
    state.SetBytesProcessed(int64_t(frames) * 4);
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

// Arg 0: unity gains; arg 1: random gains. The cost must be the same.
void BM_EqualizerProcess(benchmark::State& state)
{
    EqSettings settings{1, {}};
    if (state.range(0) != 0) {
        std::mt19937 rng(7);
        for (int8_t& v : settings.values) {
            v = static_cast<int8_t>(rng());
        }
    }
    Equalizer eq;
    eq.SetGains(settings);
    eq.Init(44100, 1);
    std::vector<uint8_t> block = RandomBlock();
    for (auto _ : state) {
        eq.Process(block.data(), kBlockBytes);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_EqualizerProcess)->ArgName("randomGains")->Arg(0)->Arg(1);

void BM_CopyBlock(benchmark::State& state)
{
    const std::vector<uint8_t> source = RandomBlock();
    std::vector<uint8_t> target(kBlockBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.data());
        std::memcpy(target.data(), source.data(), kBlockBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_CopyBlock);

}  // namespace

BENCHMARK_MAIN();
