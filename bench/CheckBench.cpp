// Checks a folder of 98 WAV tracks as "Check Disc" does: scan, order, compose, check.
// WAV headers alone are read, so the tracks' length costs nothing; they are
// sparse files of half a minute each, on a disc that fits. Beside it, one
// minute of MP3, which is decoded whole.

#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"

#include <benchmark/benchmark.h>

namespace {

TempFolder& wavFolder()
{
    static TempFolder folder;
    static const bool filled = [] {
        folder.writeSized("game.iso", 2048LL * 100000);
        for (int i = 0; i < 98; ++i) {
            writeAudio(folder, QStringLiteral("Track%1.wav").arg(i + 2, 2, 10, QLatin1Char('0')),
                       {TestAudio::WavPcm16, 44100, 2, 30 * 44100, true});
        }
        return true;
    }();
    Q_UNUSED(filled);
    return folder;
}

TempFolder& mp3Folder()
{
    static TempFolder folder;
    static const bool filled = [] {
        folder.writeSized("game.iso", 2048LL * 100000);
        if (canWriteMp3())
            writeAudio(folder, "Track02.mp3", {TestAudio::Mp3, 44100, 2, 60 * 44100});
        return true;
    }();
    Q_UNUSED(filled);
    return folder;
}

void checkFolder(benchmark::State& state, const QString& folder, int expectedTracks)
{
    TestHost host;
    int tracks = 0;
    qsizetype problems = 0;
    for (auto _ : state) {
        const std::optional<ComposedFolder> composed = composeFolder(folder, host);
        if (!composed)
            break;
        tracks = composed->tracks.AudioTotal;
        const DiscReport report = checkDisc(composed->tracks, folder, host);
        problems = report.problems.size();
        benchmark::DoNotOptimize(report.totalSectors);
    }
    if (tracks != expectedTracks)
        state.SkipWithError("the folder did not yield the tracks it was made with");
    state.counters["problems"] = static_cast<double>(problems);
}

void CheckNinetyEightWavTracks(benchmark::State& state)
{
    checkFolder(state, wavFolder().path(), 98);
}
BENCHMARK(CheckNinetyEightWavTracks)->Unit(benchmark::kMillisecond);

void CheckOneMinuteOfMp3(benchmark::State& state)
{
    if (!canWriteMp3()) {
        state.SkipWithError("this libsndfile cannot write MP3");
        return;
    }
    checkFolder(state, mp3Folder().path(), 1);
}
BENCHMARK(CheckOneMinuteOfMp3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
