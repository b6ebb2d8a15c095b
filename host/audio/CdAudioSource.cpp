#include "host/audio/CdAudioSource.h"

#include "host/audio/Mp3Decoder.h"
#include "host/audio/Mp3Length.h"
#include "host/audio/SampleKernels.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sndfile.h>
#include <soxr.h>
#include <vector>

namespace {

// libsndfile reads through QFile, so that a name in any script opens on every
// host (its own path functions take 8-bit names).
QFile& fileOf(void* user)
{
    return *static_cast<QFile*>(user);
}

sf_count_t lengthOf(void* user)
{
    return fileOf(user).size();
}

sf_count_t seekTo(sf_count_t offset, int whence, void* user)
{
    QFile& file = fileOf(user);
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += file.pos();
    else if (whence == SEEK_END)
        target += file.size();
    if (target < 0 || !file.seek(target))
        return -1;
    return file.pos();
}

sf_count_t readInto(void* buffer, sf_count_t count, void* user)
{
    const qint64 got = fileOf(user).read(static_cast<char*>(buffer), count);
    return got < 0 ? 0 : got;
}

sf_count_t writeNothing(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t positionOf(void* user)
{
    return fileOf(user).pos();
}

// The MP3 reader and decoder read through the same QFile.
std::int64_t readAtForMp3(QFile& file, std::int64_t offset, char* to, std::int64_t count)
{
    return file.seek(offset) ? file.read(to, count) : -1;
}

// Integer PCM of 16 bits or fewer is already exact in 16 bits.
bool fitsSixteenBits(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
        return true;
    default:
        return false;
    }
}

constexpr qint64 ChunkFrames = 4096;
constexpr int LowestRate = 1000;

} // namespace

struct CdAudioSource::Decoding
{
    QFile file;
    SNDFILE* sound = nullptr;
    std::unique_ptr<Mp3Decoder> mp3; // decodes MP3 in place of `sound`
    SF_INFO info{};
    soxr_t resampler = nullptr;
    bool exact = false; // 16-bit or fewer at 44.1 kHz: samples pass unchanged

    qint64 framesIn = 0;
    qint64 framesOut = 0;
    // The frames libsndfile counted at the open, where the container states
    // them; a file cut short since then ends before them. -1: not known.
    qint64 announced = -1;
    qint64 target = -1; // frames to give in all, known once the input has ended
    bool inputEnded = false;
    bool flushed = false;
    QString failure;

    std::vector<float> input;
    std::vector<float> pending; // decoded frames at 44.1 kHz, the source's channels
    std::size_t pendingAt = 0;  // in frames
    std::vector<float> resampled;
    std::vector<short> exactInput;
    std::vector<qint16> monoSamples;
    // Triangular dither of one step peak to peak each side decorrelates the
    // rounding error from the music; its noise starts the same for every
    // file, so one file always converts to the same bytes.
    SampleKernels::DitherNoise noise;
    const SampleKernels::Kernels& kernels = SampleKernels::best();

    ~Decoding()
    {
        if (resampler)
            soxr_delete(resampler);
        if (sound)
            sf_close(sound);
    }

    qint64 channels() const { return info.channels; }

    bool fail(const QString& why)
    {
        failure = why;
        return false;
    }

    // Appends resampled (or passed) frames to `pending`, never past the target.
    void keep(const float* frames, qint64 count)
    {
        if (target >= 0)
            count = std::min(count, target - framesOut - pendingFrames());
        if (count <= 0)
            return;
        pending.insert(pending.end(), frames, frames + count * channels());
    }

    qint64 pendingFrames() const
    {
        return static_cast<qint64>(pending.size()) / channels() - static_cast<qint64>(pendingAt);
    }

    // libsndfile ends an MP3 at its own estimate of the length, which for a VBR
    // stream without a Xing header comes from the first frame's bit rate and
    // may fall far short, and its decoder writes its notes on a damaged stream
    // to the standard error. The library it decodes with is asked directly,
    // set up as libsndfile sets it up, so that everything else stays the
    // same; it gives the length the frame walk measured.
    Result<void> openMp3(const Mp3Length& length)
    {
        const auto readAt = [this](std::int64_t offset, char* to, std::int64_t count) {
            return readAtForMp3(file, offset, to, count);
        };
        Result<std::unique_ptr<Mp3Decoder>> opened = Mp3Decoder::open(file.size(), readAt, length);
        if (!opened)
            return Failure{opened.reason()};
        mp3 = std::move(*opened);
        info.samplerate = mp3->sampleRate();
        info.channels = mp3->channels();
        info.frames = mp3->frames();
        return {};
    }

    // Decodes up to `frames` frames into `into`; how many it gave, 0 at the
    // end, -1 on a failure.
    qint64 decode(float* into, qint64 frames)
    {
        if (!mp3) {
            const sf_count_t got = sf_readf_float(sound, into, frames);
            if (got < 0 || sf_error(sound) != SF_ERR_NO_ERROR) {
                fail(QStringLiteral("decoding stopped: ") + QString::fromUtf8(sf_strerror(sound)));
                return -1;
            }
            return got;
        }
        const qint64 got = mp3->read(into, frames);
        if (got < 0)
            fail(mp3->failure());
        return got;
    }

    // At the end of the input: false, with the failure set, when fewer frames
    // came than were announced, so that a shorter track is never a success.
    bool endsWhole()
    {
        if (announced < 0 || framesIn >= announced)
            return true;
        const QLocale numbers(QLocale::English, QLocale::UnitedStates);
        return fail(QStringLiteral("decoding stopped: the file ends after %1 of its %2 frames")
                        .arg(numbers.toString(framesIn), numbers.toString(announced)));
    }

    // Decodes the next chunk into `pending`; false on a decoding failure.
    bool refill()
    {
        pending.clear();
        pendingAt = 0;
        const qint64 ch = channels();
        if (!inputEnded) {
            input.resize(static_cast<std::size_t>(ChunkFrames * ch));
            const qint64 got = decode(input.data(), ChunkFrames);
            if (got < 0)
                return false;
            framesIn += got;
            if (got == 0) {
                if (!endsWhole())
                    return false;
                inputEnded = true;
                target = static_cast<qint64>(std::llround(static_cast<double>(framesIn) *
                                                          CdAudioSource::Rate / info.samplerate));
            }
            if (!resampler) {
                // The decoded chunk becomes the pending one as it is: before the
                // end there is no target to cut it to.
                input.resize(static_cast<std::size_t>(got * ch));
                std::swap(input, pending);
                return true;
            }
            if (got > 0)
                return resample(input.data(), got);
        }
        if (resampler && !flushed) {
            // Asked with no input, the resampler gives out what it still holds.
            const qint64 before = pendingFrames();
            if (!resample(nullptr, 0))
                return false;
            if (pendingFrames() == before)
                flushed = true;
            return true;
        }
        return true;
    }

    bool resample(const float* in, qint64 frames)
    {
        std::vector<float>& out = resampled; // kept, so that it is allocated once
        std::size_t consumed = 0;
        do {
            const qint64 room = frames * 2 + 1024;
            if (out.size() < static_cast<std::size_t>(room * channels()))
                out.resize(static_cast<std::size_t>(room * channels()));
            std::size_t used = 0;
            std::size_t made = 0;
            const soxr_error_t error = soxr_process(
                resampler, in ? in + consumed * static_cast<std::size_t>(channels()) : nullptr,
                static_cast<std::size_t>(frames) - consumed, &used, out.data(),
                static_cast<std::size_t>(room), &made);
            if (error)
                return fail(QStringLiteral("resampling failed: ") + QString::fromUtf8(error));
            consumed += used;
            keep(out.data(), static_cast<qint64>(made));
            if (!in)
                break;
        } while (consumed < static_cast<std::size_t>(frames));
        return true;
    }
};

CdAudioSource::CdAudioSource(std::unique_ptr<Decoding> decoding) : m_decoding(std::move(decoding))
{}

CdAudioSource::~CdAudioSource() = default;

Result<std::unique_ptr<CdAudioSource>> CdAudioSource::open(const QString& path)
{
    auto decoding = std::make_unique<Decoding>();
    decoding->file.setFileName(path);
    if (!decoding->file.open(QIODevice::ReadOnly)) {
        return Failure{decoding->file.errorString()};
    }
    // MP3 goes to its decoder without libsndfile, which would decode it loudly.
    QFile& file = decoding->file;
    const Mp3Length measured =
        Mp3Length::measure(file.size(), [&file](std::int64_t offset, char* to, std::int64_t count) {
            return readAtForMp3(file, offset, to, count);
        });
    if (measured.verdict != Mp3Length::NotLayerThree || measured.mpegSync) {
        if (const Result<void> opened = decoding->openMp3(measured); !opened)
            return Failure{opened.reason()};
    } else {
        // libsndfile starts reading where the file stands.
        if (!file.seek(0)) {
            return Failure{file.errorString()};
        }
        SF_VIRTUAL_IO io{lengthOf, seekTo, readInto, writeNothing, positionOf};
        decoding->sound = sf_open_virtual(&io, SFM_READ, &decoding->info, &decoding->file);
        if (!decoding->sound) {
            return Failure{QStringLiteral("not audio: ") + QString::fromUtf8(sf_strerror(nullptr))};
        }
        // MPEG audio behind something else: the decoder's own estimate.
        if ((decoding->info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
            sf_close(decoding->sound);
            decoding->sound = nullptr;
            if (const Result<void> opened = decoding->openMp3(measured); !opened)
                return Failure{opened.reason()};
        }
    }
    const SF_INFO& info = decoding->info;
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) {
        return Failure{QStringLiteral("%1 channels at %2 Hz; only mono and stereo are converted")
                           .arg(info.channels)
                           .arg(info.samplerate)};
    }
    // Lower rates are a damaged header, not sound: converted, a few seconds of
    // file would fill the disc.
    if (info.samplerate < LowestRate) {
        return Failure{QStringLiteral("a rate of %1 Hz; only rates from 1,000 Hz up are converted")
                           .arg(info.samplerate)};
    }
    decoding->exact = !decoding->mp3 && info.samplerate == Rate && fitsSixteenBits(info.format);
    if (!decoding->mp3 && info.frames > 0 && info.frames < SF_COUNT_MAX)
        decoding->announced = info.frames;
    if (info.samplerate != Rate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t formats = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        decoding->resampler =
            soxr_create(info.samplerate, Rate, static_cast<unsigned>(info.channels), &error,
                        &formats, &quality, nullptr);
        if (!decoding->resampler) {
            return Failure{QStringLiteral("resampling cannot start: ") + QString::fromUtf8(error)};
        }
    }
    return std::unique_ptr<CdAudioSource>(new CdAudioSource(std::move(decoding)));
}

qint64 CdAudioSource::read(qint16* samples, qint64 frames)
{
    Decoding& d = *m_decoding;
    if (!d.failure.isEmpty())
        return -1;
    const qint64 ch = d.channels();

    if (d.exact) {
        // Read as 16-bit: exact for these sources, so nothing is dithered;
        // stereo straight into the caller's samples.
        short* into = samples;
        if (ch == 1) {
            d.exactInput.resize(static_cast<std::size_t>(frames));
            into = d.exactInput.data();
        }
        const sf_count_t got = sf_readf_short(d.sound, into, frames);
        if (got < 0 || sf_error(d.sound) != SF_ERR_NO_ERROR) {
            d.failure =
                QStringLiteral("decoding stopped: ") + QString::fromUtf8(sf_strerror(d.sound));
            return -1;
        }
        if (got == 0 && frames > 0 && !d.endsWhole())
            return -1;
        if (ch == 1)
            d.kernels.duplicate(d.exactInput.data(), samples, static_cast<std::size_t>(got));
        d.framesIn += got;
        d.framesOut += got;
        return got;
    }

    qint64 given = 0;
    while (given < frames) {
        if (d.pendingFrames() == 0) {
            if (d.target >= 0 && (!d.resampler || d.flushed)) {
                // The resampler may give a few frames short of the rounded length.
                const qint64 missing = std::min(frames - given, d.target - d.framesOut);
                std::fill(samples + 2 * given, samples + 2 * (given + missing), qint16(0));
                given += std::max<qint64>(missing, 0);
                d.framesOut += std::max<qint64>(missing, 0);
                break;
            }
            if (!d.refill())
                return -1;
            continue;
        }
        const qint64 count = std::min(frames - given, d.pendingFrames());
        const float* from = d.pending.data() + d.pendingAt * static_cast<std::size_t>(ch);
        const auto n = static_cast<std::size_t>(count);
        if (ch == 2) {
            d.kernels.dither(from, samples + 2 * given, 2 * n, d.noise);
        } else {
            d.monoSamples.resize(n);
            d.kernels.dither(from, d.monoSamples.data(), n, d.noise);
            d.kernels.duplicate(d.monoSamples.data(), samples + 2 * given, n);
        }
        d.pendingAt += static_cast<std::size_t>(count);
        given += count;
        d.framesOut += count;
    }
    return given;
}

qint64 CdAudioSource::sourceFrames() const
{
    return std::max<qint64>(m_decoding->info.frames, 0);
}

qint64 CdAudioSource::sourceFramesRead() const
{
    return m_decoding->framesIn;
}

QString CdAudioSource::failure() const
{
    return m_decoding->failure;
}
