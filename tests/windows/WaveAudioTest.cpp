// The About box's chime on Windows: PlaySound, heard through Wine's PulseAudio
// driver on a private server with a null sink (tests/audio/with-pulse.sh).
// Playing must not hold up the box, and closing must silence it.

#include "host/widgets/WinWaveAudio.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Playback streams on the server, from the build host's pactl; -1 when it
// gives no answer.
int playbackStreams()
{
    const ToolRun run =
        runFixtureTool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                 QStringLiteral("sink-inputs")});
    if (!run.ran || run.exitCode != 0)
        return -1;
    const QByteArray listing = run.output.trimmed();
    return listing.isEmpty() ? 0 : static_cast<int>(listing.count('\n')) + 1;
}

bool streamsBecome(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (playbackStreams() == count)
            return true;
        QThread::msleep(50);
    }
    return false;
}

TEST(WinWaveAudio, ChimePlays)
{
    ASSERT_EQ(playbackStreams(), 0);
    WinWaveAudio audio;
    audio.open(QStringLiteral(CHIME));
    audio.play();
    EXPECT_TRUE(streamsBecome(1, 5000)) << "no stream while the chime plays";
    audio.close();
    EXPECT_TRUE(streamsBecome(0, 5000));
}

// Twenty seconds of sound: play() must come back at once, and close() must end
// the sound long before it would end by itself.
TEST(WinWaveAudio, PlaysWithoutWaitingAndStopsOnClose)
{
    TempFolder folder;
    const QString path =
        writeAudio(folder, QStringLiteral("long.wav"), {TestAudio::WavPcm16, 44100, 2, 20 * 44100});
    WinWaveAudio audio;
    audio.open(path);
    QElapsedTimer timer;
    timer.start();
    audio.play();
    EXPECT_LT(timer.elapsed(), 2000);
    ASSERT_TRUE(streamsBecome(1, 5000)) << "no stream while the sound plays";
    audio.close();
    EXPECT_TRUE(streamsBecome(0, 5000)) << "the sound plays on after close";
}

TEST(WinWaveAudio, MissingFileStaysSilent)
{
    WinWaveAudio audio;
    audio.open(QStringLiteral(CHIME) + QStringLiteral(".missing"));
    audio.play();
    QThread::msleep(500);
    EXPECT_EQ(playbackStreams(), 0);
    audio.close();
}

} // namespace
