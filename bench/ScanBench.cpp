// Scan, order and compose a folder of 98 audio files among 100,000 others,
// beside a bare pass over the same folder.

#include "bench/BenchFolder.h"
#include "core/CueSheet.h"

#include <benchmark/benchmark.h>

namespace {

BENCHMARK(BareIteration)->Unit(benchmark::kMillisecond);

void ScanOrderCompose(benchmark::State& state)
{
    const QString folder = bigFolder();
    QuietHost host;
    int tracks = 0;
    for (auto _ : state) {
        const std::optional<ComposedFolder> composed = composeFolder(folder, host);
        tracks = composed ? composed->tracks.AudioTotal : 0;
        benchmark::DoNotOptimize(composed);
    }
    if (tracks != 98)
        state.SkipWithError("the folder did not yield 98 tracks");
}
BENCHMARK(ScanOrderCompose)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
