// Prepares a CD's CHD in the dump's shape (chdman extractcd, then the BIN
// cut into a BIN a track and the sheet written) beside chdman extractcd
// alone on the same CHD: what the cut and the sheet add to the extraction.
//
// The disc: a data track of about two thirds of its size and six audio
// tracks with INDEX 00 pregaps, of bytes that never repeat (the hardest case
// for the cut: chdman stores such hunks as they are, so its extraction is
// at its fastest). 700 MB, or PELLIDOR_BENCH_CHD_MB megabytes; the CHD is
// made once and kept in the temporary directory. Each run's output is
// removed and written back (sync) outside the timing.

#include "bench/BenchFolder.h"
#include "bench/RatioReporter.h"
#include "core/ChdDisc.h"
#include "host/files/StagedFolder.h"
#include "tests/support/SheetSets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int AudioTracks = 6;
constexpr qint64 SectorBytes = 2352;

qint64 discMegabytes()
{
    const char* asked = std::getenv("PELLIDOR_BENCH_CHD_MB");
    const qint64 megabytes = asked ? std::atoll(asked) : 700;
    return megabytes > 10 ? megabytes : 700;
}

QString time(qint64 sectors)
{
    return QString::asprintf("%02lld:%02lld:%02lld", sectors / 4500, sectors / 75 % 60,
                             sectors % 75);
}

bool appendSectors(QFile& out, qint64 sectors, bool data, int tag)
{
    constexpr int Chunk = 1000;
    for (qint64 done = 0; done < sectors; done += Chunk) {
        const int count = static_cast<int>(std::min<qint64>(Chunk, sectors - done));
        const int chunkTag = tag * 100000 + static_cast<int>(done / Chunk);
        const QByteArray bytes =
            data ? noiseDataSectors(count, chunkTag) : noiseAudioSectors(count, chunkTag);
        if (out.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// The folder holding disc.chd, made on the first run of a size; empty when
// chdman is missing or fails.
QString chdFolder()
{
    static const QString made = []() -> QString {
        if (QStandardPaths::findExecutable(QStringLiteral("chdman")).isEmpty())
            return {};
        const qint64 megabytes = discMegabytes();
        const QString folder =
            QDir::temp().filePath(QStringLiteral("pellidor-bench-chd-%1").arg(megabytes));
        const QString chd = QDir(folder).filePath(QStringLiteral("disc.chd"));
        if (QFileInfo::exists(chd))
            return folder;
        QDir().mkpath(folder);
        const qint64 sectors = megabytes * 1000 * 1000 / SectorBytes;
        const qint64 dataSectors = sectors * 2 / 3;
        const qint64 audioSectors = (sectors - dataSectors) / AudioTracks;
        QFile bin(QDir(folder).filePath(QStringLiteral("disc.bin")));
        if (!bin.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !appendSectors(bin, dataSectors, true, 1))
            return {};
        QString sheet = QStringLiteral("FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n"
                                       "    INDEX 01 00:00:00\r\n");
        qint64 at = dataSectors;
        for (int k = 0; k < AudioTracks; ++k) {
            if (!appendSectors(bin, audioSectors, false, k + 2))
                return {};
            sheet += QStringLiteral("  TRACK %1 AUDIO\r\n    INDEX 00 %2\r\n    INDEX 01 %3\r\n")
                         .arg(k + 2, 2, 10, QLatin1Char('0'))
                         .arg(time(at), time(at + 150));
            at += audioSectors;
        }
        bin.close();
        QFile cue(QDir(folder).filePath(QStringLiteral("disc.cue")));
        if (!cue.open(QIODevice::WriteOnly | QIODevice::Truncate) || cue.write(sheet.toUtf8()) < 0)
            return {};
        cue.close();
        QProcess chdman;
        chdman.start(QStringLiteral("chdman"),
                     {QStringLiteral("createcd"), QStringLiteral("-i"), cue.fileName(),
                      QStringLiteral("-o"), chd + QStringLiteral(".making")});
        if (!chdman.waitForFinished(-1) || chdman.exitCode() != 0)
            return {};
        QFile::remove(bin.fileName());
        return QFile::rename(chd + QStringLiteral(".making"), chd) ? folder : QString();
    }();
    return made;
}

// Removes the run's output and lets the disk write back what it left.
void clearOutput(const QString& out)
{
    if (QFileInfo::exists(out))
        (void)removeFolderTree(out);
    ::sync();
}

void PrepareChd(benchmark::State& state)
{
    const QString folder = chdFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("chdman is not installed, or failed to make the CHD");
        return;
    }
    const QString out = QDir(folder).filePath(QStringLiteral("out"));
    QuietHost host;
    for (auto _ : state) {
        state.PauseTiming();
        clearOutput(out);
        state.ResumeTiming();
        const PrepareResult prepared =
            prepareChd(QDir(folder).filePath(QStringLiteral("disc.chd")), out, {}, host);
        if (!prepared.disc) {
            state.SkipWithError(prepared.disc.reason().toStdString().c_str());
            break;
        }
    }
    clearOutput(out);
}
BENCHMARK(PrepareChd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void ExtractcdAlone(benchmark::State& state)
{
    const QString folder = chdFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("chdman is not installed, or failed to make the CHD");
        return;
    }
    const QString out = QDir(folder).filePath(QStringLiteral("out"));
    for (auto _ : state) {
        state.PauseTiming();
        clearOutput(out);
        QDir().mkpath(out);
        state.ResumeTiming();
        QProcess chdman;
        chdman.start(QStringLiteral("chdman"),
                     {QStringLiteral("extractcd"), QStringLiteral("-i"),
                      QDir(folder).filePath(QStringLiteral("disc.chd")), QStringLiteral("-o"),
                      QDir(out).filePath(QStringLiteral("disc.cue")), QStringLiteral("-ob"),
                      QDir(out).filePath(QStringLiteral("disc.bin"))});
        if (!chdman.waitForFinished(-1) || chdman.exitCode() != 0) {
            state.SkipWithError("chdman extractcd failed");
            break;
        }
    }
    clearOutput(out);
}
BENCHMARK(ExtractcdAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter({{"PrepareChd", "ExtractcdAlone", "<= 1.3"}}, {0, true});
    return runBenchmarks(argc, argv, reporter);
}
