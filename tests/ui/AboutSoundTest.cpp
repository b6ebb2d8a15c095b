// The About box's sound through Qt Multimedia. WaveAudioDevice, AboutSound
// and AboutSilent run against the private PulseAudio server of
// tests/audio/with-pulse.sh; AboutNoServer and AboutSilent run where no audio
// server can be reached.

#include "host/PellidorVersion.h"
#include "host/sound/MultimediaWaveAudio.h"
#include "host/widgets/QtHost.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/ui/AboutOpening.h"
#include "ui/Form1.h"
#include "ui/frmAbout.h"
#include "ui/sound/WaveFile.h"

#include <QApplication>
#include <QAudioDevice>
#include <QLabel>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The test's own files and the real sound, everything else as in the tests.
class SoundingHost : public TestHost
{
public:
    std::unique_ptr<WaveAudio> createWaveAudio() override
    {
        return std::make_unique<MultimediaWaveAudio>();
    }
};

// Playback streams on the server, one line each in pactl's short listing;
// -1 when pactl gives no answer.
int playbackStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0) {
        pactl.kill();
        pactl.waitForFinished(1000);
        return -1;
    }
    const QByteArray listing = pactl.readAllStandardOutput().trimmed();
    return listing.isEmpty() ? 0 : static_cast<int>(listing.count('\n')) + 1;
}

// Waits, serving events, until the server holds `count` playback streams.
bool streamsBecome(int count, int timeoutMs = 5000)
{
    return QTest::qWaitFor([count] { return playbackStreams() == count; }, timeoutMs);
}

class AboutSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<Form1>(host);
        form->show();
    }

    // Clicks Picture1, runs `whileOpen` on the box it opens, then presses OK.
    void openAbout(const std::function<void(frmAbout& box)>& whileOpen)
    {
        openAboutFrom(*form, [&](frmAbout& box) {
            whileOpen(box);
            QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        });
        EXPECT_TRUE(host.notices.isEmpty());
    }

    // Puts `bytes` as data1.bnk into a folder of the test's own and makes it
    // the program's folder.
    void useSoundFile(const std::optional<QByteArray>& bytes)
    {
        if (bytes)
            folder.write(QStringLiteral("data1.bnk"), *bytes);
        host.programFolderPath = folder.path();
    }

    TempFolder folder;
    SoundingHost host;
    std::unique_ptr<Form1> form;
};

QByteArray silence(int seconds)
{
    constexpr std::uint32_t rate = 8000;
    const std::string bytes =
        waveFileBytes(std::vector<std::int16_t>(static_cast<std::size_t>(seconds) * rate), rate);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

TEST(WaveAudioDevice, CloseEndsTheStreamAndTheDeviceOpensAgain)
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("long.wav"), silence(60));
    MultimediaWaveAudio device;
    for (int round = 1; round <= 2; ++round) {
        device.open(path);
        device.play();
        EXPECT_TRUE(streamsBecome(1)) << "round " << round << ": no stream";
        device.close();
        EXPECT_TRUE(streamsBecome(0, 2000)) << "round " << round << ": still playing";
    }
}

// The window program's device: the same player, from the sound module beside
// the program, loaded at the first open.
TEST(WaveAudioDevice, TheWindowProgramsDevicePlaysThroughTheSoundModule)
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("long.wav"), silence(60));
    QtHost host;
    const std::unique_ptr<WaveAudio> device = host.createWaveAudio();
    device->open(path);
    device->play();
    EXPECT_TRUE(streamsBecome(1)) << "no stream: is pellidor-sound beside the test?";
    device->close();
    EXPECT_TRUE(streamsBecome(0, 2000)) << "still playing";
}

using AboutSound = AboutSoundTest;

TEST_F(AboutSound, TheBuiltChimePlaysWhileTheBoxIsOpen)
{
    ASSERT_EQ(playbackStreams(), 0) << "no private audio server, or one already playing";
    openAbout([](frmAbout&) { EXPECT_TRUE(streamsBecome(1)) << "no stream while open"; });
    EXPECT_TRUE(streamsBecome(0)) << "a stream outlived the box";
}

TEST_F(AboutSound, ClosingStopsTheSoundAndReopeningPlaysItAgain)
{
    // Far longer than the test: only closing the box can end this one.
    useSoundFile(silence(60));
    for (int showing = 1; showing <= 2; ++showing) {
        openAbout([](frmAbout&) { EXPECT_TRUE(streamsBecome(1)) << "no stream while open"; });
        EXPECT_TRUE(streamsBecome(0, 2000)) << "showing " << showing << " still plays after close";
    }
}

struct SilentCase
{
    const char* name;
    std::optional<QByteArray> data1;
};

class AboutSilent : public AboutSoundTest, public ::testing::WithParamInterface<SilentCase>
{
};

TEST_P(AboutSilent, TheBoxStillWorks)
{
    useSoundFile(GetParam().data1);
    openAbout([](frmAbout& box) {
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
                  QStringLiteral("Version " PELLIDOR_VERSION_TEXT));
        QTest::qWait(300);
        EXPECT_LE(playbackStreams(), 0); // -1 where there is no server to ask
    });
}

const SilentCase SilentCases[] = {
    {"Missing", std::nullopt},
    {"Empty", QByteArray()},
    {"NotWave", QByteArray("MThd\0\0\0\x06 not a wave file at all", 31)},
    {"CutShort", silence(2).left(30)},
};

INSTANTIATE_TEST_SUITE_P(Files, AboutSilent, ::testing::ValuesIn(SilentCases), CaseName());

using AboutNoServer = AboutSoundTest;

TEST_F(AboutNoServer, TheBoxOpensAndClosesWithTheBuiltChime)
{
    ASSERT_TRUE(QMediaDevices::audioOutputs().isEmpty()) << "this run should have no audio output";
    openAbout([](frmAbout& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("About Pellidor"));
        QTest::qWait(300);
    });
    openAbout([](frmAbout&) {});
}

} // namespace
