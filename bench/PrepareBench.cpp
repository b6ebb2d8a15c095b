// What preparing a disc costs, each figure beside its floor: the data image
// against a bare kernel copy (copy_file_range, as cp copies), the audio
// conversion against decoding the same file and nothing more.

#include "host/audio/CdAudioSource.h"
#include "host/files/FileCopy.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"

#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 ImageBytes = 256LL * 1024 * 1024;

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
        writeAudio(made, "minute24bit.wav", {TestAudio::WavFloat, 44100, 2, 60 * 44100});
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

// The floor: libsndfile decoding the file to floats, nothing converted.
double decodeOnlySeconds(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    SF_INFO info{};
    SNDFILE* sound = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    std::vector<float> buffer(static_cast<std::size_t>(4096 * info.channels));
    while (sf_readf_float(sound, buffer.data(), 4096) > 0) {
    }
    sf_close(sound);
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void convertMinute(benchmark::State& state, const char* name)
{
    const QString path = folder().path(QString::fromLatin1(name));
    if (!QFile::exists(path)) {
        state.SkipWithError("no fixture (this libsndfile cannot write MP3?)");
        return;
    }
    std::vector<qint16> samples(2 * 8192);
    double yardstick = 0;
    double own = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<CdAudioSource> source = std::move(*CdAudioSource::open(path));
        qint64 frames = 0;
        for (qint64 got; (got = source->read(samples.data(), 8192)) > 0;)
            frames += got;
        benchmark::DoNotOptimize(frames);
        own += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        yardstick += decodeOnlySeconds(path);
        state.ResumeTiming();
    }
    yardstick /= static_cast<double>(state.iterations());
    state.counters["floor_ms"] = yardstick * 1000;
    // Seconds of music converted per second of work.
    state.counters["x_realtime"] =
        benchmark::Counter(60, benchmark::Counter::kIsIterationInvariantRate);
    // How many times the floor the work takes.
    state.counters["ratio"] = own / static_cast<double>(state.iterations()) / yardstick;
}

void ConvertMinute48kMono(benchmark::State& state)
{
    convertMinute(state, "minute48k.wav");
}
BENCHMARK(ConvertMinute48kMono)->Unit(benchmark::kMillisecond)->UseRealTime();

void ConvertMinuteFloatStereo(benchmark::State& state)
{
    convertMinute(state, "minute24bit.wav");
}
BENCHMARK(ConvertMinuteFloatStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

void ConvertMinuteMp3(benchmark::State& state)
{
    convertMinute(state, "minute.mp3");
}
BENCHMARK(ConvertMinuteMp3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
