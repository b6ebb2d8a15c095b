#include "core/DiscPreparation.h"
#include "core/SheetReader.h"
#include "iso2raw/src/cd_sector.hpp"
#include "tests/support/CaseName.h"
#include "tests/support/CdAudioFixtures.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/Watchdog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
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

// `iso`'s 2,048-byte sectors as raw MODE1 sectors from disc sector `lba` on,
// made by the converter's encoder, as a drive reads them.
QByteArray rawOfIso(const QByteArray& iso, qint64 lba)
{
    QByteArray raw(iso.size() / 2048 * 2352, '\0');
    for (qsizetype i = 0; i < iso.size() / 2048; ++i)
        iso2raw::encodeSector(static_cast<std::uint32_t>(lba + i),
                              reinterpret_cast<const std::uint8_t*>(iso.constData()) + i * 2048,
                              iso2raw::SectorMode::Mode1,
                              reinterpret_cast<std::uint8_t*>(raw.data()) + i * 2352);
    return raw;
}

// The disc a single .bin of `set` holds: its MODE1/2048 data made raw. The
// sets hold such data only as the first track, from disc sector 0.
DiscSet withRawData(DiscSet set)
{
    for (const SheetFile& file : readSheet(set.sheet).sheet.files) {
        if (file.tracks.constFirst().mode != QLatin1String("MODE1/2048"))
            continue;
        EXPECT_EQ(file.tracks.constFirst().number, 1) << set.name;
        set.files[file.name] = rawOfIso(set.files.value(file.name), 0);
    }
    set.sheet.replace("MODE1/2048", "MODE1/2352");
    return set;
}

// The sync and address a raw sector at disc sector `lba` opens with, and its mode byte.
QByteArray sectorHeader(qint64 lba, char mode)
{
    const auto bcd = [](qint64 n) { return static_cast<char>((n / 10) << 4 | n % 10); };
    const qint64 frame = lba + 150;
    return QByteArray(1, '\0') + QByteArray(10, '\xFF') + QByteArray(1, '\0') + bcd(frame / 4500) +
           bcd(frame / 75 % 60) + bcd(frame % 75) + mode;
}

// The tracks cdrdao finds in the sheet (run in its folder): their modes,
// pregaps, starts and ends; raw data taken as the mode it is.
QStringList cdrdaoToc(const QString& sheet)
{
    const QFileInfo info(sheet);
    const QByteArray shown = runTool("cdrdao", {"show-toc", info.fileName()}, info.absolutePath());
    QStringList lines;
    for (const QByteArray& line : shown.split('\n')) {
        const QString text = QString::fromLocal8Bit(line).simplified().remove("_RAW");
        if (text.startsWith("TRACK") || text.startsWith("PREGAP") || text.startsWith("START") ||
            text.startsWith("END"))
            lines.append(text);
    }
    return lines;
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
    // A single .bin holds MODE1/2048 data as raw sectors.
    const DiscSet judged = form.options.singleBin ? withRawData(set) : set;
    TempFolder folder;
    const QString sheet = writeDiscSet(folder, "src", set);
    const auto before = folder.contents();
    TestHost host;
    const PrepareResult result = prepareSheet(sheet, folder.path("cd"), form.options, host);
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_EQ(result.disc->sheetPath, folder.path("cd/" + set.sheetName));
    EXPECT_TRUE(result.disc->report.nothingWrong()) << result.disc->report.toText().toStdString();
    EXPECT_EQ(entries(folder.path()), (QStringList{"cd", "src"}));
    const auto after = folder.contents();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    // The writer's one form: no line some program skips.
    const QByteArray written = readWhole(result.disc->sheetPath);
    EXPECT_TRUE(readSheet(written).findings.isEmpty()) << written.toStdString();
    EXPECT_EQ(tableOf(readBack(result.disc->sheetPath)), tableOf(readSheet(judged.sheet).sheet));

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
    const QString original = chdmanSha1(
        judged.sheet == set.sheet ? sheet : writeDiscSet(folder, "judged", judged), &why);
    if (original.isEmpty())
        missing.append(why);
    else
        EXPECT_EQ(chdmanSha1(result.disc->sheetPath, &why), original) << why.toStdString();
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

// Files of raw sectors are copied as they are, under their own names, audio
// ones too; audio in MOTOROLA files is turned little-endian, in a BINARY file
// of the same name.
TEST(SheetPreparationFiles, KeepTheirBytesAndNames)
{
    TempFolder folder;
    const DiscSet tracks = perTrackBins();
    TestHost host;
    ASSERT_EQ(
        prepareSheet(writeDiscSet(folder, "a", tracks), folder.path("a-cd"), {}, host).outcome(),
        PrepareResult::Done);
    EXPECT_EQ(entries(folder.path("a-cd")),
              (QStringList{"Game (Track 01).bin", "Game (Track 02).bin", "Game (Track 03).bin",
                           "Game.cue"}));
    for (const QString& name : tracks.files.keys())
        EXPECT_EQ(readWhole(folder.path("a-cd/" + name)), tracks.files.value(name))
            << name.toStdString();

    const DiscSet motorola = motorolaAudio();
    ASSERT_EQ(
        prepareSheet(writeDiscSet(folder, "b", motorola), folder.path("b-cd"), {}, host).outcome(),
        PrepareResult::Done);
    EXPECT_EQ(readWhole(folder.path("b-cd/audio.bin")),
              swappedSamples(motorola.files.value("audio.bin")));
    EXPECT_TRUE(readWhole(folder.path("b-cd/cd.cue")).contains("FILE \"audio.bin\" BINARY\r\n"));

    const DiscSet mixed = singleBinTwoDataTracks();
    ASSERT_EQ(
        prepareSheet(writeDiscSet(folder, "c", mixed), folder.path("c-cd"), {}, host).outcome(),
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
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_EQ(entries(folder.path("cd")), (QStringList{"data.bin", "game.cue", "song.bin"}));
    EXPECT_TRUE(result.disc->report.nothingWrong()) << result.disc->report.toText().toStdString();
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
        ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
        EXPECT_TRUE(result.disc->report.nothingWrong())
            << result.disc->report.toText().toStdString();
        if (form.options.singleBin)
            continue;
        EXPECT_EQ(entries(destination), (QStringList{"game.cue", "game.iso", "song.bin"}));
        const QByteArray pcm = readWhole(destination + "/song.bin");
        EXPECT_EQ(pcm.size() % 2352, 0);
        std::vector<qint16> left;
        std::vector<qint16> right;
        splitPcm(pcm, left, right);
        // Five seconds of sound, the tone from the first on.
        EXPECT_NEAR(static_cast<double>(left.size()), 5 * 44100, 588);
        EXPECT_NEAR(static_cast<double>(onset(left)), 44100, 8);
        EXPECT_NEAR(zeroCrossings(right, 2 * 44100, 4 * 44100), 4000, 2);
    }
}

struct Decoded
{
    const char* name;
    const char* file; // made by sox from a CD-audio WAV
    const char* type;
};

class SheetPreparationDecoded : public ::testing::TestWithParam<Decoded>
{
};

// Audio that must be decoded becomes one raw .bin of CD audio, however many
// tracks it holds: chdman fails on a WAV of several tracks, never on a .bin.
TEST_P(SheetPreparationDecoded, BecomesOneRawBin)
{
    if (QStandardPaths::findExecutable("sox").isEmpty())
        GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
    const Decoded& row = GetParam();
    TempFolder folder;
    // 16-bit 44.1 kHz stereo throughout, so sox writes each format the same samples.
    writeSine(folder.path("tone.wav"), 44100, 2, 16, 10, 1);
    const CdWav tone = readCdWav(folder.path("tone.wav"));
    ASSERT_TRUE(tone.plainHeader);
    const QByteArray pcm = readWhole(folder.path("tone.wav")).mid(44);
    const QByteArray padded = pcm + QByteArray((2352 - pcm.size() % 2352) % 2352, '\0');
    const QString name = QString::fromUtf8(row.file);
    folder.makeFolder("src");
    runTool("sox", {folder.path("tone.wav"), folder.path("src/" + name)});
    const QByteArray tracks = "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                              "  TRACK 02 AUDIO\r\n    INDEX 00 00:05:00\r\n"
                              "    INDEX 01 00:06:00\r\n";
    const QString sheet = folder.write("src/game.cue", "FILE \"" + name.toUtf8() + "\" " +
                                                           row.type + "\r\n" + tracks);

    TestHost host;
    const PrepareResult result = prepareSheet(sheet, folder.path("cd"), {}, host);
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_TRUE(result.disc->report.nothingWrong()) << result.disc->report.toText().toStdString();
    EXPECT_EQ(entries(folder.path("cd")), (QStringList{"game.cue", "song.bin"}));
    EXPECT_TRUE(readWhole(folder.path("cd/song.bin")) == padded);
    EXPECT_EQ(readWhole(result.disc->sheetPath), "FILE \"song.bin\" BINARY\r\n" + tracks);

    // chdman reads it as the disc of the same samples a sheet of raw audio lists.
    folder.write("raw/song.bin", padded);
    const QString raw = folder.write("raw/game.cue", "FILE \"song.bin\" BINARY\r\n" + tracks);
    QString why;
    const QString expected = chdmanSha1(raw, &why);
    if (expected.isEmpty())
        GTEST_SKIP() << why.toStdString();
    EXPECT_EQ(chdmanSha1(result.disc->sheetPath, &why), expected) << why.toStdString();
}

const Decoded DecodedFiles[] = {
    {"Wav", "song.wav", "WAVE"},
    {"Flac", "song.flac", "FLAC"},
    {"Aiff", "song.aiff", "AIFF"},
};

INSTANTIATE_TEST_SUITE_P(Formats, SheetPreparationDecoded, ::testing::ValuesIn(DecodedFiles),
                         CaseName());

// A name made for decoded audio never pushes aside a file copied under its own.
TEST(SheetPreparationFiles, MadeNamesGiveWayToKeptOnes)
{
    TempFolder folder;
    const QByteArray data = noiseDataSectors(300, 1);
    const QByteArray sound = noiseAudioSectors(300, 2);
    folder.write("src/game.wav", cdWav(sound));
    folder.write("src/game.bin", data);
    const QString sheet = folder.write("src/game.cue", "FILE \"game.wav\" WAVE\r\n"
                                                       "  TRACK 01 AUDIO\r\n"
                                                       "    INDEX 01 00:00:00\r\n"
                                                       "FILE \"game.bin\" BINARY\r\n"
                                                       "  TRACK 02 MODE1/2352\r\n"
                                                       "    INDEX 01 00:00:00\r\n");
    TestHost host;
    const PrepareResult result = prepareSheet(sheet, folder.path("cd"), {}, host);
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_EQ(entries(folder.path("cd")),
              (QStringList{"game (Track 01).bin", "game.bin", "game.cue"}));
    EXPECT_TRUE(readWhole(folder.path("cd/game.bin")) == data);
    EXPECT_TRUE(readWhole(folder.path("cd/game (Track 01).bin")) == sound);
}

struct IsoLayout
{
    const char* name;
    QByteArray sheet; // of game.iso (3,000 sectors) and song.bin (60 s of audio)
    qint64 dataAt;    // in the single .bin
    qint64 dataLba;   // on the disc
    qint64 audioAt;
};

class SheetPreparationIso : public ::testing::TestWithParam<IsoLayout>
{
};

// One .bin is read by one sector size: the ISO's data goes in as raw MODE1
// sectors, addressed where the disc has them, and cdrdao reads the disc the
// original sheet describes.
TEST_P(SheetPreparationIso, BecomesRawSectorsInTheSingleBin)
{
    const IsoLayout& layout = GetParam();
    TempFolder folder;
    const QByteArray iso = noiseIsoSectors(3000, 1);
    const QByteArray sound = noiseAudioSectors(4500, 2);
    folder.write("src/game.iso", iso);
    folder.write("src/song.bin", sound);
    const QString sheet = folder.write("src/game.cue", layout.sheet);
    TestHost host;
    const PrepareResult result = prepareSheet(sheet, folder.path("cd"), singleBin(), host);
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_TRUE(result.disc->report.nothingWrong()) << result.disc->report.toText().toStdString();
    EXPECT_EQ(entries(folder.path("cd")), (QStringList{"game.bin", "game.cue"}));
    const QByteArray written = readWhole(result.disc->sheetPath);
    EXPECT_TRUE(written.contains(" MODE1/2352\r\n")) << written.toStdString();
    EXPECT_FALSE(written.contains("2048")) << written.toStdString();

    const QByteArray bin = readWhole(folder.path("cd/game.bin"));
    ASSERT_EQ(bin.size(), (3000 + 4500) * 2352);
    qint64 wrong = -1;
    for (qint64 i = 0; i < 3000 && wrong < 0; ++i) {
        const QByteArray sector = bin.mid((layout.dataAt + i) * 2352, 2352);
        if (sector.left(16) != sectorHeader(layout.dataLba + i, 1) ||
            sector.mid(16, 2048) != iso.mid(i * 2048, 2048))
            wrong = i;
    }
    EXPECT_EQ(wrong, -1) << "the first data sector that is not the ISO's";
    EXPECT_TRUE(bin.mid(layout.audioAt * 2352, sound.size()) == sound);

    if (QStandardPaths::findExecutable("cdrdao").isEmpty())
        GTEST_SKIP() << "cdrdao is not installed (scripts/install-deps.sh)";
    const QStringList toc = cdrdaoToc(sheet);
    EXPECT_EQ(toc.filter(QRegularExpression("^TRACK")).size(), 2) << toc.join('\n').toStdString();
    EXPECT_EQ(cdrdaoToc(result.disc->sheetPath), toc);
}

const IsoLayout IsoLayouts[] = {
    {"IsoFirst",
     "FILE \"game.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n"
     "FILE \"song.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n"
     "    INDEX 01 00:00:00\r\n",
     0, 0, 3000},
    // The PREGAP before the data is on the disc, not in the .bin.
    {"IsoAfterAudio",
     "FILE \"song.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
     "FILE \"game.iso\" BINARY\r\n  TRACK 02 MODE1/2048\r\n    PREGAP 00:02:00\r\n"
     "    INDEX 01 00:00:00\r\n",
     4500, 4500 + 150, 0},
};

INSTANTIATE_TEST_SUITE_P(Layouts, SheetPreparationIso, ::testing::ValuesIn(IsoLayouts), CaseName());

struct SectorSizes
{
    const char* name;
    QByteArray sheet;    // of data.bin (300 sectors of its size) and maybe song.bin
    int dataBytes;       // a sector of data.bin
    const char* mode;    // of track 01 in the single .bin; empty when refused
    const char* failure; // the start of the refusal
};

class SheetPreparationSizes : public ::testing::TestWithParam<SectorSizes>
{
};

// Data of another size beside 2,352-byte sectors is given its sync and header
// where that is certain, kept where the .bin holds no other size, and refused
// before anything is written where it can be neither.
TEST_P(SheetPreparationSizes, ShareOneSizeInTheSingleBin)
{
    const SectorSizes& row = GetParam();
    TempFolder folder;
    QByteArray data;
    for (int i = 0; i < 300; ++i)
        data += noiseIsoSectors(2, 10 + i).left(row.dataBytes);
    folder.write("src/data.bin", data);
    folder.write("src/song.bin", noiseAudioSectors(300, 3));
    const QString sheet = folder.write("src/disc.cue", row.sheet);
    TestHost host;
    const PrepareResult result = prepareSheet(sheet, folder.path("cd"), singleBin(), host);
    if (*row.failure) {
        EXPECT_EQ(result.outcome(), PrepareResult::Failed);
        EXPECT_TRUE(result.disc.reason().startsWith(row.failure))
            << result.disc.reason().toStdString();
        EXPECT_EQ(entries(folder.path()), QStringList{"src"});
        return;
    }
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_EQ(readBack(result.disc->sheetPath).files.constFirst().tracks.constFirst().mode,
              row.mode);
    const QByteArray bin = readWhole(folder.path("cd/disc.bin"));
    if (QByteArray(row.mode).endsWith("2352")) {
        QByteArray expected;
        for (int i = 0; i < 300; ++i)
            expected += sectorHeader(i, 2) + data.mid(i * row.dataBytes, row.dataBytes);
        EXPECT_TRUE(bin.left(expected.size()) == expected);
    } else {
        EXPECT_TRUE(bin == data);
    }
}

QByteArray dataTrack(const char* mode)
{
    return "FILE \"data.bin\" BINARY\r\n  TRACK 01 " + QByteArray(mode) +
           "\r\n    INDEX 01 00:00:00\r\n";
}

const QByteArray AudioTrack = "FILE \"song.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n"
                              "    PREGAP 00:02:00\r\n    INDEX 01 00:00:00\r\n";

const SectorSizes Sizes[] = {
    {"Mode2BesideAudio", dataTrack("MODE2/2336") + AudioTrack, 2336, "MODE2/2352", ""},
    {"CdiBesideAudio", dataTrack("CDI/2336") + AudioTrack, 2336, "CDI/2352", ""},
    {"Mode2Alone", dataTrack("MODE2/2336"), 2336, "MODE2/2336", ""},
    {"CdgBesideAudio", dataTrack("CDG") + AudioTrack, 2448, "",
     "line 2: track 01 (CDG) has 2448-byte sectors, which cannot be made 2352-byte ones"},
    {"Form2BesideAudio", dataTrack("MODE2/2324") + AudioTrack, 2324, "",
     "line 2: track 01 (MODE2/2324) has 2324-byte sectors"},
};

INSTANTIATE_TEST_SUITE_P(Sizes, SheetPreparationSizes, ::testing::ValuesIn(Sizes), CaseName());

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
                                                  form.options, host, [&](const Progress&) {
                                                      begun = true;
                                                      return true;
                                                  });
        EXPECT_EQ(result.outcome(), PrepareResult::Failed);
        EXPECT_TRUE(result.disc.reason().startsWith(QString::fromUtf8(GetParam().failure)))
            << result.disc.reason().toStdString();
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
        if (result.outcome() == PrepareResult::Done) {
            ++prepared;
            const QByteArray written = readWhole(result.disc->sheetPath);
            EXPECT_TRUE(readSheet(written).findings.isEmpty()) << sheet.toStdString() << "\n=>\n"
                                                               << written.toStdString();
            QDir(destination).removeRecursively();
        } else {
            EXPECT_EQ(result.outcome(), PrepareResult::Failed);
            EXPECT_FALSE(result.disc.reason().isEmpty()) << sheet.toStdString();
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
