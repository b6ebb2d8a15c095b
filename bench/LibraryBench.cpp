// A library run as `pellidor-cue --prepare-all` makes it, in-process.
//
// Two jobs against one, on discs whose audio needs converting (48 kHz WAV,
// resampled to 44.1 kHz): the same discs, a fresh destination each time.
//
// A run over a finished library of 1,000 discs (every destination there,
// checked clean by the run that finished it, so each disc is done earlier)
// against a bare recursive listing of the library (nftw), and of the library
// and the destination together. The images and tracks are sparse files, so
// the thousand discs cost no disk.

#include "bench/BenchFolder.h"
#include "bench/RatioReporter.h"
#include "core/CueSheet.h"
#include "core/Library.h"
#include "host/audio/AudioLibrary.h"
#include "host/audio/LinkedAudioLibrary.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <ftw.h>

namespace {

class Quiet : public LibraryObserver
{
public:
    void discEnded(int, const DiscOutcome& outcome) override
    {
        if (outcome.status == DiscOutcome::Done || outcome.status == DiscOutcome::DoneEarlier)
            ++done;
    }
    int done = 0;
};

// Four discs, each an image and two half-minute 48 kHz stereo tracks.
TempFolder& convertingLibrary()
{
    static TempFolder folder;
    static const bool made = [] {
        for (int disc = 0; disc < 4; ++disc) {
            const QString game = QStringLiteral("library/Game %1/").arg(disc);
            folder.writeSized(game + "game.iso", 300 * 2048);
            for (const char* track : {"02 a.wav", "03 b.wav"})
                writeAudio(folder, game + track, {TestAudio::WavPcm16, 48000, 2, 30 * 48000});
        }
        return true;
    }();
    Q_UNUSED(made);
    return folder;
}

void prepareWithJobs(benchmark::State& state, int jobs)
{
    TempFolder& folder = convertingLibrary();
    const QString library = folder.path("library");
    const Result<QList<LibraryDisc>> discs = findDiscs(library);
    if (!discs) {
        state.SkipWithError("no library");
        return;
    }
    QuietHost host;
    int round = 0;
    for (auto _ : state) {
        LibraryOptions options;
        options.destinationRoot = folder.path(QStringLiteral("out%1-%2").arg(jobs).arg(round++));
        options.jobs = jobs;
        Quiet quiet;
        const Result<LibrarySummary> summary =
            runLibrary(library, *discs, options, host, quiet, [] { return false; });
        if (!summary || quiet.done != discs->size()) {
            state.SkipWithError("a disc was not prepared");
            break;
        }
        state.PauseTiming();
        QDir(options.destinationRoot).removeRecursively();
        state.ResumeTiming();
    }
}

void PrepareFourConvertingDiscsOneJob(benchmark::State& state)
{
    prepareWithJobs(state, 1);
}
BENCHMARK(PrepareFourConvertingDiscsOneJob)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void PrepareFourConvertingDiscsTwoJobs(benchmark::State& state)
{
    prepareWithJobs(state, 2);
}
BENCHMARK(PrepareFourConvertingDiscsTwoJobs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

constexpr int FinishedDiscs = 1000;

// The library and its finished destination: each disc an image and a 4-second
// track, each destination what --prepare-all writes for it.
TempFolder& finishedLibrary()
{
    static TempFolder folder;
    static const bool made = [] {
        QuietHost host;
        for (int disc = 0; disc < FinishedDiscs; ++disc) {
            const QString game =
                QStringLiteral("Set %1/Game %2/").arg(disc / 50).arg(disc, 4, 10, QLatin1Char('0'));
            for (const QString& root : {QStringLiteral("library/"), QStringLiteral("out/")}) {
                folder.writeSized(root + game + "game.iso", 300 * 2048);
                writeAudio(folder, root + game + "02 a.wav",
                           {TestAudio::WavPcm16, 44100, 2, 4 * 44100, true});
            }
            const QString out = folder.path("out/" + game);
            const std::optional<ComposedFolder> composed = composeFolder(out, host).disc;
            if (!composed)
                return false;
            folder.write("out/" + game + "game.cue", cueFileBytes(composed->sheet));
        }
        // The run that finished it: it finds every destination in place,
        // checks each in full and records it.
        const Result<QList<LibraryDisc>> discs = findDiscs(folder.path("library"));
        LibraryOptions options;
        options.destinationRoot = folder.path("out");
        Quiet quiet;
        if (!discs)
            return false;
        const Result<LibrarySummary> summary =
            runLibrary(folder.path("library"), *discs, options, host, quiet, [] { return false; });
        return summary && summary->doneEarlier == FinishedDiscs;
    }();
    Q_UNUSED(made);
    return folder;
}

void RunOverAFinishedLibrary(benchmark::State& state)
{
    TempFolder& folder = finishedLibrary();
    QuietHost host;
    for (auto _ : state) {
        const QString library = folder.path("library");
        const Result<QList<LibraryDisc>> discs = findDiscs(library);
        if (!discs)
            break;
        LibraryOptions options;
        options.destinationRoot = folder.path("out");
        Quiet quiet;
        const Result<LibrarySummary> summary =
            runLibrary(library, *discs, options, host, quiet, [] { return false; });
        if (!summary || summary->doneEarlier != FinishedDiscs) {
            state.SkipWithError("not every disc was found done earlier");
            break;
        }
    }
}
BENCHMARK(RunOverAFinishedLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t g_entries = 0;

int countEntry(const char*, const struct stat*, int, struct FTW*)
{
    ++g_entries;
    return 0;
}

void bareListing(benchmark::State& state, const QStringList& roots)
{
    for (auto _ : state) {
        g_entries = 0;
        for (const QString& root : roots)
            nftw(QFile::encodeName(root).constData(), countEntry, 64, FTW_PHYS);
        benchmark::DoNotOptimize(g_entries);
    }
    state.counters["entries"] = static_cast<double>(g_entries);
}

void ListTheLibrary(benchmark::State& state)
{
    bareListing(state, {finishedLibrary().path("library")});
}
BENCHMARK(ListTheLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void ListTheLibraryAndItsDestination(benchmark::State& state)
{
    bareListing(state, {finishedLibrary().path("library"), finishedLibrary().path("out")});
}
BENCHMARK(ListTheLibraryAndItsDestination)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // In-process checks and preparations read audio as pellidor-cue does.
    useAudioLibrary(linkedAudioLibrary());
    RatioReporter reporter(
        {
            {"PrepareFourConvertingDiscsTwoJobs", "PrepareFourConvertingDiscsOneJob", "<= 0.60"},
            {"RunOverAFinishedLibrary", "ListTheLibrary", "<= 2"},
            {"RunOverAFinishedLibrary", "ListTheLibraryAndItsDestination", "<= 2"},
        },
        {1, true});
    return runBenchmarks(argc, argv, reporter);
}
