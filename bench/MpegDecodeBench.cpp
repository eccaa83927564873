// Throughput of the MPEG adapter's Read next to a bare libmad loop with plain rounding on the
// same bytes, and their ratio. The file: the one named after the benchmark flags, or else 60 s of
// 128 kbit/s 44.1 kHz stereo encoded once before the runs; the adapter reads it from the page
// cache, the loop from memory. Regions: a steady
// 20 ms pump (3,528 bytes) and a large refill (65,536 bytes). The ratio comes from pairs, one of
// each decode back to back in thread CPU time, so that load from elsewhere weighs on both alike.
#include "decoders/MpegDecoder.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <vector>

#include "decoders/MpegTestMedia.h"

using namespace vexacast;

namespace {

std::string g_file;
std::vector<unsigned char> g_bytes;  // the file followed by MAD_BUFFER_GUARD zeros
size_t g_pcmBytes = 0;               // what a whole decode delivers

void Report(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g_pcmBytes));
}

// The whole file through the adapter, one region per Read as the output's pump asks.
size_t AdapterDecode(std::vector<unsigned char>& buffer)
{
    auto decoder = std::make_unique<MpegDecoder>();
    size_t total = 0;
    if (decoder->Open(g_file.c_str(), nullptr) == 1) {
        for (;;) {
            auto count = static_cast<uint32_t>(buffer.size());
            int32_t more = decoder->Read(buffer.data(), &count);
            total += count;
            benchmark::DoNotOptimize(buffer.data());
            if (more == 0) {
                break;
            }
        }
    }
    decoder.reset();
    return total;
}

void BM_AdapterRead(benchmark::State& state)
{
    std::vector<unsigned char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        size_t got = AdapterDecode(buffer);
        if (got != g_pcmBytes) {
            std::fprintf(stderr, "the adapter delivered %zu bytes, the bare loop %zu\n", got, g_pcmBytes);
            state.SkipWithError("not the whole file");
            break;
        }
    }
    Report(state);
}

// Every frame decoded and synthesized, each sample rounded into regions of the same size.
size_t BareDecode(std::vector<unsigned char>& buffer)
{
    size_t total = 0;
    size_t filled = 0;
    const size_t region = buffer.size() / 4 * 4;
    mpegtest::DecodeFrames(g_bytes.data(), g_bytes.size(), [&](const struct mad_stream&, const struct mad_pcm& pcm) {
        const mad_fixed_t* left = pcm.samples[0];
        const mad_fixed_t* right = pcm.samples[pcm.channels == 2 ? 1 : 0];
        for (unsigned i = 0; i < pcm.length; ++i) {
            if (filled == region) {
                benchmark::DoNotOptimize(buffer.data());
                total += filled;
                filled = 0;
            }
            int16_t pair[2] = {mpegtest::Round16(left[i]), mpegtest::Round16(right[i])};
            std::memcpy(buffer.data() + filled, pair, 4);  // little-endian machines
            filled += 4;
        }
        return true;
    });
    benchmark::DoNotOptimize(buffer.data());
    return total + filled;
}

void BM_BareLibmad(benchmark::State& state)
{
    std::vector<unsigned char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        if (BareDecode(buffer) != g_pcmBytes) {
            state.SkipWithError("not the whole file");
            break;
        }
    }
    Report(state);
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Each iteration: one adapter decode and one bare decode. Counter "ratio": the median over the
// pairs of the adapter's throughput over the bare loop's.
void BM_AdapterOverBare(benchmark::State& state)
{
    std::vector<unsigned char> buffer(static_cast<size_t>(state.range(0)));
    std::vector<double> ratios;
    for (auto _ : state) {
        double start = ThreadSeconds();
        size_t adapter = AdapterDecode(buffer);
        double middle = ThreadSeconds();
        size_t bare = BareDecode(buffer);
        double end = ThreadSeconds();
        if (adapter != g_pcmBytes || bare != g_pcmBytes) {
            state.SkipWithError("not the whole file");
            break;
        }
        ratios.push_back((end - middle) / (middle - start));
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }
}

BENCHMARK(BM_AdapterRead)->Arg(3528)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibmad)->Arg(3528)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterOverBare)->Arg(3528)->Arg(65536)->Unit(benchmark::kMillisecond)->MinTime(4.0);

// Loads g_file into memory, followed by the guard bytes libmad needs.
bool LoadFile()
{
    std::ifstream in(g_file, std::ios::binary);
    g_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (g_bytes.empty()) {
        return false;
    }
    g_bytes.resize(g_bytes.size() + MAD_BUFFER_GUARD, 0);
    return true;
}

// Two sweeping tones over pink noise: a spectrum that keeps every subband busy.
bool EncodeFile(const std::string& dir)
{
    std::string wav = dir + "/bench.wav";
    g_file = dir + "/bench.mp3";
    std::string encode = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 60 sine 200-3000 sine 300-5000 " +
                         "synth pinknoise mix vol 0.5 && lame --quiet -b 128 '" + wav + "' '" + g_file + "'";
    bool encoded = std::system((encode + " >/dev/null 2>&1").c_str()) == 0;
    std::remove(wav.c_str());
    return encoded;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The adapter plays every frame, as the bare loop decodes them, a lame tag's delay included.
    mpegtest::PlayEveryFrame();
    char folder[] = "/tmp/vexacast-mpegbench-XXXXXX";
    bool own = argc < 2;
    if (!own) {
        g_file = argv[1];
    } else if (mkdtemp(folder) == nullptr || !EncodeFile(folder)) {
        std::fprintf(stderr, "could not make the bench file with sox and lame\n");
        return 1;
    }
    if (!LoadFile()) {
        std::fprintf(stderr, "cannot read %s\n", g_file.c_str());
        return 1;
    }
    std::vector<unsigned char> buffer(65536);
    g_pcmBytes = BareDecode(buffer);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (own) {
        std::remove(g_file.c_str());
        std::remove(folder);
    }
    return 0;
}
