// One whole file through a decoder's Read, region by region as the output's pump asks, timed
// for Google Benchmark: what the decode benchmarks of the stream decoders share.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// state.range(0) is the region size.
template <class Kind>
void DecodeWhole(benchmark::State& state, const std::string& file)
{
    const auto region = static_cast<uint32_t>(state.range(0));
    std::vector<char> buffer(region);
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto decoder = std::make_unique<Kind>();
        if (decoder->Open(file.c_str(), nullptr) == 0) {
            state.SkipWithError("open failed");
            decoder.reset();
            break;
        }
        state.ResumeTiming();
        for (;;) {
            uint32_t count = region;
            int32_t more = decoder->Read(buffer.data(), &count);
            bytes += count;
            benchmark::DoNotOptimize(buffer.data());
            if (more == 0) {
                break;
            }
        }
        state.PauseTiming();
        decoder->Close();
        decoder.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
}

}  // namespace bench
