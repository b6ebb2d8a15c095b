#include "core/DiscPreparation.h"

#include "core/CueSheet.h"
#include "core/TrackList.h"
#include "tests/support/CaseName.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

const TestAudio FourSeconds{TestAudio::WavPcm16, 44100, 2, 4 * 44100};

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
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_EQ(scannedOrder(folder.path("cd"), host),
              (QStringList{"02 a.wav", "03 a.n.wav", "04 a.wav"}));
    EXPECT_TRUE(result.disc->report.nothingWrong()) << result.disc->report.toText().toStdString();
    EXPECT_TRUE(result.notices.isEmpty());
}

// Asked to, it stops at a disc no 80-minute blank holds before writing
// anything, with the length it measured; a disc of a blank's length goes on
// (here to a cancel at its first step, so that nothing large is written).
TEST(DiscPreparation, StopsBeforeWritingADiscLongerThanABlank)
{
    const struct
    {
        qint64 dataSectors;
        qint64 stoppedAt; // 0: goes on
    } cases[] = {{80 * 60 * 75 - 600, 0}, {80 * 60 * 75 - 599, 80 * 60 * 75 + 1}};
    for (const auto& c : cases) {
        TempFolder folder;
        QFile image(folder.write("game/game.iso"));
        ASSERT_TRUE(image.resize(c.dataSectors * 2048)); // a hole in the file
        writeAudio(folder, "game/Track02.wav", FourSeconds);
        TestHost host;
        PrepareOptions options;
        options.stopWhenLongerThanBlank = true;
        const PrepareResult result = prepareDisc(folder.path("game"), folder.path("cd"), options,
                                                 host, [](const Progress&) { return false; });
        EXPECT_EQ(result.longerThanBlank, c.stoppedAt);
        EXPECT_EQ(result.outcome(),
                  c.stoppedAt > 0 ? PrepareResult::Failed : PrepareResult::Cancelled);
        if (c.stoppedAt > 0) {
            EXPECT_TRUE(result.disc.reason().contains("longer than an 80-minute blank"))
                << result.disc.reason().toStdString();
        }
        EXPECT_EQ(entries(folder.path()), QStringList{"game"});
    }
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
    const PrepareResult done =
        prepareDisc(folder.path("game"), folder.path("cd"), {}, host, [&](const Progress& p) {
            if (p.step != last)
                begun.append(QStringLiteral("%1/%2 %3").arg(p.step).arg(p.steps).arg(p.name));
            last = p.step;
            return p.fraction >= 0 && p.fraction <= 1;
        });
    ASSERT_TRUE(done.disc) << done.disc.reason().toStdString();
    EXPECT_EQ(begun, (QStringList{"1/3 game.iso", "2/3 a.wav", "3/3 b.wav"}));
    EXPECT_EQ(done.disc->sheetPath, folder.path("cd/game.cue"));

    const PrepareResult cancelled = prepareDisc(folder.path("game"), folder.path("cd2"), {}, host,
                                                [](const Progress& p) { return p.step < 3; });
    EXPECT_EQ(cancelled.outcome(), PrepareResult::Cancelled);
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
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_EQ(readWhole(folder.path("cd/game.bin")).left(raw.size()), raw);
    EXPECT_EQ(result.disc->report.tracks.size(), 2);
    EXPECT_TRUE(result.disc->report.nothingWrong()) << result.disc->report.toText().toStdString();

    folder.write("cut/game.iso", QByteArray(300 * 2048 + 100, '\0'));
    const PrepareResult cut = prepareDisc(folder.path("cut"), folder.path("cd3"), {}, host);
    EXPECT_EQ(cut.outcome(), PrepareResult::Failed);
    EXPECT_TRUE(cut.disc.reason().contains("not a whole number of 2352-byte sectors"))
        << cut.disc.reason().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.path("cd3")));
}

const PrepareOptions BothForms[] = {PrepareOptions{}, PrepareOptions{true, false, false}};

std::string formName(const PrepareOptions& options)
{
    return options.singleBin ? "single .bin" : "image and WAVs";
}

// A CD-audio WAV whose header announces `declared` bytes of sound while
// `present` follow it, as a copy cut off early leaves it.
QByteArray cutWav(quint32 declared, int present)
{
    QByteArray bytes("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0"
                     "\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\0\0\0\0",
                     44);
    qToLittleEndian<quint32>(36 + declared, bytes.data() + 4);
    qToLittleEndian<quint32>(declared, bytes.data() + 40);
    return bytes + QByteArray(present, '\x01');
}

// Sectors of a disc of a 300-sector image and audio: the image, the postgap
// and the pregap.
constexpr qint64 ImageAndGaps = 300 + 150 + 150;
constexpr qint64 AddressableSectors = 449850;

TestAudio cdSectors(qint64 sectors)
{
    return {TestAudio::WavPcm16, 44100, 2, sectors * 588, true};
}

struct RefusedCase
{
    const char* name;
    std::function<void(TempFolder&)> tracks; // written into "game" beside game.iso
    const char* failure;
};

class DiscPreparationRefused : public ::testing::TestWithParam<RefusedCase>
{
};

// What cannot make a whole disc is refused from the lengths alone: nothing is
// written, no step begins (a 1 Hz header would have made gigabytes).
TEST_P(DiscPreparationRefused, BeforeAnythingIsWritten)
{
    const RefusedCase& c = GetParam();
    TempFolder folder;
    folder.write("game/game.iso", QByteArray(300 * 2048, '\0'));
    c.tracks(folder);
    TestHost host;
    for (const PrepareOptions& options : BothForms) {
        SCOPED_TRACE(formName(options));
        bool begun = false;
        const PrepareResult result = prepareDisc(folder.path("game"), folder.path("cd"), options,
                                                 host, [&](const Progress&) {
                                                     begun = true;
                                                     return false;
                                                 });
        EXPECT_EQ(result.outcome(), PrepareResult::Failed);
        EXPECT_EQ(result.disc.reason(), QString::fromUtf8(c.failure));
        EXPECT_FALSE(begun);
        EXPECT_EQ(entries(folder.path()), QStringList{"game"});
    }
}

const RefusedCase RefusedCases[] = {
    {"CutOffCopy",
     [](TempFolder& f) {
         writeAudio(f, "game/a.wav", FourSeconds);
         f.write("game/b.wav", cutWav(5 * 44100 * 4, 350 * 2352));
     },
     "b.wav is cut off: its header announces 882,000 bytes of sound, but the file holds only "
     "823,200 of them"},
    {"TrackLongerThanAnEightyMinuteBlank",
     [](TempFolder& f) { writeAudio(f, "game/a.wav", cdSectors(80 * 60 * 75 + 1)); },
     "a.wav lasts 80:00:01 (360,001 sectors), longer than the 80:00:00 (360,000 sectors) of an "
     "80-minute blank, the most an audio track may last"},
    // 20,000 bytes said to be 1 Hz: 83 minutes, 882 MB as CD audio.
    {"OneHertzHeader",
     [](TempFolder& f) {
         writeAudio(f, "game/a.wav", {TestAudio::WavPcm16, 1, 2, 5000});
     },
     "a.wav lasts 83:20:00 (375,000 sectors), longer than the 80:00:00 (360,000 sectors) of an "
     "80-minute blank, the most an audio track may last"},
    {"TracksTogetherPastTheLastAddress",
     [](TempFolder& f) {
         f.writeSized("game/game.iso", 100000 * 2048);
         writeAudio(f, "game/a.wav", cdSectors(300000));
         writeAudio(f, "game/b.wav", cdSectors(49551));
     },
     "b.wav lasts 11:00:51 (49,551 sectors) and would end the disc at 99:58:01 (449,851 "
     "sectors), past the 99:58:00 (449,850 sectors) a CD can address"},
    {"ImagePastTheLastAddress",
     [](TempFolder& f) { f.writeSized("game/game.iso", (AddressableSectors - 149) * 2048); },
     "game.iso lasts 99:56:01 (449,701 sectors) and would end the disc at 99:58:01 (449,851 "
     "sectors), past the 99:58:00 (449,850 sectors) a CD can address"},
    {"EmptyImage",
     [](TempFolder& f) {
         f.write("game/game.iso");
         writeAudio(f, "game/a.wav", FourSeconds);
     },
     "game.iso is empty (0 bytes)"},
};

INSTANTIATE_TEST_SUITE_P(Discs, DiscPreparationRefused, ::testing::ValuesIn(RefusedCases),
                         CaseName());

// A track that turns out longer than measured, here one changed after the
// lengths were taken, stops where the disc would end past its last address.
// As measured, the disc ends exactly on it, which is allowed.
TEST(DiscPreparation, TrackRunningPastTheLastAddressStops)
{
    TempFolder folder;
    folder.write("game/game.iso", QByteArray(300 * 2048, '\0'));
    writeAudio(folder, "game/b.wav", cdSectors(300000));
    writeAudio(folder, "game/c.wav", cdSectors(AddressableSectors - ImageAndGaps - 300 - 300000));
    TestHost host;
    for (const PrepareOptions& options : BothForms) {
        SCOPED_TRACE(formName(options));
        writeAudio(folder, "game/a.wav", FourSeconds);
        const PrepareResult result = prepareDisc(
            folder.path("game"), folder.path("cd"), options, host, [&](const Progress& p) {
                if (p.step == 2 && p.fraction == 0) {
                    QFile::remove(folder.path("game/a.wav"));
                    writeAudio(folder, "game/a.wav", {TestAudio::WavPcm16, 44100, 2, 60 * 44100});
                }
                // Never as far as b.wav: a.wav has already run past its room.
                return p.step < 3;
            });
        EXPECT_EQ(result.outcome(), PrepareResult::Failed);
        EXPECT_EQ(result.disc.reason(),
                  "a.wav runs longer than the 00:04:00 (300 sectors) left for it "
                  "within the 99:58:00 (449,850 sectors) a CD can address");
        EXPECT_EQ(entries(folder.path()), QStringList{"game"});
    }
}

// A WAV cut short while it is converted ends before the frames it announced
// when it was opened: a failure, not a shorter track.
TEST(DiscPreparation, WavCutWhileConvertedFails)
{
    TempFolder folder;
    folder.write("game/game.iso", QByteArray(300 * 2048, '\0'));
    TestHost host;
    for (const PrepareOptions& options : BothForms) {
        SCOPED_TRACE(formName(options));
        const QString path = writeAudio(folder, "game/a.wav", FourSeconds);
        bool cut = false;
        const PrepareResult result = prepareDisc(
            folder.path("game"), folder.path("cd"), options, host, [&](const Progress& p) {
                if (p.step == 2 && p.fraction > 0 && !cut) {
                    // One second of the four stays.
                    QFile file(path);
                    cut = file.resize(file.size() - 3 * 44100 * 4);
                }
                return true;
            });
        EXPECT_TRUE(cut);
        EXPECT_EQ(result.outcome(), PrepareResult::Failed);
        EXPECT_EQ(result.disc.reason(),
                  "a.wav cannot be converted (decoding stopped: the file ends "
                  "after 44,100 of its 176,400 frames)");
        EXPECT_EQ(entries(folder.path()), QStringList{"game"});
    }
}

TEST(DiscPreparation, SingleBinSheetOfADataTrackAlone)
{
    TempFolder folder;
    folder.write("game/x.iso", QByteArray(1000 * 2048, '\0'));
    TestHost host;
    PrepareOptions options;
    options.singleBin = true;
    const PrepareResult result = prepareDisc(folder.path("game"), folder.path("cd"), options, host);
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_EQ(readWhole(folder.path("cd/x.cue")), "FILE \"x.bin\" BINARY\r\n"
                                                  "  TRACK 01 MODE1/2352\r\n"
                                                  "    INDEX 01 00:00:00\r\n"
                                                  "    POSTGAP 00:02:00\r\n"
                                                  "\r\n");
    EXPECT_EQ(QFileInfo(folder.path("cd/x.bin")).size(), 1000 * 2352);
}

} // namespace
