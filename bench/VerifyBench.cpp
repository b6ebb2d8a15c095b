// `pellidor-cue --verify` of one disc beside md5sum and sha1sum of its image:
// the three digests from one read, MD5 on a thread of its own, should cost
// about what md5sum alone does. The disc is one data track of
// PELLIDOR_VERIFY_BENCH_MB mebibytes (700 unless set) of noise, written once
// into the temporary directory; each program reads it from the page cache as
// the others do. The digest cache is removed before every verify, outside
// the timing, so each one reads the whole image.

#include "bench/RatioReporter.h"
#include "tests/support/DatMaker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>

namespace {

struct Disc
{
    QString dat;
    QString sheet;
    QString image;
    QString cache;
};

// The disc and its DAT, made on first use.
const Disc& disc()
{
    static QTemporaryDir folder;
    static const Disc made = [] {
        const qint64 mebibytes = qEnvironmentVariableIntValue("PELLIDOR_VERIFY_BENCH_MB") > 0
                                     ? qEnvironmentVariableIntValue("PELLIDOR_VERIFY_BENCH_MB")
                                     : 700;
        const qint64 bytes = mebibytes * 1024 * 1024 / 2352 * 2352;
        Disc d;
        d.image = folder.filePath(QStringLiteral("Bench (Track 1).bin"));
        d.sheet = folder.filePath(QStringLiteral("Bench.cue"));
        d.dat = folder.filePath(QStringLiteral("dat/Bench.dat"));
        d.cache = folder.filePath(QStringLiteral("dat/pellidor-verify.hashes"));
        QDir().mkpath(folder.filePath(QStringLiteral("dat")));
        QFile image(d.image);
        if (!image.open(QIODevice::WriteOnly))
            return Disc{};
        QCryptographicHash md5(QCryptographicHash::Md5);
        QCryptographicHash sha1(QCryptographicHash::Sha1);
        std::mt19937_64 random(2352);
        QByteArray block(2352 * 256, '\0');
        quint32 crc = 0xFFFFFFFFu;
        for (qint64 done = 0; done < bytes; done += block.size()) {
            const qsizetype part =
                static_cast<qsizetype>(std::min<qint64>(block.size(), bytes - done));
            for (qsizetype k = 0; k + 8 <= part; k += 8) {
                const quint64 word = random();
                std::memcpy(block.data() + k, &word, 8);
            }
            const QByteArrayView view(block.constData(), part);
            md5.addData(view);
            sha1.addData(view);
            for (const char byte : view) {
                crc ^= static_cast<quint8>(byte);
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
            }
            image.write(block.constData(), part);
        }
        image.close();
        const QByteArray sheet = "FILE \"Bench (Track 1).bin\" BINARY\r\n"
                                 "  TRACK 01 MODE1/2352\r\n"
                                 "    INDEX 01 00:00:00\r\n";
        QFile sheetFile(d.sheet);
        if (!sheetFile.open(QIODevice::WriteOnly) || sheetFile.write(sheet) != sheet.size())
            return Disc{};
        sheetFile.close();
        const QByteArray dat =
            QStringLiteral("<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"Bench\">\n"
                           "<rom name=\"Bench (Track 1).bin\" size=\"%1\" crc=\"%2\" md5=\"%3\" "
                           "sha1=\"%4\"/>\n<rom name=\"Bench.cue\" size=\"%5\" crc=\"%6\" "
                           "md5=\"%7\" sha1=\"%8\"/>\n</game>\n</datafile>\n")
                .arg(bytes)
                .arg(~crc, 8, 16, QLatin1Char('0'))
                .arg(QString::fromLatin1(md5.result().toHex()),
                     QString::fromLatin1(sha1.result().toHex()))
                .arg(sheet.size())
                .arg(testCrc32(sheet), testMd5(sheet), testSha1(sheet))
                .toUtf8();
        QFile datFile(d.dat);
        if (!datFile.open(QIODevice::WriteOnly) || datFile.write(dat) != dat.size())
            return Disc{};
        return d;
    }();
    return made;
}

// Runs `program` to its end; its standard output, or empty on failure.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

void timeProgram(benchmark::State& state, const QString& program, const QStringList& arguments,
                 const QByteArray& expected)
{
    const Disc& d = disc();
    if (d.image.isEmpty()) {
        state.SkipWithError("the disc could not be written");
        return;
    }
    if (QStandardPaths::findExecutable(program).isEmpty() && !QFile::exists(program)) {
        state.SkipWithError("not installed");
        return;
    }
    // Once untimed, so that every program meets the image in the page cache.
    run(program, arguments);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(d.cache);
        state.ResumeTiming();
        const QByteArray out = run(program, arguments);
        if (!out.contains(expected)) {
            state.SkipWithError(("unexpected output: " + out).constData());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(d.image).size());
}

void Verify(benchmark::State& state)
{
    timeProgram(state, QStringLiteral(PELLIDOR_CUE), {"--verify", disc().dat, disc().sheet},
                "Verified  ");
}
BENCHMARK(Verify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void Md5sum(benchmark::State& state)
{
    timeProgram(state, QStringLiteral("md5sum"), {disc().image}, "  ");
}
BENCHMARK(Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void Sha1sum(benchmark::State& state)
{
    timeProgram(state, QStringLiteral("sha1sum"), {disc().image}, "  ");
}
BENCHMARK(Sha1sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter({{"Verify", "Md5sum", "1.0 or less"}, {"Verify", "Sha1sum", ""}},
                           RatioStyle{0, true});
    return runBenchmarks(argc, argv, reporter);
}
