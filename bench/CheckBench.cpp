// Checks folders as "Check Disc" and `pellidor-cue --check` do: scan, order,
// compose, check; beside each check, composing the sheet alone on the same
// folder, and the ratio of the two. In-process composing reads no audio at
// all, so for the MP3 folder two more yardsticks stand beside it: reading
// every byte of the twenty files (the floor of any walk over their frame
// headers), and the program itself run both ways as a user runs it.
//
// 98 WAV tracks: sparse files of half a minute each, whose headers alone
// tell their length. 20 four-minute MP3 tracks made by lame (CBR and VBR,
// each with its LAME tag), kept between runs in the temporary directory:
// their frame headers are walked, nothing is decoded.

#include "bench/BenchFolder.h"
#include "bench/RatioReporter.h"
#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "host/audio/AudioLibrary.h"
#include "host/audio/LinkedAudioLibrary.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <vector>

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

constexpr int Mp3Tracks = 20;

// Encodes one four-minute tone with lame; false when lame is missing or fails.
bool encodeFourMinutes(const QString& lame, const QStringList& options, const QString& target)
{
    TempFolder scratch;
    const QString source =
        writeAudio(scratch, "source.wav", {TestAudio::WavPcm16, 44100, 2, 240 * 44100});
    const QString part = target + QStringLiteral(".part");
    QProcess process;
    process.start(lame, QStringList{QStringLiteral("--quiet")} << options << source << part);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return false;
    QFile::remove(target);
    return QFile::rename(part, target);
}

// The MP3 folder, made on the first run and reused by later ones; empty when
// lame is missing.
QString mp3Folder()
{
    static const QString made = []() -> QString {
        const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
        if (lame.isEmpty())
            return {};
        const QString folder = QDir::temp().filePath(QStringLiteral("pellidor-bench-mp3-1"));
        QDir().mkpath(folder);
        const QString cbr = QDir(folder).filePath(QStringLiteral("cbr.mp3.source"));
        const QString vbr = QDir(folder).filePath(QStringLiteral("vbr.mp3.source"));
        if (!QFileInfo::exists(cbr) &&
            !encodeFourMinutes(lame, {QStringLiteral("-b"), QStringLiteral("192")}, cbr))
            return {};
        if (!QFileInfo::exists(vbr) &&
            !encodeFourMinutes(lame, {QStringLiteral("-V"), QStringLiteral("2")}, vbr))
            return {};
        for (int i = 0; i < Mp3Tracks; ++i) {
            const QString track = QDir(folder).filePath(
                QStringLiteral("Track%1.mp3").arg(i + 2, 2, 10, QLatin1Char('0')));
            if (!QFileInfo::exists(track) && !QFile::copy(i % 2 ? vbr : cbr, track))
                return {};
        }
        QFile image(QDir(folder).filePath(QStringLiteral("game.iso")));
        if (!image.open(QIODevice::ReadWrite) || !image.resize(2048LL * 100000))
            return {};
        return QDir::toNativeSeparators(folder);
    }();
    return made;
}

void expectTracks(benchmark::State& state, int tracks, int expected)
{
    if (tracks != expected)
        state.SkipWithError("the folder did not yield the tracks it was made with");
}

// What `pellidor-cue --check` does between reading its arguments and writing.
void checkFolder(benchmark::State& state, const QString& folder, int expectedTracks)
{
    QuietHost host;
    int tracks = 0;
    qsizetype problems = 0;
    for (auto _ : state) {
        const std::optional<ComposedFolder> composed = composeFolder(folder, host).disc;
        if (!composed)
            break;
        tracks = composed->tracks.AudioTotal;
        const DiscReport report = checkDisc(composed->tracks, folder, host);
        benchmark::DoNotOptimize(report.toText());
        problems = report.problems.size();
    }
    expectTracks(state, tracks, expectedTracks);
    state.counters["problems"] = static_cast<double>(problems);
}

// The yardstick: the same program composing the sheet alone.
void composeOnly(benchmark::State& state, const QString& folder, int expectedTracks)
{
    QuietHost host;
    int tracks = 0;
    for (auto _ : state) {
        const std::optional<ComposedFolder> composed = composeFolder(folder, host).disc;
        if (!composed)
            break;
        tracks = composed->tracks.AudioTotal;
        benchmark::DoNotOptimize(composed->sheet);
    }
    expectTracks(state, tracks, expectedTracks);
}

void ComposeNinetyEightWavTracks(benchmark::State& state)
{
    composeOnly(state, wavFolder().path(), 98);
}
BENCHMARK(ComposeNinetyEightWavTracks)->Unit(benchmark::kMillisecond);

void CheckNinetyEightWavTracks(benchmark::State& state)
{
    checkFolder(state, wavFolder().path(), 98);
}
BENCHMARK(CheckNinetyEightWavTracks)->Unit(benchmark::kMillisecond);

void ComposeTwentyMp3Tracks(benchmark::State& state)
{
    if (mp3Folder().isEmpty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    composeOnly(state, mp3Folder(), Mp3Tracks);
}
BENCHMARK(ComposeTwentyMp3Tracks)->Unit(benchmark::kMillisecond);

void CheckTwentyMp3Tracks(benchmark::State& state)
{
    if (mp3Folder().isEmpty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    checkFolder(state, mp3Folder(), Mp3Tracks);
}
BENCHMARK(CheckTwentyMp3Tracks)->Unit(benchmark::kMillisecond);

// The programs as a user runs them: `pellidor-cue FOLDER` writes the sheet,
// `pellidor-cue --check FOLDER` the report; both start the same way.
void runProgram(benchmark::State& state, const QStringList& arguments)
{
    if (mp3Folder().isEmpty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral(PELLIDOR_CUE), QStringList(arguments) << mp3Folder());
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            state.SkipWithError("pellidor-cue did not finish");
            return;
        }
    }
}

void ComposeTwentyMp3TracksInTheProgram(benchmark::State& state)
{
    runProgram(state, {});
}
BENCHMARK(ComposeTwentyMp3TracksInTheProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void CheckTwentyMp3TracksInTheProgram(benchmark::State& state)
{
    runProgram(state, {QStringLiteral("--check")});
}
BENCHMARK(CheckTwentyMp3TracksInTheProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of any check that looks at every frame header: reading every byte
// of the twenty files once.
void ReadTwentyMp3Files(benchmark::State& state)
{
    if (mp3Folder().isEmpty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    std::vector<QString> paths;
    for (int i = 0; i < Mp3Tracks; ++i) {
        paths.push_back(
            QDir(mp3Folder())
                .filePath(QStringLiteral("Track%1.mp3").arg(i + 2, 2, 10, QLatin1Char('0'))));
    }
    std::vector<char> piece(1 << 18);
    for (auto _ : state) {
        qint64 total = 0;
        for (const QString& path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                continue;
            for (qint64 got; (got = file.read(piece.data(), qint64(piece.size()))) > 0;)
                total += got;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(ReadTwentyMp3Files)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // In-process checks and preparations read audio as pellidor-cue does.
    useAudioLibrary(linkedAudioLibrary());
    // Each check against its yardstick.
    RatioReporter reporter({
        {"CheckNinetyEightWavTracks", "ComposeNinetyEightWavTracks", "", true},
        {"CheckTwentyMp3Tracks", "ComposeTwentyMp3Tracks", "", true},
        {"CheckTwentyMp3Tracks", "ReadTwentyMp3Files", "", true},
        {"CheckTwentyMp3TracksInTheProgram", "ComposeTwentyMp3TracksInTheProgram", "", false},
    });
    return runBenchmarks(argc, argv, reporter);
}
