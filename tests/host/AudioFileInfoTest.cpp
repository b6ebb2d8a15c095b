#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"

#include <QFile>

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
    {"FortyEightKilohertz", {TestAudio::WavPcm16, 48000, 2, 96001}, "b.wav", AudioFileInfo::Wav,
     16},
    {"Mono", {TestAudio::WavPcm16, 44100, 1, 1000}, "c.wav", AudioFileInfo::Wav, 16},
    {"EightBit", {TestAudio::WavPcmU8, 22050, 2, 1000}, "d.wav", AudioFileInfo::Wav, 8},
    {"FloatSamples", {TestAudio::WavFloat, 44100, 2, 1000}, "e.wav", AudioFileInfo::Wav, 0},
    {"AiffNamedWav", {TestAudio::AiffPcm16, 44100, 2, 1000}, "f.wav", AudioFileInfo::OtherAudio,
     16},
    {"SparseHourLong", {TestAudio::WavPcm16, 44100, 2, 3600 * 44100, true}, "g.wav",
     AudioFileInfo::Wav, 16},
    {"Mp3", {TestAudio::Mp3, 44100, 2, 3 * 44100}, "h.mp3", AudioFileInfo::Mp3, 0},
    {"NonAsciiName", {TestAudio::WavPcm16, 44100, 2, 588}, QStringLiteral("Ch\u00f4ur \u97f3.wav"),
     AudioFileInfo::Wav, 16},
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
