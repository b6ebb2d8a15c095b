#include "core/DiscPreparation.h"

#include "core/CueSheet.h"
#include "core/TrackList.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const TestAudio FourSeconds{TestAudio::WavPcm16, 44100, 2, 4 * 44100};

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QStringList scannedOrder(const QString& folder, TestHost& host)
{
    TrackList tracks(host);
    EXPECT_TRUE(tracks.FillArray(folder));
    tracks.SortTracks();
    return tracks.AudioNames.mid(0, tracks.AudioTotal);
}

// Names whose WAV forms would be one file, or would sort another way, get
// their track numbers in front; the destination's own scan then finds the
// tracks in the source's order.
TEST(DiscPreparation, WavNamesKeepTheSourceOrder)
{
    if (!canWriteMp3())
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    TempFolder folder;
    folder.write("game/game.iso", QByteArray(300 * 2048, '\0'));
    writeAudio(folder, "game/a.mp3", {TestAudio::Mp3, 44100, 2, 4 * 44100});
    writeAudio(folder, "game/a.n.wav", FourSeconds);
    writeAudio(folder, "game/a.wav", FourSeconds);
    TestHost host;
    ASSERT_EQ(scannedOrder(folder.path("game"), host), (QStringList{"a.mp3", "a.n.wav", "a.wav"}));

    const PrepareResult result = prepareDisc(folder.path("game"), folder.path("cd"), {}, host);
    ASSERT_EQ(result.outcome, PrepareResult::Done) << result.failure.toStdString();
    EXPECT_EQ(scannedOrder(folder.path("cd"), host),
              (QStringList{"02 a.wav", "03 a.n.wav", "04 a.wav"}));
    EXPECT_TRUE(result.report.nothingWrong()) << result.report.toText().toStdString();
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST(DiscPreparation, ProgressGoesTrackByTrackAndCancelLeavesNothing)
{
    TempFolder folder;
    folder.write("game/game.iso", QByteArray(300 * 2048, '\0'));
    writeAudio(folder, "game/b.wav", FourSeconds);
    writeAudio(folder, "game/a.wav", FourSeconds);
    TestHost host;

    QStringList begun;
    int last = 0;
    const PrepareResult done = prepareDisc(
        folder.path("game"), folder.path("cd"), {}, host, [&](const PrepareProgress& p) {
            if (p.step != last)
                begun.append(QStringLiteral("%1/%2 %3").arg(p.step).arg(p.steps).arg(p.name));
            last = p.step;
            return p.fraction >= 0 && p.fraction <= 1;
        });
    ASSERT_EQ(done.outcome, PrepareResult::Done) << done.failure.toStdString();
    EXPECT_EQ(begun, (QStringList{"1/3 game.iso", "2/3 a.wav", "3/3 b.wav"}));
    EXPECT_EQ(done.sheetPath, folder.path("cd/game.cue"));

    const PrepareResult cancelled =
        prepareDisc(folder.path("game"), folder.path("cd2"), {}, host,
                    [](const PrepareProgress& p) { return p.step < 3; });
    EXPECT_EQ(cancelled.outcome, PrepareResult::Cancelled);
    EXPECT_EQ(entries(folder.path()), (QStringList{"cd", "game"}));
}

// A raw image goes into the single .bin as it is; one not of whole sectors is refused.
TEST(DiscPreparation, RawImagesPassAndBrokenImagesAreRefused)
{
    TempFolder folder;
    QByteArray raw;
    for (int i = 0; i < 300; ++i)
        raw += cdSyncPattern() + QByteArray(2340, static_cast<char>(i));
    folder.write("raw/game.raw", raw);
    writeAudio(folder, "raw/t.wav", FourSeconds);
    TestHost host;
    PrepareOptions single;
    single.singleBin = true;
    const PrepareResult result = prepareDisc(folder.path("raw"), folder.path("cd"), single, host);
    ASSERT_EQ(result.outcome, PrepareResult::Done) << result.failure.toStdString();
    EXPECT_EQ(readWhole(folder.path("cd/game.bin")).left(raw.size()), raw);
    EXPECT_EQ(result.report.tracks.size(), 2);
    EXPECT_TRUE(result.report.nothingWrong()) << result.report.toText().toStdString();

    folder.write("cut/game.iso", QByteArray(300 * 2048 + 100, '\0'));
    const PrepareResult cut = prepareDisc(folder.path("cut"), folder.path("cd3"), {}, host);
    EXPECT_EQ(cut.outcome, PrepareResult::Failed);
    EXPECT_TRUE(cut.failure.contains("not a whole number of 2352-byte sectors"))
        << cut.failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.path("cd3")));
}

TEST(DiscPreparation, SingleBinSheetOfADataTrackAlone)
{
    EXPECT_EQ(composeSingleBinCue("x.bin", 1000, {}), "FILE \"x.bin\" BINARY\r\n"
                                                      "  TRACK 01 MODE1/2352\r\n"
                                                      "    INDEX 01 00:00:00\r\n"
                                                      "    POSTGAP 00:02:00\r\n");
}

} // namespace
