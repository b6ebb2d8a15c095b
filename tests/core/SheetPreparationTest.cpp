#include "core/DiscPreparation.h"
#include "core/SheetReader.h"
#include "tests/support/CaseName.h"
#include "tests/support/CdAudioFixtures.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/Watchdog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

PrepareOptions singleBin()
{
    PrepareOptions options;
    options.singleBin = true;
    return options;
}

DiscSheet readBack(const QString& path)
{
    return readSheet(readWhole(path)).sheet;
}

// What a sheet says of each track beyond where its bytes lie.
QStringList tableOf(const DiscSheet& sheet)
{
    QStringList table{"CATALOG " + sheet.catalog};
    for (const SheetFile& file : sheet.files) {
        for (const SheetTrack& track : file.tracks) {
            QStringList indexes;
            for (const SheetIndex& index : track.indexes)
                indexes.append(QString::number(index.number));
            table.append(QStringLiteral("%1 %2 pregap %3 postgap %4 flags %5 isrc %6 indexes %7")
                             .arg(track.number)
                             .arg(track.mode)
                             .arg(track.pregap)
                             .arg(track.postgap)
                             .arg(track.flags.join(','), track.isrc, indexes.join(',')));
        }
    }
    return table;
}

struct Form
{
    const char* name;
    PrepareOptions options;
};

void PrintTo(const Form& form, std::ostream* os)
{
    *os << form.name;
}

const Form Forms[] = {{"Files", {}}, {"SingleBin", singleBin()}};

class SheetPreparation : public ::testing::TestWithParam<std::tuple<DiscSet, Form>>
{
};

// chdman, which reads every byte of every track and the table of contents,
// makes the same disc of the destination's sheet as of the original.
TEST_P(SheetPreparation, GivesChdmanTheSameDisc)
{
    const auto& [set, form] = GetParam();
    TempFolder folder;
    const QString sheet = writeDiscSet(folder, "src", set);
    const auto before = folder.contents();
    TestHost host;
    const PrepareResult result = prepareSheet(sheet, folder.path("cd"), form.options, host);
    ASSERT_EQ(result.outcome, PrepareResult::Done) << result.failure.toStdString();
    EXPECT_EQ(result.sheetPath, folder.path("cd/" + set.sheetName));
    EXPECT_TRUE(result.report.nothingWrong()) << result.report.toText().toStdString();
    EXPECT_EQ(entries(folder.path()), (QStringList{"cd", "src"}));
    const auto after = folder.contents();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    // The writer's one form: no line some program skips.
    const QByteArray written = readWhole(result.sheetPath);
    EXPECT_TRUE(readSheet(written).findings.isEmpty()) << written.toStdString();
    EXPECT_EQ(tableOf(readBack(result.sheetPath)), tableOf(readSheet(set.sheet).sheet));

    // cdrdao refuses some discs as they are (MODE1 beside MODE2); any it
    // reads, it reads prepared too. In one file it takes an INDEX 02 from the
    // track's start rather than the file's, so it judges the files only.
    // A judge this system lacks makes the test a skip, after the others judged.
    QStringList missing;
    if (QStandardPaths::findExecutable("cdrdao").isEmpty()) {
        missing.append(QStringLiteral("cdrdao is not installed (scripts/install-deps.sh)"));
    } else if (!form.options.singleBin) {
        int original = -1;
        runTool("cdrdao", {"show-toc", set.sheetName}, folder.path("src"), &original);
        if (original == 0)
            runTool("cdrdao", {"show-toc", set.sheetName}, folder.path("cd"));
    }

    QString why;
    const QString original = chdmanSha1(sheet, &why);
    if (original.isEmpty())
        missing.append(why);
    else
        EXPECT_EQ(chdmanSha1(result.sheetPath, &why), original) << why.toStdString();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sets, SheetPreparation,
                         ::testing::Combine(::testing::ValuesIn(discSets()),
                                            ::testing::ValuesIn(Forms)),
                         [](const ::testing::TestParamInfo<std::tuple<DiscSet, Form>>& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    std::get<1>(row.param).name;
                         });

// Files holding data are copied as they are, under their own names, audio
// tracks with them; audio in BINARY or MOTOROLA files becomes a WAV of the
// same samples, little-endian.
TEST(SheetPreparationFiles, KeepTheirBytesAndNames)
{
    TempFolder folder;
    const DiscSet tracks = perTrackBins();
    TestHost host;
    ASSERT_EQ(
        prepareSheet(writeDiscSet(folder, "a", tracks), folder.path("a-cd"), {}, host).outcome,
        PrepareResult::Done);
    EXPECT_EQ(entries(folder.path("a-cd")),
              (QStringList{"Game (Track 01).bin", "Game (Track 02).wav", "Game (Track 03).wav",
                           "Game.cue"}));
    EXPECT_EQ(readWhole(folder.path("a-cd/Game (Track 01).bin")),
              tracks.files.value("Game (Track 01).bin"));
    EXPECT_EQ(readWhole(folder.path("a-cd/Game (Track 02).wav")),
              cdWav(tracks.files.value("Game (Track 02).bin")));

    const DiscSet motorola = motorolaAudio();
    ASSERT_EQ(
        prepareSheet(writeDiscSet(folder, "b", motorola), folder.path("b-cd"), {}, host).outcome,
        PrepareResult::Done);
    EXPECT_EQ(readWhole(folder.path("b-cd/audio.wav")),
              cdWav(swappedSamples(motorola.files.value("audio.bin"))));

    const DiscSet mixed = singleBinTwoDataTracks();
    ASSERT_EQ(prepareSheet(writeDiscSet(folder, "c", mixed), folder.path("c-cd"), {}, host).outcome,
              PrepareResult::Done);
    EXPECT_EQ(entries(folder.path("c-cd")), (QStringList{"disc.bin", "disc.cue"}));
    EXPECT_EQ(readWhole(folder.path("c-cd/disc.bin")), mixed.files.value("disc.bin"));
    EXPECT_EQ(readWhole(folder.path("c-cd/disc.cue")), mixed.sheet);
}

// A sheet made on Windows names files in a subfolder with backslashes; the
// destination holds them beside its sheet.
TEST(SheetPreparationFiles, FilesInASubfolderComeBeside)
{
    TempFolder folder;
    folder.write("src/tracks/data.bin", noiseDataSectors(300, 1));
    folder.write("src/tracks/song.bin", noiseAudioSectors(300, 2));
    const QString sheet = folder.write("src/game.cue", "FILE \"tracks\\data.bin\" BINARY\r\n"
                                                       "  TRACK 01 MODE1/2352\r\n"
                                                       "    INDEX 01 00:00:00\r\n"
                                                       "FILE \"tracks/song.bin\" BINARY\r\n"
                                                       "  TRACK 02 AUDIO\r\n"
                                                       "    INDEX 01 00:00:00\r\n");
    TestHost host;
    const PrepareResult result = prepareSheet(sheet, folder.path("cd"), {}, host);
    ASSERT_EQ(result.outcome, PrepareResult::Done) << result.failure.toStdString();
    EXPECT_EQ(entries(folder.path("cd")), (QStringList{"data.bin", "game.cue", "song.wav"}));
    EXPECT_TRUE(result.report.nothingWrong()) << result.report.toText().toStdString();
}

// An MP3 declared BINARY, which every burning program would take for raw
// sound: told by its content, decoded, and written as CD audio.
TEST(SheetPreparationFiles, Mp3DeclaredBinaryBecomesCdAudio)
{
    if (QStandardPaths::findExecutable("lame").isEmpty())
        GTEST_SKIP() << "lame is not installed";
    TempFolder folder;
    folder.write("src/game.iso", noiseIsoSectors(300, 1));
    writeSineMp3(folder.path("src/song.mp3"), 4, 1);
    folder.write("src/game.cue", "FILE \"game.iso\" BINARY\r\n"
                                 "  TRACK 01 MODE1/2048\r\n"
                                 "    INDEX 01 00:00:00\r\n"
                                 "FILE \"song.mp3\" BINARY\r\n"
                                 "  TRACK 02 AUDIO\r\n"
                                 "    PREGAP 00:02:00\r\n"
                                 "    INDEX 01 00:00:00\r\n");
    TestHost host;
    for (const Form& form : Forms) {
        SCOPED_TRACE(form.name);
        const QString destination = folder.path(form.name);
        const PrepareResult result =
            prepareSheet(folder.path("src/game.cue"), destination, form.options, host);
        ASSERT_EQ(result.outcome, PrepareResult::Done) << result.failure.toStdString();
        EXPECT_TRUE(result.report.nothingWrong()) << result.report.toText().toStdString();
        if (form.options.singleBin)
            continue;
        EXPECT_EQ(entries(destination), (QStringList{"game.cue", "game.iso", "song.wav"}));
        const CdWav wav = readCdWav(destination + "/song.wav");
        EXPECT_TRUE(wav.plainHeader);
        EXPECT_EQ(wav.dataBytes % 2352, 0);
        // Five seconds of sound, the tone from the first on.
        EXPECT_NEAR(static_cast<double>(wav.left.size()), 5 * 44100, 588);
        EXPECT_NEAR(static_cast<double>(onset(wav.left)), 44100, 8);
        EXPECT_NEAR(zeroCrossings(wav.right, 2 * 44100, 4 * 44100), 4000, 2);
    }
}

struct Refusal
{
    const char* name;
    QByteArray sheet; // beside game.bin (300 raw data sectors) and song.wav (300 sectors)
    const char* failure;
};

class SheetPreparationRefused : public ::testing::TestWithParam<Refusal>
{
};

// A sheet that does not describe a disc its files can make is refused, in
// words that name the line, before anything is written.
TEST_P(SheetPreparationRefused, BeforeAnythingIsWritten)
{
    TempFolder folder;
    folder.write("src/game.bin", noiseDataSectors(300, 1) + QByteArray(100, '\0'));
    folder.write("src/song.wav", cdWav(noiseAudioSectors(300, 2)));
    folder.write("src/game.cue", GetParam().sheet);
    TestHost host;
    for (const Form& form : Forms) {
        SCOPED_TRACE(form.name);
        bool begun = false;
        const PrepareResult result = prepareSheet(folder.path("src/game.cue"), folder.path("cd"),
                                                  form.options, host, [&](const PrepareProgress&) {
                                                      begun = true;
                                                      return true;
                                                  });
        EXPECT_EQ(result.outcome, PrepareResult::Failed);
        EXPECT_TRUE(result.failure.startsWith(QString::fromUtf8(GetParam().failure)))
            << result.failure.toStdString();
        EXPECT_FALSE(begun);
        EXPECT_EQ(entries(folder.path()), QStringList{"src"});
    }
}

const Refusal Refusals[] = {
    {"MissingFile",
     "FILE \"song.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
     "FILE \"other.wav\" WAVE\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n",
     "line 4: other.wav cannot be read"},
    {"NoIndexOne", "FILE \"song.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 00 00:00:00\r\n",
     "line 2: track 01 has no INDEX 01"},
    {"IndexPastTheEnd",
     "FILE \"song.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
     "  TRACK 02 AUDIO\r\n    INDEX 01 00:04:00\r\n",
     "line 5: INDEX 01 of track 02 lies past the end of song.wav, which lasts 00:04:00 (300 "
     "sectors)"},
    {"IndexesOutOfOrder",
     "FILE \"song.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:02:00\r\n"
     "  TRACK 02 AUDIO\r\n    INDEX 01 00:01:00\r\n",
     "line 5: INDEX 01 of track 02 does not come after the one before it"},
    {"DataTrackInAWav",
     "FILE \"song.wav\" WAVE\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n",
     "line 2: track 01 is a data track (MODE1/2352), but song.wav holds encoded audio"},
    {"DataNotWholeSectors",
     "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n",
     "game.bin is not a whole number of 2352-byte sectors"},
    {"NoTrack", "REM nothing here\r\n", "the sheet lists no track"},
};

INSTANTIATE_TEST_SUITE_P(Sheets, SheetPreparationRefused, ::testing::ValuesIn(Refusals),
                         CaseName());

// Sheets as written by hand: the preparation meets repeatable random
// mutations of one small set's sheet (numbers, modes, types and lines out of
// place) and must end, never crash, and either refuse or make a disc whose
// sheet reads back clean. A fixed start for the generator and a fixed count
// make a run repeatable; a time budget bounds it on a slow machine.
TEST(SheetPreparationFuzz, EveryMutantIsRefusedOrPrepared)
{
    constexpr std::uint32_t FirstState = 0x0dd5eed0;
    constexpr int Count = 400;
    const auto budget = std::chrono::seconds(15);
    TempFolder folder;
    folder.write("src/data.bin", noiseDataSectors(60, 1));
    folder.write("src/a.bin", noiseAudioSectors(40, 2) + QByteArray(1000, '\1'));
    folder.write("src/song.wav", cdWav(noiseAudioSectors(30, 3)));
    const QList<QByteArray> lines = QByteArray("CATALOG 0123456789012\n"
                                               "FILE \"data.bin\" BINARY\n"
                                               "  TRACK 01 MODE1/2352\n"
                                               "    INDEX 01 00:00:00\n"
                                               "    POSTGAP 00:02:00\n"
                                               "FILE \"a.bin\" BINARY\n"
                                               "  TRACK 02 AUDIO\n"
                                               "    FLAGS DCP\n"
                                               "    INDEX 00 00:00:00\n"
                                               "    INDEX 01 00:00:10\n"
                                               "  TRACK 03 AUDIO\n"
                                               "    ISRC USRC17607839\n"
                                               "    INDEX 01 00:00:20\n"
                                               "    INDEX 02 00:00:30\n"
                                               "FILE \"song.wav\" WAVE\n"
                                               "  TRACK 04 AUDIO\n"
                                               "    PREGAP 00:02:00\n"
                                               "    INDEX 01 00:00:00\n")
                                        .split('\n');
    const char* const words[] = {"00:00:00",
                                 "00:00:59",
                                 "00:01:00",
                                 "99:59:74",
                                 "00:00:74",
                                 "01",
                                 "00",
                                 "02",
                                 "99",
                                 "MODE1/2048",
                                 "MODE2/2336",
                                 "AUDIO",
                                 "CDG",
                                 "MOTOROLA",
                                 "WAVE",
                                 "MP3",
                                 "BINARY",
                                 "INDEX 01 00:00:05",
                                 "TRACK 05 AUDIO",
                                 "PREGAP 00:00:01"};
    std::mt19937 generator(FirstState);
    // A number below `size`.
    const auto below = [&generator](qsizetype size) {
        return static_cast<qsizetype>(generator() % static_cast<std::uint32_t>(size));
    };
    TestHost host;
    Watchdog watchdog(std::chrono::seconds(10));
    const auto start = std::chrono::steady_clock::now();
    int prepared = 0;
    int n = 0;
    for (; n < Count && std::chrono::steady_clock::now() - start < budget; ++n) {
        QList<QByteArray> mutant = lines;
        for (qsizetype changes = 1 + below(3); changes > 0; --changes) {
            const qsizetype at = below(mutant.size());
            switch (below(4)) {
            case 0:
                mutant.removeAt(at);
                break;
            case 1:
                mutant.insert(at, mutant[below(mutant.size())]);
                break;
            default: {
                // One word of the line for another.
                QList<QByteArray> parts = mutant[at].trimmed().split(' ');
                parts[below(parts.size())] = words[below(std::size(words))];
                mutant[at] = "    " + parts.join(' ');
            }
            }
            if (mutant.isEmpty())
                mutant = lines;
        }
        const QByteArray sheet = mutant.join("\r\n");
        folder.write("src/game.cue", sheet);
        const QString destination = folder.path(QStringLiteral("cd%1").arg(n));
        watchdog.arm("preparing a mutant sheet");
        const PrepareResult result = prepareSheet(folder.path("src/game.cue"), destination,
                                                  PrepareOptions{n % 2 == 1}, host);
        watchdog.disarm();
        if (result.outcome == PrepareResult::Done) {
            ++prepared;
            const QByteArray written = readWhole(result.sheetPath);
            EXPECT_TRUE(readSheet(written).findings.isEmpty()) << sheet.toStdString() << "\n=>\n"
                                                               << written.toStdString();
            QDir(destination).removeRecursively();
        } else {
            EXPECT_EQ(result.outcome, PrepareResult::Failed);
            EXPECT_FALSE(result.failure.isEmpty()) << sheet.toStdString();
            EXPECT_FALSE(QFileInfo::exists(destination)) << sheet.toStdString();
        }
        if (::testing::Test::HasFailure())
            break;
    }
    std::printf("%d cases, %d prepared\n", n, prepared);
    // The mutants reach both ends.
    EXPECT_GT(prepared, 0);
}

} // namespace
