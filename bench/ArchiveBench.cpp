// A disc set extracted from a zip by extractArchive(), beside bsdtar doing the
// same job (`bsdtar -x -f SET.zip` into a fresh folder), both reading
// libarchive's deflate. The set is made once per run: a data track of sectors
// that barely compress (a fifth of them zeros, as padding goes) and its cue
// sheet, deflated by Python's zipfile. PELLIDOR_BENCH_ARCHIVE_MB sets its size
// (700 by default, a CD's worth).

#include "bench/RatioReporter.h"
#include "host/archive/ArchiveReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Non-numeric, zero or negative values fall back to 700, and megabytes are decimal, so the default
// gives 700,000,000 bytes.
qint64 setBytes()
{
    const QByteArray asked = qgetenv("PELLIDOR_BENCH_ARCHIVE_MB");
    bool ok = false;
    const qint64 megabytes = asked.toLongLong(&ok);
    return (ok && megabytes > 0 ? megabytes : 700) * 1000 * 1000;
}

// Writes exactly `size` bytes, built in chunks of 4096 sectors of 2352 bytes (9,633,792 bytes). If
// the file cannot be opened, nothing is written and no error is given.
void writeDiscImage(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    constexpr qint64 Sector = 2352;
    constexpr qint64 SectorsPerChunk = 4096;
    std::vector<quint64> chunk(Sector * SectorsPerChunk / 8);
    quint64 state = 0x9e3779b97f4a7c15ULL;
    // `sector` is the index of the chunk's first sector. The last chunk is cut to what remains, so
    // `size` need not be whole sectors: 700,000,000 bytes is 72 full chunks (693,633,024 bytes),
    // then 6,366,976 bytes.
    for (qint64 written = 0, sector = 0; written < size; sector += SectorsPerChunk) {
        auto* bytes = reinterpret_cast<char*>(chunk.data());
        for (qint64 s = 0; s < SectorsPerChunk; ++s) {
            quint64* words = chunk.data() + s * Sector / 8;
            for (qint64 w = 0; w < Sector / 8; ++w) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                // Every fifth sector by absolute index (4, 9, 14, ...) is all zeros. The generator
                // still advances through those sectors, so the other sectors never repeat its
                // earlier words.
                words[w] = (sector + s) % 5 == 4 ? 0 : state;
            }
        }
        const qint64 length = std::min<qint64>(size - written, Sector * SectorsPerChunk);
        file.write(bytes, length);
        written += length;
    }
}

// `folder` lives until the program ends and holds the zip and each run's output. `ready` stays
// false unless Python's zip step succeeded.
struct Set
{
    QTemporaryDir folder;
    QString zip;
    bool ready = false;
};

// The static initialiser runs the lambda on the first call only; every later call returns the same
// Set. The lambda's `true` only marks that it ran, and success is recorded in `ready`.
Set& set()
{
    static Set made;
    static const bool once = [] {
        const QString source = made.folder.filePath("source");
        QDir().mkpath(source);
        writeDiscImage(source + "/Game (Track 1).bin", setBytes());
        QFile cue(source + "/Game.cue");
        if (cue.open(QIODevice::WriteOnly))
            cue.write("FILE \"Game (Track 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
                      "    INDEX 01 00:00:00\r\n");
        cue.close();
        made.zip = made.folder.filePath("set.zip");
        QProcess python;
        python.start("python3",
                     {"-c",
                      "import sys, zipfile\n"
                      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                      "  for n in ['Game.cue', 'Game (Track 1).bin']:\n"
                      "    z.write(sys.argv[2] + '/' + n, n)\n",
                      made.zip, source});
        // waitForFinished(-1) waits with no time limit. It returns false when python3 could not be
        // started, and `ready` is then false.
        made.ready = python.waitForFinished(-1) && python.exitCode() == 0;
        // The source image is deleted once zipped, so only set.zip takes disk space during the
        // runs.
        QDir(source).removeRecursively();
        if (made.ready) {
            std::printf("set.zip: %.1f MB holding %.1f MB\n",
                        static_cast<double>(QFile(made.zip).size()) / 1e6,
                        static_cast<double>(setBytes()) / 1e6);
        }
        return true;
    }();
    Q_UNUSED(once);
    return made;
}

// Each iteration writes into a folder of its own, removed untimed.
template <typename Extract> void extractEach(benchmark::State& state, Extract&& extract)
{
    // A failed zip skips both benchmarks rather than timing extraction of a missing file.
    if (!set().ready) {
        state.SkipWithError("python3 could not make the zip");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets its own folder (out0, out1, ...), so no run extracts over an earlier
        // run's files.
        const QString into = set().folder.filePath(QStringLiteral("out%1").arg(run++));
        QDir().mkpath(into);
        state.ResumeTiming();
        const QString why = extract(into);
        state.PauseTiming();
        QDir(into).removeRecursively();
        state.ResumeTiming();
        if (!why.isEmpty()) {
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
    }
    // Counts only the disc image's bytes, not the cue sheet's: three iterations of the default set
    // report 2,100,000,000 bytes.
    state.SetBytesProcessed(state.iterations() * setBytes());
}

void ExtractWithArchiveReader(benchmark::State& state)
{
    extractEach(state, [](const QString& into) {
        // An empty reason means success, which is the contract extractEach checks.
        const Result<QStringList> names = extractArchive(set().zip, into);
        return names ? QString() : names.reason();
    });
}
// Real time is measured because bsdtar works in a child process, whose CPU time this process's own
// CPU clock would not include.
BENCHMARK(ExtractWithArchiveReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ExtractWithBsdtar(benchmark::State& state)
{
    extractEach(state, [](const QString& into) {
        QProcess bsdtar;
        bsdtar.start("bsdtar", {"-x", "-f", set().zip, "-C", into});
        if (!bsdtar.waitForFinished(-1) || bsdtar.exitCode() != 0)
            return QStringLiteral("bsdtar failed: ") + bsdtar.errorString();
        return QString();
    });
}
BENCHMARK(ExtractWithBsdtar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter({{"ExtractWithArchiveReader", "ExtractWithBsdtar", "<= 1.2"}},
                           {0, true});
    return runBenchmarks(argc, argv, reporter);
}
