// Scan, order and compose a folder of 98 audio files among 100,000 (and, with
// PELLIDOR_BENCH_MILLION=1 in the environment, 1,000,000) others, beside a
// bare readdir loop over the same folder. Each scan row also carries the
// readdir figure measured around it in the same run and the ratio of the two.

#include "bench/BenchFolder.h"
#include "core/CueSheet.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The fastest of a few bare passes: the floor, as little disturbed as this
// shared machine allows.
double readdirSeconds(const QString& folder, int passes)
{
    double best = 1e9;
    for (int i = 0; i < passes; ++i) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(bareReaddir(folder));
        best = std::min(best, seconds(Clock::now() - start));
    }
    return best;
}

void BareReaddir(benchmark::State& state)
{
    const QString folder = bigFolder(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bareReaddir(folder));
}

void ScanOrderCompose(benchmark::State& state)
{
    const QString folder = bigFolder(static_cast<int>(state.range(0)));
    QuietHost host;
    int tracks = 0;
    const double floorBefore = readdirSeconds(folder, 5);
    double best = 1e9;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const std::optional<ComposedFolder> composed = composeFolder(folder, host).disc;
        tracks = composed ? composed->tracks.AudioTotal : 0;
        benchmark::DoNotOptimize(composed);
        best = std::min(best, seconds(Clock::now() - start));
    }
    if (tracks != 98)
        state.SkipWithError("the folder did not yield 98 tracks");
    const double floor = std::min(floorBefore, readdirSeconds(folder, 5));
    state.counters["best_ms"] = best * 1000;
    state.counters["readdir_ms"] = floor * 1000;
    state.counters["ratio"] = best / floor;
}

void sizes(benchmark::internal::Benchmark* bench)
{
    bench->Arg(100000);
    const char* million = std::getenv("PELLIDOR_BENCH_MILLION");
    if (million && *million && *million != '0')
        bench->Arg(1000000);
    bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BareReaddir)->Apply(sizes);
BENCHMARK(ScanOrderCompose)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
