// What preparing a disc costs, each figure beside a yardstick: the data image
// against a bare kernel copy (copy_file_range, as cp copies); a track made CD
// audio (decoded, resampled, dithered and written as a WAV file) against sox
// doing the same job, `sox IN -b 16 -r 44100 -c 2 OUT.wav rate -v dither`,
// run in turn with it in every iteration so that a load that drifts slows
// both alike. Each conversion prints its time, sox's and their ratio.

#include "host/audio/CdAudioSource.h"
#include "host/audio/WavHeader.h"
#include "host/files/FileCopy.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 ImageBytes = 256LL * 1024 * 1024;

// A 24-bit stereo tone, as a studio master comes; the tests' writer makes
// 16-bit and floating point only.
void writePcm24(const QString& path, int seconds)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* sound = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    std::vector<float> frames(2 * 44100);
    for (int second = 0; second < seconds; ++second) {
        for (std::size_t i = 0; i < frames.size() / 2; ++i) {
            const double t = static_cast<double>(second * 44100 + static_cast<int>(i)) / 44100;
            frames[2 * i] = static_cast<float>(0.25 * std::sin(t * 440.0 * 6.283185307));
            frames[2 * i + 1] = static_cast<float>(0.2 * std::sin(t * 660.0 * 6.283185307));
        }
        sf_writef_float(sound, frames.data(), 44100);
    }
    sf_close(sound);
}

TempFolder& folder()
{
    static TempFolder made;
    static const bool filled = [] {
        QByteArray block(1024 * 1024, '\0');
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 31 % 251);
        QFile image(made.path("game.iso"));
        image.open(QIODevice::WriteOnly);
        for (qint64 done = 0; done < ImageBytes; done += block.size())
            image.write(block);
        image.close();
        writeAudio(made, "minute48k.wav", {TestAudio::WavPcm16, 48000, 1, 60 * 48000});
        writePcm24(made.path("minute24bit.wav"), 60);
        if (canWriteMp3())
            writeAudio(made, "minute.mp3", {TestAudio::Mp3, 44100, 2, 60 * 44100});
        return true;
    }();
    Q_UNUSED(filled);
    return made;
}

// The floor: the kernel moves the bytes, nothing else happens.
double bareKernelCopySeconds(const QString& from, const QString& to)
{
    QElapsedTimer timer;
    timer.start();
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (ssize_t moved; (moved = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0)) > 0;) {
    }
    ::close(out);
    ::close(in);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    QFile::remove(to);
    return seconds;
}

void CopyDataImage(benchmark::State& state)
{
    const QString from = folder().path("game.iso");
    const QString to = folder().path("copy.iso");
    FileCopyMethod method = FileCopyMethod::Streamed;
    double yardstick = 0;
    double own = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const Result<FileCopy> result = copyFileContents(from, to);
        own += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (!result) {
            state.SkipWithError(result.reason().toStdString().c_str());
            break;
        }
        method = result->method;
        state.PauseTiming();
        QFile::remove(to);
        yardstick += bareKernelCopySeconds(from, to);
        state.ResumeTiming();
    }
    yardstick /= static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * ImageBytes);
    state.counters["floor_ms"] = yardstick * 1000;
    state.counters["method"] = static_cast<double>(method);
    // How many times the floor the work takes.
    state.counters["ratio"] = own / static_cast<double>(state.iterations()) / yardstick;
}
BENCHMARK(CopyDataImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: sox decoding, resampling at its very high quality, dithering
// to 16 bits and writing the WAV file; 0 when sox cannot do it.
double soxSeconds(const QString& from, const QString& to)
{
    QElapsedTimer timer;
    timer.start();
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {from, QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-r"),
               QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"), to,
               QStringLiteral("rate"), QStringLiteral("-v"), QStringLiteral("dither")});
    if (!sox.waitForFinished(-1) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return 0;
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    QFile::remove(to);
    return seconds;
}

// The track as Prepare Disc makes it: CD samples, little-endian, behind a WAV header.
bool convertToWav(const QString& from, const QString& to, std::vector<qint16>& samples)
{
    Result<std::unique_ptr<CdAudioSource>> opened = CdAudioSource::open(from);
    if (!opened)
        return false;
    const std::unique_ptr<CdAudioSource> source = std::move(*opened);
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const std::string placeholder = wavHeader(CdAudioSource::Rate, 2, 0);
    out.write(placeholder.data(), static_cast<qint64>(placeholder.size()));
    const qint64 chunk = static_cast<qint64>(samples.size()) / 2;
    qint64 frames = 0;
    for (qint64 got; (got = source->read(samples.data(), chunk)) > 0;) {
        for (qint64 i = 0; i < got * 2; ++i)
            samples[static_cast<std::size_t>(i)] =
                qToLittleEndian(samples[static_cast<std::size_t>(i)]);
        out.write(reinterpret_cast<const char*>(samples.data()), got * 4);
        frames += got;
    }
    const std::string header = wavHeader(CdAudioSource::Rate, 2, static_cast<quint32>(frames * 4));
    out.seek(0);
    out.write(header.data(), static_cast<qint64>(header.size()));
    out.close();
    QFile::remove(to);
    return true;
}

void convertMinute(benchmark::State& state, const char* name)
{
    const QString path = folder().path(QString::fromLatin1(name));
    if (!QFile::exists(path)) {
        state.SkipWithError("no fixture (this libsndfile cannot write MP3?)");
        return;
    }
    const QString ours = folder().path("ours.wav");
    const QString theirs = folder().path("sox.wav");
    std::vector<qint16> samples(2 * 32 * 588); // as Prepare Disc reads: 32 sectors
    double yardstick = 0;
    double own = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!convertToWav(path, ours, samples)) {
            state.SkipWithError("the conversion failed");
            return;
        }
        own += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        const double sox = soxSeconds(path, theirs);
        state.ResumeTiming();
        if (sox <= 0) {
            state.SkipWithError("sox is missing or cannot read this file");
            return;
        }
        yardstick += sox;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["sox_ms"] = yardstick / iterations * 1000;
    // Seconds of music converted per second of work.
    state.counters["x_realtime"] =
        benchmark::Counter(60, benchmark::Counter::kIsIterationInvariantRate);
    // How many times sox's time the work takes.
    state.counters["ratio"] = own / yardstick;
    char label[128];
    std::snprintf(label, sizeof label, "ours: %.1f ms, sox: %.1f ms, ratio %.2f",
                  own / iterations * 1000, yardstick / iterations * 1000, own / yardstick);
    state.SetLabel(label);
}

void ConvertMinute48kMono(benchmark::State& state)
{
    convertMinute(state, "minute48k.wav");
}
BENCHMARK(ConvertMinute48kMono)->Unit(benchmark::kMillisecond)->UseRealTime();

void ConvertMinute24BitStereo(benchmark::State& state)
{
    convertMinute(state, "minute24bit.wav");
}
BENCHMARK(ConvertMinute24BitStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

void ConvertMinuteMp3(benchmark::State& state)
{
    convertMinute(state, "minute.mp3");
}
BENCHMARK(ConvertMinuteMp3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
