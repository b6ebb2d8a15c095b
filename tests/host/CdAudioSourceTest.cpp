#include "host/audio/CdAudioSource.h"

#include "host/audio/Mp3Length.h"
#include "tests/support/CaseName.h"
#include "tests/support/CdAudioFixtures.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

struct Decoded
{
    std::vector<qint16> left;
    std::vector<qint16> right;
    QString failure;
};

Decoded decodeAll(const QString& path)
{
    Decoded decoded;
    Result<std::unique_ptr<CdAudioSource>> opened = CdAudioSource::open(path);
    if (!opened) {
        decoded.failure = opened.reason();
        return decoded;
    }
    const std::unique_ptr<CdAudioSource> source = std::move(*opened);
    // An odd chunk size, so that no boundary lines up with the decoder's own.
    std::vector<qint16> chunk(2 * 1001);
    for (qint64 got; (got = source->read(chunk.data(), 1001)) != 0;) {
        if (got < 0) {
            decoded.failure = source->failure();
            return decoded;
        }
        for (qint64 i = 0; i < got; ++i) {
            decoded.left.push_back(chunk[static_cast<std::size_t>(2 * i)]);
            decoded.right.push_back(chunk[static_cast<std::size_t>(2 * i + 1)]);
        }
    }
    return decoded;
}

// Writes through libsndfile what sox cannot: Opus, and exact sample values.
void writeWithLibrary(const QString& path, int format, int rate, int channels,
                      const std::function<double(qint64 frame)>& sample, qint64 frames)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sound = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    std::vector<double> buffer(static_cast<std::size_t>(frames * channels));
    for (qint64 i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c)
            buffer[static_cast<std::size_t>(i * channels + c)] = sample(i);
    }
    EXPECT_EQ(sf_writef_double(sound, buffer.data(), frames), frames);
    sf_close(sound);
}

struct ToneCase
{
    const char* name;
    const char* file;
    std::function<void(const QString& path)> make;
    bool sameChannels;   // a mono source gives two equal channels
    int needsFormat = 0; // the major format the library must read, where not built in
};

// Whether this build's libsndfile reads `major` (FLAC and Ogg come from
// outside libraries, which a build may leave out).
bool libraryReads(int major)
{
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        if (info.format == major)
            return true;
    }
    return false;
}

class CdAudioTone : public ::testing::TestWithParam<ToneCase>
{
};

// Four seconds of a 1 kHz tone stay four seconds of a 1 kHz tone, whatever
// the rate, width or container.
TEST_P(CdAudioTone, KeepsLengthAndPitch)
{
    const ToneCase& c = GetParam();
    if (c.needsFormat && !libraryReads(c.needsFormat))
        GTEST_SKIP() << "this build's libsndfile does not read " << c.file;
    TempFolder folder;
    const QString path = folder.path(QString::fromLatin1(c.file));
    c.make(path);
    const Decoded decoded = decodeAll(path);
    ASSERT_TRUE(decoded.failure.isEmpty()) << decoded.failure.toStdString();

    EXPECT_EQ(static_cast<qint64>(decoded.left.size()), 4 * 44100);
    // 2,000 sign changes a second; a tone played at the wrong rate is off by hundreds.
    EXPECT_NEAR(zeroCrossings(decoded.left, 22050, 3 * 44100 + 22050), 6000, 2);
    EXPECT_NEAR(zeroCrossings(decoded.right, 22050, 3 * 44100 + 22050), 6000, 2);
    if (c.sameChannels) {
        EXPECT_EQ(decoded.left, decoded.right);
    }
}

const ToneCase ToneCases[] = {
    {"Mono48k", "a.wav", [](const QString& p) { writeSine(p, 48000, 1, 16, 4); }, true},
    {"Stereo22050", "a.wav", [](const QString& p) { writeSine(p, 22050, 2, 16, 4); }, false},
    {"Bits24", "a.wav", [](const QString& p) { writeSine(p, 44100, 2, 24, 4); }, false},
    {"Float32", "a.wav", [](const QString& p) { writeSine(p, 44100, 2, 32, 4, 0, true); }, false},
    {"Extensible", "a.wav", [](const QString& p) { writeExtensibleSine(p, 4); }, false},
    {"Flac96kMono24", "a.flac", [](const QString& p) { writeSine(p, 96000, 1, 24, 4); }, true,
     SF_FORMAT_FLAC},
    {"Aiff32k", "a.aiff", [](const QString& p) { writeSine(p, 32000, 2, 16, 4); }, false},
    {"Mp3", "a.mp3", [](const QString& p) { writeSineMp3(p, 4); }, false},
    {"OggVorbis", "a.ogg", [](const QString& p) { writeSine(p, 44100, 2, 16, 4); }, false,
     SF_FORMAT_OGG},
    {"Opus", "a.opus",
     [](const QString& p) {
         writeWithLibrary(
             p, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2,
             [](qint64 i) {
                 return 0.5 * std::sin(2 * 3.14159265358979323846 * 1000.0 *
                                       static_cast<double>(i) / 48000);
             },
             4 * 48000);
     },
     false, SF_FORMAT_OGG},
};

INSTANTIATE_TEST_SUITE_P(Sources, CdAudioTone, ::testing::ValuesIn(ToneCases), CaseName());

// What the disc check reports for an MP3, converted to 44.1 kHz.
qint64 checkedLength(const QString& path, int* sampleRate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const Mp3Length length = Mp3Length::measure(
        file.size(), [&file](std::int64_t offset, char* to, std::int64_t count) -> std::int64_t {
            return file.seek(offset) ? file.read(to, count) : -1;
        });
    if (length.verdict != Mp3Length::Exact)
        return -1;
    *sampleRate = length.sampleRate;
    return std::llround(static_cast<double>(length.frames) * 44100 / length.sampleRate);
}

struct Mp3Case
{
    const char* name;
    QStringList lameArguments;
};

class CdAudioMp3 : public ::testing::TestWithParam<Mp3Case>
{
};

// Every kind of MP3 converts to the whole of its music: the length the disc
// check reports. Two seconds of silence, then noise: a VBR stream's first
// frames are its smallest, so a length guessed from them falls far short.
TEST_P(CdAudioMp3, HoldsTheLengthTheDiscCheckReports)
{
    const Mp3Case& c = GetParam();
    if (!fixtureToolInstalled(QStringLiteral("lame")))
        GTEST_SKIP() << "lame is not installed";
    TempFolder folder;
    const QString source = folder.path("source.wav");
    runTool("sox", {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "8",
                    "pinknoise", "vol", "0.5", "pad", "2", "0"});
    const QString path = folder.path("track.mp3");
    runTool("lame", QStringList{"--quiet"} << c.lameArguments << source << path);

    int rate = 0;
    const qint64 expected = checkedLength(path, &rate);
    ASSERT_GT(expected, 0);
    const Decoded decoded = decodeAll(path);
    ASSERT_TRUE(decoded.failure.isEmpty()) << decoded.failure.toStdString();
    EXPECT_EQ(static_cast<qint64>(decoded.left.size()), expected);
    // Within a few MP3 frames of the source, so that both cannot be wrong alike.
    EXPECT_NEAR(static_cast<double>(decoded.left.size()), 10.0 * 44100, 4 * 1152 * 44100 / rate);
    if (rate != 44100)
        return;
    // Sample for sample what libsndfile decodes, as far as it goes, but for the dither.
    SF_INFO info{};
    SNDFILE* sound = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    std::vector<float> library(decoded.left.size() * 2);
    const sf_count_t got =
        sf_readf_float(sound, library.data(), static_cast<sf_count_t>(decoded.left.size()));
    sf_close(sound);
    ASSERT_GT(got, 44100);
    double worst = 0;
    for (sf_count_t i = 0; i < got; ++i) {
        const double left = static_cast<double>(library[static_cast<std::size_t>(2 * i)]) * 32768;
        const double right =
            static_cast<double>(library[static_cast<std::size_t>(2 * i + 1)]) * 32768;
        worst = std::max({worst, std::abs(decoded.left[static_cast<std::size_t>(i)] - left),
                          std::abs(decoded.right[static_cast<std::size_t>(i)] - right)});
    }
    EXPECT_LE(worst, 2.0);
}

const Mp3Case Mp3Cases[] = {
    {"VbrWithLameTag", {"-V", "2"}},
    {"VbrWithoutTag", {"-t", "-V", "2"}},
    {"CbrWithLameTag", {"-b", "128"}},
    {"CbrWithoutTag", {"-t", "-b", "128"}},
    {"Mpeg2MonoVbrWithoutTag", {"-t", "-V", "4", "-m", "m", "--resample", "22.05"}},
    {"Mpeg25VbrWithLameTag", {"-V", "6", "--resample", "8"}},
};

INSTANTIATE_TEST_SUITE_P(Encodings, CdAudioMp3, ::testing::ValuesIn(Mp3Cases), CaseName());

// A Xing/Info header whose frame count is wrong ends nothing early and adds
// nothing at the start: the music converts as from the sound file, to the
// length the disc check reports.
TEST(CdAudioSource, WrongXingFrameCountConvertsEveryFrame)
{
    TempFolder folder;
    const QString sound = folder.path("sound.mp3");
    writeSineMp3(sound, 4);
    const QByteArray bytes = readWhole(sound);
    ASSERT_EQ(bytes.mid(36, 4), QByteArray("Info"));
    const quint32 count = qFromBigEndian<quint32>(bytes.constData() + 44);
    const Decoded whole = decodeAll(sound);
    ASSERT_EQ(whole.left.size(), 4u * 44100u) << whole.failure.toStdString();

    for (const quint32 wrong : {0u, count / 4, count + 1, count * 40}) {
        SCOPED_TRACE(wrong);
        QByteArray changed = bytes;
        qToBigEndian(wrong, changed.data() + 44);
        const QString path = folder.write("wrong.mp3", changed);
        int rate = 0;
        const qint64 checked = checkedLength(path, &rate);
        const Decoded decoded = decodeAll(path);
        ASSERT_TRUE(decoded.failure.isEmpty()) << decoded.failure.toStdString();
        EXPECT_EQ(static_cast<qint64>(decoded.left.size()), checked);
        ASSERT_GE(decoded.left.size(), whole.left.size());
        EXPECT_LT(decoded.left.size(), whole.left.size() + 1152);
        EXPECT_TRUE(std::equal(whole.left.begin(), whole.left.end(), decoded.left.begin()));
        EXPECT_TRUE(std::equal(whole.right.begin(), whole.right.end(), decoded.right.begin()));
    }
}

TEST(CdAudioSource, CdAudioPassesSampleForSample)
{
    TempFolder folder;
    const QString path = folder.path("cd.wav");
    writeSine(path, 44100, 2, 16, 4);
    const CdWav source = readCdWav(path);
    ASSERT_TRUE(source.plainHeader);
    const Decoded decoded = decodeAll(path);
    EXPECT_EQ(decoded.left, source.left);
    EXPECT_EQ(decoded.right, source.right);
}

// The encoder's delay and padding go: the tone starts where it started before
// encoding and the length is the music's.
TEST(CdAudioSource, Mp3StartsOnTheFirstSampleOfTheMusic)
{
    TempFolder folder;
    const QString path = folder.path("late.mp3");
    writeSineMp3(path, 3, 1);
    const Decoded decoded = decodeAll(path);
    ASSERT_TRUE(decoded.failure.isEmpty()) << decoded.failure.toStdString();
    EXPECT_EQ(static_cast<qint64>(decoded.left.size()), 4 * 44100);
    // lame's delay alone is 1,105 frames; the sine reaches a quarter of full scale in 4.
    EXPECT_NEAR(static_cast<double>(onset(decoded.left)), 44100 + 4, 8);
}

// A level of 0.3 of a 16-bit step: plain rounding gives silence, triangular
// dither gives the level back on average, never more than a step either way.
TEST(CdAudioSource, MoreBitsAreDitheredNotRounded)
{
    TempFolder folder;
    const QString path = folder.path("quiet.wav");
    writeWithLibrary(
        path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, [](qint64) { return 0.3 / 32768.0; },
        4 * 44100);
    const Decoded decoded = decodeAll(path);
    ASSERT_EQ(decoded.left.size(), 4u * 44100u);
    double sum = 0;
    for (qint16 sample : decoded.left) {
        ASSERT_GE(sample, -1);
        ASSERT_LE(sample, 2);
        sum += sample;
    }
    EXPECT_NEAR(sum / static_cast<double>(decoded.left.size()), 0.3, 0.02);
}

TEST(CdAudioSource, FullScaleFloatIsClippedNotWrapped)
{
    TempFolder folder;
    const QString path = folder.path("loud.wav");
    writeWithLibrary(
        path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1,
        [](qint64 i) { return i % 2 ? 1.5 : -1.5; }, 44100);
    const Decoded decoded = decodeAll(path);
    ASSERT_EQ(decoded.left.size(), 44100u);
    EXPECT_EQ(decoded.left[0], -32768);
    EXPECT_EQ(decoded.left[1], 32767);
}

struct CutCase
{
    const char* name;
    const char* file;
    int rate;
    int channels;
    int bits;
    const char* failure;
};

class CdAudioCut : public ::testing::TestWithParam<CutCase>
{
};

// A file cut short after it was opened (a copy still arriving, a drive
// pulled) ends early; that is a failure, never a shorter track.
TEST_P(CdAudioCut, WhileBeingReadFails)
{
    const CutCase& c = GetParam();
    TempFolder folder;
    const QString path = folder.path(QString::fromLatin1(c.file));
    writeSine(path, c.rate, c.channels, c.bits, 4);
    Result<std::unique_ptr<CdAudioSource>> opened = CdAudioSource::open(path);
    ASSERT_TRUE(opened) << opened.reason().toStdString();
    const std::unique_ptr<CdAudioSource> source = std::move(*opened);

    // The last second goes; the samples are the file's last bytes.
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() - qint64(c.rate) * c.channels * c.bits / 8));
    std::vector<qint16> chunk(2 * 1001);
    qint64 got = 0;
    qint64 frames = 0;
    while ((got = source->read(chunk.data(), 1001)) > 0)
        frames += got;
    EXPECT_EQ(got, -1) << frames << " frames read";
    EXPECT_EQ(source->failure(), QString::fromLatin1(c.failure));
}

const CutCase CutCases[] = {
    {"CdAudio", "a.wav", 44100, 2, 16,
     "decoding stopped: the file ends after 132,300 of its 176,400 frames"},
    {"Mono48k", "a.wav", 48000, 1, 16,
     "decoding stopped: the file ends after 144,000 of its 192,000 frames"},
    {"Bits24", "a.wav", 44100, 2, 24,
     "decoding stopped: the file ends after 132,300 of its 176,400 frames"},
    {"Aiff", "a.aiff", 44100, 2, 16,
     "decoding stopped: the file ends after 132,300 of its 176,400 frames"},
};

INSTANTIATE_TEST_SUITE_P(Sources, CdAudioCut, ::testing::ValuesIn(CutCases), CaseName());

TEST(CdAudioSource, RefusesWhatItCannotConvert)
{
    TempFolder folder;
    const QString text = folder.write("notes.wav", "not audio at all");
    const QString surround = folder.path("six.wav");
    writeSine(surround, 44100, 6, 16, 1);
    const Result<std::unique_ptr<CdAudioSource>> notAudio = CdAudioSource::open(text);
    EXPECT_FALSE(notAudio);
    EXPECT_FALSE(notAudio.reason().isEmpty());
    const Result<std::unique_ptr<CdAudioSource>> six = CdAudioSource::open(surround);
    EXPECT_FALSE(six);
    EXPECT_TRUE(six.reason().contains("6 channels")) << six.reason().toStdString();
    EXPECT_FALSE(CdAudioSource::open(folder.path("missing.wav")));
}

} // namespace
