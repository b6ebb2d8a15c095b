#include "tests/support/CaseName.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"

#include <QFile>
#include <QLocale>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

struct ProbeCase
{
    const char* name;
    TestAudio audio;
    QString file;
    AudioFileInfo::Container container;
    int pcmBits;
};

class AudioProbe : public ::testing::TestWithParam<ProbeCase>
{
};

TEST_P(AudioProbe, ReadsFormatRateChannelsAndLength)
{
    const ProbeCase& c = GetParam();
    if (c.audio.kind == TestAudio::Mp3 && !canWriteMp3())
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    TempFolder folder;
    const QString path = writeAudio(folder, c.file, c.audio);

    const AudioFileInfo info = TestHost().audioFileInfo(path);
    EXPECT_EQ(info.container, c.container) << info.reason.toStdString();
    EXPECT_EQ(info.pcmBits, c.pcmBits);
    EXPECT_EQ(info.sampleRate, c.audio.rate);
    EXPECT_EQ(info.channels, c.audio.channels);
    EXPECT_EQ(info.frames, c.audio.frames);
    EXPECT_FALSE(info.formatName.isEmpty());
    EXPECT_FALSE(info.encodingName.isEmpty());
}

const ProbeCase ProbeCases[] = {
    {"CdAudio", {TestAudio::WavPcm16, 44100, 2, 176400}, "a.wav", AudioFileInfo::Wav, 16},
    {"FortyEightKilohertz",
     {TestAudio::WavPcm16, 48000, 2, 96001},
     "b.wav",
     AudioFileInfo::Wav,
     16},
    {"Mono", {TestAudio::WavPcm16, 44100, 1, 1000}, "c.wav", AudioFileInfo::Wav, 16},
    {"EightBit", {TestAudio::WavPcmU8, 22050, 2, 1000}, "d.wav", AudioFileInfo::Wav, 8},
    {"FloatSamples", {TestAudio::WavFloat, 44100, 2, 1000}, "e.wav", AudioFileInfo::Wav, 0},
    {"AiffNamedWav",
     {TestAudio::AiffPcm16, 44100, 2, 1000},
     "f.wav",
     AudioFileInfo::OtherAudio,
     16},
    {"SparseHourLong",
     {TestAudio::WavPcm16, 44100, 2, 3600 * 44100, true},
     "g.wav",
     AudioFileInfo::Wav,
     16},
    {"Mp3", {TestAudio::Mp3, 44100, 2, 3 * 44100}, "h.mp3", AudioFileInfo::Mp3, 0},
    {"NonAsciiName",
     {TestAudio::WavPcm16, 44100, 2, 588},
     QStringLiteral("Ch\u00f4ur \u97f3.wav"),
     AudioFileInfo::Wav,
     16},
};

INSTANTIATE_TEST_SUITE_P(Files, AudioProbe, ::testing::ValuesIn(ProbeCases), CaseName());

struct NotAudioCase
{
    const char* name;
    QByteArray bytes;
};

class AudioProbeNotAudio : public ::testing::TestWithParam<NotAudioCase>
{
};

TEST_P(AudioProbeNotAudio, SaysWhy)
{
    TempFolder folder;
    const QString path = folder.write("x.mp3", GetParam().bytes);
    const AudioFileInfo info = TestHost().audioFileInfo(path);
    EXPECT_EQ(info.container, AudioFileInfo::NotAudio);
    EXPECT_FALSE(info.reason.isEmpty());
}

QByteArray noise(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7919) % 251);
    return bytes;
}

const NotAudioCase NotAudioCases[] = {
    {"Empty", {}},
    {"Text", "this is not audio at all\n"},
    {"Noise", noise(100000)},
    {"WavHeaderAlone", QByteArray("RIFF\x24\0\0\0WAVE", 12)},
};

INSTANTIATE_TEST_SUITE_P(Bytes, AudioProbeNotAudio, ::testing::ValuesIn(NotAudioCases), CaseName());

TEST(AudioProbeFile, MissingFileIsUnreadable)
{
    TempFolder folder;
    const AudioFileInfo info = TestHost().audioFileInfo(folder.path("gone.wav"));
    EXPECT_EQ(info.container, AudioFileInfo::Unreadable);
    EXPECT_FALSE(info.reason.isEmpty());
}

// The header facts the disc check needs beyond libsndfile's own: the
// extensible form, and the data chunk's declared size against what is there.
TEST(AudioProbeFile, WavHeaderFacts)
{
    TempFolder folder;
    const TestHost host;
    const AudioFileInfo plain =
        host.audioFileInfo(writeAudio(folder, "plain.wav", {TestAudio::WavPcm16, 44100, 2, 1000}));
    EXPECT_FALSE(plain.extensible);
    EXPECT_EQ(plain.declaredDataBytes, 4000);
    EXPECT_EQ(plain.presentDataBytes, 4000);

    const AudioFileInfo extensible = host.audioFileInfo(
        writeAudio(folder, "ext.wav", {TestAudio::WavExtensiblePcm16, 44100, 2, 1000}));
    EXPECT_EQ(extensible.container, AudioFileInfo::Wav);
    EXPECT_TRUE(extensible.extensible);
    EXPECT_EQ(extensible.declaredDataBytes, 4000);

    // Cut off inside the data chunk, after a chunk of odd size and its pad byte.
    QByteArray cut("RIFF\xff\xff\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0"
                   "\x10\xb1\x02\0\x04\0\x10\0note\x03\0\0\0abc\0data\x40\x9c\0\0",
                   56);
    cut += QByteArray(1000, '\x02');
    const AudioFileInfo cutOff = host.audioFileInfo(folder.write("cut.wav", cut));
    EXPECT_EQ(cutOff.container, AudioFileInfo::Wav) << cutOff.reason.toStdString();
    EXPECT_EQ(cutOff.declaredDataBytes, 40000);
    EXPECT_EQ(cutOff.presentDataBytes, 1000);
    EXPECT_EQ(cutOff.frames, 250);

    const AudioFileInfo aiff =
        host.audioFileInfo(writeAudio(folder, "x.aiff", {TestAudio::AiffPcm16, 44100, 2, 1000}));
    EXPECT_EQ(aiff.declaredDataBytes, -1);
}

// MP3s as encoders make them, each measured against what libsndfile decodes
// when it reads the file to its end: the rest of the program converts with it.
struct EncodedCase
{
    enum Change
    {
        Unchanged,
        BlankLameFields,
        FlipMiddle,
        CutLastFrame,
        Id3Footer
    };

    const char* name;
    const char* tool; // "lame" or "sox"
    QStringList options;
    int sourceRate;
    int sourceChannels;
    int rate; // of the MP3
    int channels;
    Change change = Unchanged;
};

class AudioProbeEncoded : public ::testing::TestWithParam<EncodedCase>
{
};

// Encodes `source` to `target` with lame or sox; false when the tool is missing.
bool encode(const EncodedCase& c, const QString& source, const QString& target)
{
    const QString tool = QString::fromUtf8(c.tool);
    if (!fixtureToolInstalled(tool))
        return false;
    QStringList arguments;
    if (QLatin1String(c.tool) == QLatin1String("lame"))
        arguments << QStringLiteral("--quiet") << c.options << source << target;
    else
        arguments << source << c.options << target;
    const ToolRun run = runFixtureTool(tool, arguments);
    EXPECT_TRUE(run.ran) << run.error.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return true;
}

void change(const QString& path, EncodedCase::Change how)
{
    QByteArray bytes = readWhole(path);
    if (how == EncodedCase::BlankLameFields) {
        // The fields after the Xing header: encoder name, delay, padding...
        const qsizetype lame = bytes.indexOf("LAME3");
        ASSERT_GT(lame, 0);
        ASSERT_LT(lame, 400);
        bytes.replace(lame, 36, QByteArray(36, '\0'));
    } else if (how == EncodedCase::FlipMiddle) {
        // Longer than a frame, so a frame header is lost; shorter than the
        // 1,024 bytes the decoder searches for the next one.
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 600; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    } else if (how == EncodedCase::CutLastFrame) {
        bytes.chop(100);
    } else if (how == EncodedCase::Id3Footer) {
        // The tag becomes version 4 with a footer, which repeats its header.
        ASSERT_TRUE(bytes.startsWith("ID3"));
        bytes[3] = 4;
        bytes[5] = static_cast<char>(bytes[5] | 0x10);
        const qint64 size = (qint64(bytes[6]) << 21) | (qint64(bytes[7]) << 14) |
                            (qint64(bytes[8]) << 7) | qint64(bytes[9]);
        bytes.insert(10 + size, "3DI" + bytes.mid(3, 7));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST_P(AudioProbeEncoded, LengthIsWhatLibsndfileDecodes)
{
    const EncodedCase& c = GetParam();
    TempFolder folder;
    const QString source =
        writeAudio(folder, "source.wav",
                   {TestAudio::WavPcm16, c.sourceRate, c.sourceChannels, 5 * c.sourceRate + 123});
    const QString path = folder.path("track.mp3");
    if (!encode(c, source, path))
        GTEST_SKIP() << c.tool << " is not installed";
    change(path, c.change);

    const AudioFileInfo info = TestHost().audioFileInfo(path);
    EXPECT_EQ(info.container, AudioFileInfo::Mp3) << info.reason.toStdString();
    EXPECT_EQ(info.sampleRate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.frames, decodedFrames(path));
    // Within a few frames of the source, so that both cannot be wrong alike.
    EXPECT_NEAR(static_cast<double>(info.frames), 5.0 * c.rate + 123.0 * c.rate / c.sourceRate,
                4 * 1152);
}

const QStringList Cbr128 = {QStringLiteral("-b"), QStringLiteral("128")};
const QStringList Cbr128WithoutTag = QStringList{QStringLiteral("-t")} + Cbr128;

const EncodedCase EncodedCases[] = {
    {"LameCbr", "lame", Cbr128, 44100, 2, 44100, 2},
    {"LameVbr", "lame", {"-V", "2"}, 44100, 2, 44100, 2},
    {"LameCbrWithoutTag", "lame", Cbr128WithoutTag, 44100, 2, 44100, 2},
    {"LameMonoMpeg2At22kHz", "lame", {"-b", "32"}, 22050, 1, 22050, 1},
    {"LameMpeg2At22kHzWithoutTag", "lame", {"-t", "-b", "64"}, 22050, 2, 22050, 2},
    {"LameMpeg25At8kHz", "lame", {"--resample", "8", "-b", "24"}, 44100, 2, 8000, 2},
    {"LameWithCrc", "lame", {"-p", "-b", "128"}, 44100, 2, 44100, 2},
    {"Id3v2AtStart",
     "lame",
     {"-b", "128", "--add-id3v2", "--pad-id3v2-size", "3000", "--tt", "Title"},
     44100,
     2,
     44100,
     2},
    {"Id3v2WithFooter",
     "lame",
     {"-b", "128", "--add-id3v2", "--tt", "Title"},
     44100,
     2,
     44100,
     2,
     EncodedCase::Id3Footer},
    {"Id3v1AtEnd", "lame", {"-b", "128", "--id3v1-only", "--tt", "Title"}, 44100, 2, 44100, 2},
    {"XingWithoutLameFields", "lame", Cbr128, 44100, 2, 44100, 2, EncodedCase::BlankLameFields},
    {"DamagedFrame", "lame", Cbr128, 44100, 2, 44100, 2, EncodedCase::FlipMiddle},
    {"DamagedFrameWithoutTag", "lame", Cbr128WithoutTag, 44100, 2, 44100, 2,
     EncodedCase::FlipMiddle},
    {"CutLastFrame", "lame", Cbr128, 44100, 2, 44100, 2, EncodedCase::CutLastFrame},
    {"CutLastFrameWithoutTag", "lame", Cbr128WithoutTag, 44100, 2, 44100, 2,
     EncodedCase::CutLastFrame},
    {"SoxCbr", "sox", {"-C", "128"}, 44100, 2, 44100, 2},
    {"SoxVbr", "sox", {"-C", "-4.2"}, 44100, 2, 44100, 2},
    {"SoxMonoMpeg2", "sox", {"-r", "22050", "-c", "1", "-C", "48"}, 44100, 2, 22050, 1},
};

INSTANTIATE_TEST_SUITE_P(Encoders, AudioProbeEncoded, ::testing::ValuesIn(EncodedCases),
                         CaseName());

// `name`, five seconds of 44.1 kHz stereo that lame encodes with `options`.
QString encodeWithLame(TempFolder& folder, const QString& name, const QStringList& options)
{
    const QString source =
        writeAudio(folder, "source.wav", {TestAudio::WavPcm16, 44100, 2, 5 * 44100});
    const QString path = folder.path(name);
    EXPECT_EQ(runFixtureTool(QStringLiteral("lame"),
                             QStringList{"--quiet"} + options + QStringList{source, path})
                  .exitCode,
              0);
    return path;
}

// libsndfile stops reading a VBR stream without a Xing header at its estimate
// of the length, made from the first frame's bit rate; every frame counts.
TEST(AudioProbeFile, VbrWithoutXingHeaderCountsEveryFrame)
{
    if (!fixtureToolInstalled(QStringLiteral("lame")))
        GTEST_SKIP() << "lame is not installed";
    TempFolder folder;
    const QString tagged = encodeWithLame(folder, "tagged.mp3", {"-V", "2"});
    const QString bare = encodeWithLame(folder, "bare.mp3", {"-t", "-V", "2"});

    // The same frames, without the Xing frame; its count is at bytes 44..47.
    const QByteArray head = readWhole(tagged).left(48);
    ASSERT_EQ(head.mid(36, 4), QByteArray("Xing"));
    const qint64 frames = (qint64(quint8(head[44])) << 24) | (quint8(head[45]) << 16) |
                          (quint8(head[46]) << 8) | quint8(head[47]);
    const AudioFileInfo info = TestHost().audioFileInfo(bare);
    EXPECT_EQ(info.container, AudioFileInfo::Mp3);
    EXPECT_EQ(info.frames, frames * 1152);
    EXPECT_LE(decodedFrames(bare), info.frames);
}

// A Xing/Info header whose frame count is wrong (a bad tagger, a cut or a
// join) ends nothing early: the length counts every frame there, less the
// delays at the start, and the two counts stay for the disc check to report.
TEST(AudioProbeFile, WrongXingFrameCountGivesWayToTheFrames)
{
    if (!fixtureToolInstalled(QStringLiteral("lame")))
        GTEST_SKIP() << "lame is not installed";
    TempFolder folder;
    const QString path = encodeWithLame(folder, "sound.mp3", {"-b", "128"});
    const QByteArray bytes = readWhole(path);
    ASSERT_EQ(bytes.mid(36, 4), QByteArray("Info"));
    const quint32 count = qFromBigEndian<quint32>(bytes.constData() + 44);
    const AudioFileInfo sound = TestHost().audioFileInfo(path);
    EXPECT_EQ(sound.mp3HeaderFrames, count);
    EXPECT_EQ(sound.mp3Frames, count);
    EXPECT_EQ(sound.frames, 5 * 44100);

    for (const quint32 wrong : {0u, count / 4, count - 1, count + 1, count * 40}) {
        SCOPED_TRACE(wrong);
        QByteArray changed = bytes;
        qToBigEndian(wrong, changed.data() + 44);
        const AudioFileInfo info = TestHost().audioFileInfo(folder.write("wrong.mp3", changed));
        EXPECT_EQ(info.container, AudioFileInfo::Mp3) << info.reason.toStdString();
        EXPECT_EQ(info.mp3HeaderFrames, wrong);
        EXPECT_EQ(info.mp3Frames, count);
        // The encoder's padding at the end stays, but for the decoder's delay.
        EXPECT_EQ(info.frames, qint64(count) * 1152 - 576 - 529);
    }
}

// A stream whose frames break off is decoded for its length, and says where.
TEST(AudioProbeFile, DamagedMp3SaysWhereItsFramesBreakOff)
{
    if (!canWriteMp3())
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    TempFolder folder;
    const QString path = writeAudio(folder, "whole.mp3", {TestAudio::Mp3, 44100, 2, 44100});
    QByteArray bytes = readWhole(path);
    const AudioFileInfo sound = TestHost().audioFileInfo(path);
    EXPECT_EQ(sound.mp3BrokenAt, -1);

    // Zeroed after the first frame, the Xing one, as a crash leaves it.
    const qsizetype second = bytes.indexOf("\xff\xfb", 4);
    ASSERT_GT(second, 0);
    bytes.replace(second, bytes.size() - second, QByteArray(bytes.size() - second, '\0'));
    const AudioFileInfo zeroed = TestHost().audioFileInfo(folder.write("zeroed.mp3", bytes));
    EXPECT_EQ(zeroed.container, AudioFileInfo::NotAudio);
    EXPECT_EQ(zeroed.reason, QStringLiteral("its MP3 frames break off at byte %1 of %2")
                                 .arg(second)
                                 .arg(QLocale(QLocale::English).toString(bytes.size())));

    // A second's worth cut out of the middle, headers and all.
    bytes = readWhole(path);
    bytes.remove(bytes.size() / 2, 1000);
    const AudioFileInfo cut = TestHost().audioFileInfo(folder.write("cut.mp3", bytes));
    EXPECT_EQ(cut.container, AudioFileInfo::Mp3) << cut.reason.toStdString();
    // At the first header the cut left out: within the largest frame of it.
    EXPECT_GT(cut.mp3BrokenAt, 0);
    EXPECT_LE(cut.mp3BrokenAt, bytes.size() / 2 + 1441);
    EXPECT_GT(cut.frames, 0);
}

TEST(AudioProbeFile, Mp3LengthComesFromDecodingNotFromItsHeader)
{
    if (!canWriteMp3())
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    TempFolder folder;
    const QString path = writeAudio(folder, "whole.mp3", {TestAudio::Mp3, 44100, 2, 10 * 44100});
    // Cut in half, the header still promises ten seconds.
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() / 2));

    const AudioFileInfo info = TestHost().audioFileInfo(path);
    EXPECT_EQ(info.container, AudioFileInfo::Mp3);
    EXPECT_GT(info.frames, 3 * 44100);
    EXPECT_LT(info.frames, 7 * 44100);
}

} // namespace
