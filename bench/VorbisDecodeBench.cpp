// Throughput of the Ogg Vorbis adapter's Read next to a bare ov_read loop that fills the same
// regions from the same file (the one named after the benchmark flags, or else 10 s of 44.1 kHz
// stereo encoded before the runs), and their ratio. Regions: a steady 20 ms pump of 44.1 kHz stereo
// (3,528 bytes) and a large refill (65,536 bytes). The ratio comes from the medians of
// interleaved repetitions.
#include "decoders/VorbisDecoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "support/Media.h"

using namespace vexacast;

namespace {

std::string g_file;
size_t g_pcmBytes = 0;  // what a whole decode delivers

void Report(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g_pcmBytes));
}

// The whole file through the adapter, one region per Read as the output's pump asks.
void BM_AdapterRead(benchmark::State& state)
{
    const auto region = static_cast<uint32_t>(state.range(0));
    std::vector<char> buffer(region);
    for (auto _ : state) {
        state.PauseTiming();
        auto decoder = std::make_unique<VorbisDecoder>();
        if (decoder->Open(g_file.c_str(), nullptr) == 0) {
            state.SkipWithError("open failed");
            break;
        }
        state.ResumeTiming();
        size_t total = 0;
        for (;;) {
            uint32_t count = region;
            int32_t more = decoder->Read(buffer.data(), &count);
            total += count;
            benchmark::DoNotOptimize(buffer.data());
            if (more == 0) {
                break;
            }
        }
        state.PauseTiming();
        if (total != g_pcmBytes) {
            state.SkipWithError("short decode");
        }
        decoder->Close();
        decoder.reset();
        state.ResumeTiming();
    }
    Report(state);
}

// The whole stream through ov_read, region by region; the bytes it delivered.
size_t BareDecode(OggVorbis_File* vf, std::vector<char>& buffer)
{
    const auto region = static_cast<uint32_t>(buffer.size());
    size_t total = 0;
    int section = 0;
    bool end = false;
    while (!end) {
        uint32_t filled = 0;
        while (filled < region) {
            long got = ov_read(vf, buffer.data() + filled, static_cast<int>(region - filled), 0, 2, 1, &section);
            if (got == 0) {
                end = true;
                break;
            }
            if (got > 0) {
                filled += static_cast<uint32_t>(got);
            }
        }
        total += filled;
        benchmark::DoNotOptimize(buffer.data());
    }
    return total;
}

// The same regions filled by ov_read directly.
void BM_BareOvRead(benchmark::State& state)
{
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        OggVorbis_File vf;
        if (ov_fopen(g_file.c_str(), &vf) < 0) {
            state.SkipWithError("open failed");
            break;
        }
        state.ResumeTiming();
        size_t total = BareDecode(&vf, buffer);
        state.PauseTiming();
        if (total != g_pcmBytes) {
            state.SkipWithError("short decode");
        }
        ov_clear(&vf);
        state.ResumeTiming();
    }
    Report(state);
}

BENCHMARK(BM_AdapterRead)->Arg(3528)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOvRead)->Arg(3528)->Arg(65536)->Unit(benchmark::kMillisecond);

// Prints the runs as usual and, at the end, the adapter's throughput over the bare loop's per
// region size, from the medians when there are repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")) {
                continue;
            }
            std::string name = run.run_name.function_name;
            std::string arg = run.run_name.args;
            double seconds = run.GetAdjustedCPUTime();
            // A median replaces the single runs it came from.
            if (run.run_type == Run::RT_Aggregate || times_[name].count(arg) == 0) {
                times_[name][arg] = seconds;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [arg, adapter] : times_["BM_AdapterRead"]) {
            auto bare = times_["BM_BareOvRead"].find(arg);
            if (bare != times_["BM_BareOvRead"].end() && adapter > 0) {
                std::printf("region %s bytes: adapter / bare ov_read throughput = %.3f\n", arg.c_str(),
                            bare->second / adapter);
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    // Interleaved repetitions by default: other work on the machine then weighs on both sides
    // alike. Flags given on the command line come later and win.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=10";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    media::TempDir dir;
    if (count > 1) {
        g_file = args[1];
    } else {
        g_file = dir.File("bench.ogg");
        std::string wav = dir.File("bench.wav");
        if (!media::WriteWav16(wav, 44100, 2, media::Signal(44100, 2, 10.0)) ||
            !media::Run("oggenc -Q -s 1 -o '" + g_file + "' '" + wav + "'")) {
            std::fprintf(stderr, "could not encode the bench file with oggenc\n");
            return 1;
        }
    }
    OggVorbis_File vf;
    if (ov_fopen(g_file.c_str(), &vf) < 0) {
        std::fprintf(stderr, "cannot open %s as Ogg Vorbis\n", g_file.c_str());
        return 1;
    }
    std::vector<char> buffer(65536);
    g_pcmBytes = BareDecode(&vf, buffer);
    ov_clear(&vf);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
