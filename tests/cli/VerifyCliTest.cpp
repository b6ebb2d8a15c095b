/*
 * Runs the pellidor-cue program's --verify mode end to end. Each test builds a DAT and a disc in a
 * TempFolder, runs the program through runCue, and checks its exit code, its output lines and the
 * files left behind. The helpers share one fixed three-track game: tracks() gives the bytes,
 * sheetNaming() gives the sheet text for any three file names, and writeDat and writeDisc put them
 * on disk, so a disc written with datNames() matches the DAT byte for byte. The exit codes the
 * tests expect are 0 for a verified disc, 3 when a disc is bad, 1 for a missing or unreadable DAT
 * or file, and 2 for a command line with no target.
 */
#include "tests/cli/CueRun.h"
#include "tests/cli/Mounts.h"
#include "tests/support/DatMaker.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The game as the DAT knows it: one file a track, and the sheet naming them.
const QString Game = QStringLiteral("Game (Europe)");

// Sizes are in 2352-byte sectors, the size the test numbers bear out (461 sectors make 1084272
// bytes): 300 data sectors, then 460 and 395 audio sectors.
QList<QPair<QString, QByteArray>> tracks()
{
    return {{"Game (Europe) (Track 1).bin", noiseDataSectors(300, 1)},
            {"Game (Europe) (Track 2).bin", noiseAudioSectors(460, 2)},
            {"Game (Europe) (Track 3).bin", noiseAudioSectors(395, 3)}};
}

// The sheet naming `names` for the three tracks, CR LF as the DAT records it.
QByteArray sheetNaming(const QStringList& names)
{
    // The names fill %1 to %3 from names[0] to names[2], so names needs at least three entries. At
    // 75 sectors a second, track 2's INDEX 01 at 00:02:00 lies 150 sectors into its file, and
    // track 3's at 00:01:00 lies 75 sectors in.
    return QStringLiteral("FILE \"%1\" BINARY\r\n"
                          "  TRACK 01 MODE1/2352\r\n"
                          "    INDEX 01 00:00:00\r\n"
                          "FILE \"%2\" BINARY\r\n"
                          "  TRACK 02 AUDIO\r\n"
                          "    INDEX 00 00:00:00\r\n"
                          "    INDEX 01 00:02:00\r\n"
                          "FILE \"%3\" BINARY\r\n"
                          "  TRACK 03 AUDIO\r\n"
                          "    INDEX 00 00:00:00\r\n"
                          "    INDEX 01 00:01:00\r\n")
        .arg(names[0], names[1], names[2])
        .toUtf8();
}

QStringList datNames()
{
    QStringList names;
    for (const auto& track : tracks())
        names.append(track.first);
    return names;
}

DatGameEntry gameEntry()
{
    DatGameEntry game{Game, tracks()};
    // The DAT lists the sheet as a fourth file of the game, with the bytes that sheetNaming gives
    // for the DAT's own names; this is what lets the rename test compare the rewritten sheet with
    // it.
    game.files.append({Game + ".cue", sheetNaming(datNames())});
    return game;
}

// The DAT in a folder of its own, so that its digest cache stays apart from the discs.
QString writeDat(TempFolder& folder, const QList<DatGameEntry>& more = {})
{
    // A second game comes ahead of the one under test, so the disc has to be matched among several
    // entries.
    QList<DatGameEntry> games{{"Another Game", {{"Another.bin", noiseDataSectors(10, 9)}}},
                              gameEntry()};
    games += more;
    // The returned path of the written DAT is what runCue is given.
    return folder.write("dat/Test.dat", makeDat(games));
}

// The disc with its files named `names` and its sheet named `sheetName`.
QString writeDisc(TempFolder& folder, const QString& sub, const QStringList& names,
                  const QString& sheetName = Game + ".cue")
{
    // Each track keeps its bytes whatever name it gets, so only the names can differ from the
    // DAT's.
    const auto files = tracks();
    for (int k = 0; k < files.size(); ++k)
        folder.write(sub + "/" + names[k], files[k].second);
    // The sheet is written last and its path returned, because the tests hand runCue the sheet,
    // not the folder.
    return folder.write(sub + "/" + sheetName, sheetNaming(names));
}

// Joins standard output and error, so a failing expectation prints both.
QString out(const CueRun& run)
{
    return QString::fromUtf8(run.out + run.err);
}

TEST(VerifyCli, SoundSetIsVerified)
{
    TempFolder folder;
    const QString dat = writeDat(folder);
    const QString sheet = writeDisc(folder, "disc", datNames());
    // The arguments are --verify, then the DAT, then the sheet or folder to check.
    const CueRun run = runCue({"--verify", dat, sheet});
    EXPECT_EQ(run.exitCode, 0) << out(run).toStdString();
    // The output is one line for each disc, with two spaces after the verdict word, then a line
    // counting the verdicts.
    EXPECT_EQ(run.out, QStringLiteral("Verified  %1 = %2\n1 disc: 1 verified, 0 bad, 0 unknown\n")
                           .arg(sheet, Game)
                           .toUtf8());
}

// Named by a download tool, it is still the game; --rename gives the DAT's
// names to the files and the sheet, which then holds the DAT's very bytes.
TEST(VerifyCli, RenamedSetIsTheGameAndRenameGivesTheDatsNames)
{
    TempFolder folder;
    const QString dat = writeDat(folder);
    const QStringList own{"track01.bin", "track02.bin", "track03.bin"};
    const QString sheet = writeDisc(folder, "disc", own, "game.cue");
    CueRun run = runCue({"--verify", dat, sheet});
    EXPECT_EQ(run.exitCode, 0) << out(run).toStdString();
    // Because the names differ from the DAT's, the verified line goes on with a parenthesised list
    // of the disc's own file names, which the next lines check.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Verified  %1 = %2 (").arg(sheet, Game).toUtf8()))
        << out(run).toStdString();
    EXPECT_TRUE(run.out.contains("track01.bin, track02.bin, track03.bin, game.cue"));
    EXPECT_TRUE(run.out.contains("--rename")) << out(run).toStdString();
    // Without --rename nothing is touched: three tracks and the sheet remain under their own
    // names.
    EXPECT_EQ(QDir(folder.path("disc")).entryList(QDir::Files).size(), 4);

    run = runCue({"--verify", dat, sheet, "--rename"});
    EXPECT_EQ(run.exitCode, 0) << out(run).toStdString();
    EXPECT_TRUE(run.out.contains("Renamed  ")) << out(run).toStdString();
    QStringList expected = datNames();
    expected.append(Game + ".cue");
    expected.sort();
    // The sorted listing must equal the DAT's names sorted, so no old name stays behind and no
    // extra file appears.
    EXPECT_EQ(QDir(folder.path("disc")).entryList(QDir::Files, QDir::Name), expected);
    // The sheet is rewritten to name the new files and equals the DAT's sheet byte for byte, while
    // a track keeps its content under its new name.
    EXPECT_EQ(readWhole(folder.path("disc/" + Game + ".cue")), sheetNaming(datNames()));
    EXPECT_EQ(readWhole(folder.path("disc/" + datNames()[1])), tracks()[1].second);

    // Checking the renamed sheet itself: now the line ends straight after the game name, with no
    // list of differing names.
    run = runCue({"--verify", dat, folder.path("disc/" + Game + ".cue")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Verified  %1 = %2\n")
                                       .arg(folder.path("disc/" + Game + ".cue"), Game)
                                       .toUtf8()))
        << out(run).toStdString();
}

// On a stick (exFAT: no hard links, letter case ignored) each file is
// renamed and the sheet rewritten in turn; a name that differs only in case
// is the file's own, not another's.
struct StickRename
{
    // Becomes the suffix of the test's name.
    const char* name;
    // The three track file names as written on the stick, in track order.
    QStringList own;
    // The file name of the sheet inside the stick's disc folder.
    const char* sheet;
};

class VerifyRenameOnStick : public ::testing::TestWithParam<StickRename>
{
};

TEST_P(VerifyRenameOnStick, GivesTheDatsNames)
{
    TempFolder folder;
    const QString dat = writeDat(folder);
    const QString root = folder.path("stick");
    // ExfatStick makes the stick at root; a non-empty why tells why it could not, and the test is
    // then skipped rather than failed.
    ExfatStick stick(folder, root);
    if (!stick.why.isEmpty())
        GTEST_SKIP() << stick.why.toStdString();
    const QStringList& own = GetParam().own;
    const auto files = tracks();
    QDir().mkpath(root + "/disc");
    for (int k = 0; k < files.size(); ++k) {
        // A failed open or an empty write fails the assertion, so a stick that takes no data stops
        // the test here.
        QFile file(root + "/disc/" + own[k]);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(files[k].second) > 0);
    }
    const QString sheet = root + "/disc/" + GetParam().sheet;
    {
        QFile file(sheet);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(sheetNaming(own)) > 0);
    }

    const CueRun run = runCue({"--verify", dat, sheet, "--rename"});
    EXPECT_EQ(run.exitCode, 0) << out(run).toStdString();
    EXPECT_TRUE(run.out.contains("Renamed  ")) << out(run).toStdString();
    QStringList expected = datNames();
    expected.append(Game + ".cue");
    expected.sort();
    // QStringList equality is case-sensitive, so in the OnlyCaseDiffers row this listing proves
    // the letter case too became the DAT's, even though the file system ignores case.
    EXPECT_EQ(QDir(root + "/disc").entryList(QDir::Files, QDir::Name), expected);
    EXPECT_EQ(readWhole(root + "/disc/" + Game + ".cue"), sheetNaming(datNames()));
    for (int k = 0; k < files.size(); ++k)
        EXPECT_EQ(readWhole(root + "/disc/" + datNames()[k]), files[k].second) << k;
}

// OtherNames moves to wholly new names. In OnlyCaseDiffers each file's DAT name matches its
// present name apart from case, which must not count as a name taken by another file.
const StickRename StickRenames[] = {
    {"OtherNames", {"track01.bin", "track02.bin", "track03.bin"}, "game.cue"},
    {"OnlyCaseDiffers",
     {"GAME (EUROPE) (TRACK 1).BIN", "game (europe) (track 2).bin", "Game (Europe) (Track 3).BIN"},
     "GAME (EUROPE).CUE"},
};

// The row's name field becomes the suffix, for example
// Names/VerifyRenameOnStick.GivesTheDatsNames/OnlyCaseDiffers.
INSTANTIATE_TEST_SUITE_P(Names, VerifyRenameOnStick, ::testing::ValuesIn(StickRenames),
                         [](const auto& row) { return std::string(row.param.name); });

// A name the DAT gives that another file holds: nothing is renamed, and that is said.
TEST(VerifyCli, RenameRefusedWhereANameIsTaken)
{
    TempFolder folder;
    const QString dat = writeDat(folder);
    const QString sheet =
        writeDisc(folder, "disc", {"track01.bin", "track02.bin", "track03.bin"}, "game.cue");
    // Track 3's DAT name is now held by a file with other content, so one of the three renames
    // cannot happen.
    folder.write("disc/" + datNames()[2], "someone else's file");
    // Snapshot of every file's bytes, keyed by path, taken before the run.
    const QMap<QString, QByteArray> before = folder.contents();
    const CueRun run = runCue({"--verify", dat, sheet, "--rename"});
    // A refused rename leaves the verdict alone, so the exit code stays 0.
    EXPECT_EQ(run.exitCode, 0) << out(run).toStdString();
    EXPECT_TRUE(run.out.contains(
        QStringLiteral("Not renamed  %1: %2 is taken by another file; nothing was renamed")
            .arg(sheet, datNames()[2])
            .toUtf8()))
        << out(run).toStdString();
    QMap<QString, QByteArray> after = folder.contents();
    // The run writes the digest cache beside the DAT, so it is dropped from both snapshots; every
    // other file must be unchanged, showing that neither of the two free renames was done alone.
    after.remove("dat/pellidor-verify.hashes");
    QMap<QString, QByteArray> was = before;
    was.remove("dat/pellidor-verify.hashes");
    EXPECT_EQ(after, was);
}

// One BIN of the three tracks, cut where each track's first INDEX is: the
// DAT's files a track, made here from the tracks apart.
TEST(VerifyCli, MergedBinIsCutIntoTheDatsTracks)
{
    TempFolder folder;
    const QString dat = writeDat(folder);
    // Concatenated in order, track 2 starts at byte 300 × 2352 = 705600 and track 3 at 760 × 2352
    // = 1787520.
    QByteArray merged;
    for (const auto& track : tracks())
        merged += track.second;
    folder.write("merged/game.bin", merged);
    // Track 2 at sector 300 (00:04:00), track 3 at 760 (00:10:10).
    const QString sheet = folder.write("merged/game.cue", "FILE \"game.bin\" BINARY\r\n"
                                                          "  TRACK 01 MODE1/2352\r\n"
                                                          "    INDEX 01 00:00:00\r\n"
                                                          "  TRACK 02 AUDIO\r\n"
                                                          "    INDEX 00 00:04:00\r\n"
                                                          "    INDEX 01 00:06:00\r\n"
                                                          "  TRACK 03 AUDIO\r\n"
                                                          "    INDEX 00 00:10:10\r\n"
                                                          "    INDEX 01 00:11:10\r\n");
    // Track 2 runs from sector 300 to 760, which is 460 sectors, and track 3 from 760 to the end
    // at 1155, which is 395 sectors: the DAT's sizes.
    CueRun run = runCue({"--verify", dat, sheet});
    EXPECT_EQ(run.exitCode, 0) << out(run).toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Verified  %1 = %2").arg(sheet, Game).toUtf8()))
        << out(run).toStdString();

    // Cut one sector later, track 3 is not the DAT's, nor is track 2.
    folder.write("merged/game.cue", readWhole(sheet).replace("00:10:10", "00:10:11"));
    run = runCue({"--verify", dat, sheet});
    // Moving 760 to 761 shifts one sector from track 3 to track 2, giving 461 × 2352 = 1084272 and
    // 394 × 2352 = 926688, the sizes the bad line reports.
    EXPECT_EQ(run.exitCode, 3) << out(run).toStdString();
    EXPECT_TRUE(run.out.startsWith("Bad  ")) << out(run).toStdString();
    EXPECT_TRUE(run.out.contains("track 2 (game.bin): size 1084272")) << out(run).toStdString();
    EXPECT_TRUE(run.out.contains("track 3 (game.bin): size 926688")) << out(run).toStdString();

    // --rename cannot give one file the names of three.
    folder.write("merged/game.cue", readWhole(sheet).replace("00:10:11", "00:10:10"));
    // The sheet is first put back to 00:10:10, so the disc verifies again and only the rename is
    // refused.
    run = runCue({"--verify", dat, sheet, "--rename"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("Not renamed  ")) << out(run).toStdString();
    // The merged BIN is left whole, byte for byte.
    EXPECT_EQ(readWhole(folder.path("merged/game.bin")), merged);
}

// A library with a disc of each verdict: a sound one, one with a damaged
// track, one no game has, and a folder of an image and its audio.
TEST(VerifyCli, LibraryGivesEachDiscItsVerdict)
{
    TempFolder folder;
    // Folder Game has no sheet: an ISO image and a WAV that the DAT lists, stored in lib/Folder
    // under names other than the DAT's.
    const QByteArray iso = noiseIsoSectors(300, 4);
    const QByteArray wav = cdWav(noiseAudioSectors(300, 5));
    const QString dat = writeDat(
        folder, {{"Folder Game", {{"Folder Game.iso", iso}, {"Folder Game (Track 2).wav", wav}}}});
    writeDisc(folder, "lib/Sound", datNames());
    const QString bad = writeDisc(folder, "lib/Damaged", datNames());
    QByteArray damaged = tracks()[1].second;
    // Flipping one bit at byte 1000 keeps the size but changes the SHA-1, so the bad line shows
    // equal sizes and two different digests.
    damaged[1000] = static_cast<char>(damaged[1000] ^ 1);
    folder.write("lib/Damaged/" + datNames()[1], damaged);
    // Twenty data sectors that no DAT entry has; the sheet beside them makes them a disc, reported
    // as Unknown.
    folder.write("lib/Stranger/x.bin", noiseDataSectors(20, 77));
    folder.write("lib/Stranger/x.cue",
                 "FILE \"x.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
    folder.write("lib/Folder/game.iso", iso);
    folder.write("lib/Folder/Track02.wav", wav);

    QElapsedTimer first;
    first.start();
    // Given a folder, each line names its disc relative to it: the sheet's path such as Sound/Game
    // (Europe).cue, or the folder itself for a disc without a sheet.
    const CueRun run = runCue({"--verify", dat, folder.path("lib")});
    const qint64 firstMs = first.elapsed();
    EXPECT_EQ(run.exitCode, 3) << out(run).toStdString();
    const QList<QByteArray> lines = run.out.split('\n');
    // Four verdict lines and the summary each end in a newline, so the split gives six pieces, the
    // last one empty.
    ASSERT_EQ(lines.size(), 6) << out(run).toStdString();
    EXPECT_TRUE(run.out.contains("Verified  Sound/Game (Europe).cue = Game (Europe)\n"));
    EXPECT_TRUE(run.out.contains("Verified  Folder = Folder Game")) << out(run).toStdString();
    EXPECT_TRUE(run.out.contains("Unknown  Stranger/x.cue: no game in DAT has these tracks\n"));
    const QString badLine =
        QStringLiteral("Bad  Damaged/Game (Europe).cue: track 2 (%1): size %2, SHA-1 %3; "
                       "Game (Europe) has size %2, SHA-1 %4\n")
            .arg(datNames()[1])
            .arg(damaged.size())
            .arg(testSha1(damaged), testSha1(tracks()[1].second));
    EXPECT_TRUE(run.out.contains(badLine.toUtf8())) << out(run).toStdString();
    // The sound disc and the folder image both count as verified.
    EXPECT_EQ(lines[4], "4 discs: 2 verified, 1 bad, 1 unknown");
    (void)bad;

    // Again, unchanged: the digests come from the cache beside the DAT, and
    // say the same.
    EXPECT_TRUE(QFile::exists(folder.path("dat/pellidor-verify.hashes")));
    QElapsedTimer second;
    second.start();
    // The second run over the unchanged library reads the cache the first run wrote; the same
    // output and exit code show that cached digests give the same verdicts.
    const CueRun again = runCue({"--verify", dat, folder.path("lib")});
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.exitCode, 3);
    (void)firstMs;

    // A cached digest is not taken for a file that changed since.
    folder.write("lib/Damaged/" + datNames()[1], tracks()[1].second);
    // The damaged track now holds its original bytes again, while its cached digest belongs to the
    // damaged content, so a Verified line proves the digest was worked out anew.
    const CueRun mended = runCue({"--verify", dat, folder.path("lib")});
    EXPECT_TRUE(mended.out.contains("Verified  Damaged/Game (Europe).cue = Game (Europe)\n"))
        << out(mended).toStdString();
}

// name is the test suffix, bytes the whole DAT file, and says the text that standard error must
// contain.
struct BadDat
{
    const char* name;
    QByteArray bytes;
    const char* says;
};

// In entity_expansion each entity repeats the one before it sixteen times, so &g; stands for 20 ×
// 16^6 = 335544320 characters, used four times. outside_entity names an outside file in its
// DOCTYPE and uses an entity from it. not_a_dat is a cue sheet given as a DAT.
const BadDat BadDats[] = {
    {"entity_expansion",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n <!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">\n"
     " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
     " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
     " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
     " <!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
     " <!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
     " <!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
     "]>\n<datafile><game name=\"&g;\"><description>&g;&g;&g;</description></game></datafile>\n",
     "declares entities"},
    {"outside_entity",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile SYSTEM \"file:///etc/passwd\">\n"
     "<datafile><game name=\"g\"><description>&passwd;</description>"
     "<rom name=\"x.bin\" size=\"1\" crc=\"00000000\"/></game></datafile>\n",
     "passwd"},
    {"not_a_dat", "FILE \"x.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n", "is not a DAT"},
};

class VerifyBadDat : public ::testing::TestWithParam<BadDat>
{
};

TEST_P(VerifyBadDat, EndsAtOnceNamingIt)
{
    TempFolder folder;
    // Written as net.dat in the folder's root; standard error must start with that bare name.
    const QString dat = folder.write("net.dat", GetParam().bytes);
    const QString sheet = writeDisc(folder, "disc", datNames());
    QElapsedTimer timer;
    timer.start();
    const CueRun run = runCue({"--verify", dat, sheet});
    // Finishing within ten seconds shows the DAT was refused, not expanded.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(run.exitCode, 1);
    // Empty standard output means no disc verdict was printed before the DAT was refused.
    EXPECT_TRUE(run.out.isEmpty()) << out(run).toStdString();
    EXPECT_TRUE(run.err.startsWith("pellidor-cue: net.dat ")) << out(run).toStdString();
    EXPECT_TRUE(run.err.contains(GetParam().says)) << out(run).toStdString();
    // root: would appear only if text from the outside file reached the message.
    EXPECT_FALSE(run.err.contains("root:")) << "the outside file was read";
}

INSTANTIATE_TEST_SUITE_P(Dats, VerifyBadDat, ::testing::ValuesIn(BadDats),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(VerifyCli, UnreadableDatOrTargetExitsWithOne)
{
    TempFolder folder;
    const QString dat = writeDat(folder);
    const QString sheet = writeDisc(folder, "disc", datNames());
    // A missing DAT, a missing sheet, and a sheet whose first track file is gone each end with
    // exit code 1 and name the missing file on standard error.
    CueRun run = runCue({"--verify", folder.path("none.dat"), sheet});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("none.dat")) << out(run).toStdString();
    run = runCue({"--verify", dat, folder.path("disc/none.cue")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("none.cue")) << out(run).toStdString();
    QFile::remove(folder.path("disc/" + datNames()[0]));
    run = runCue({"--verify", dat, sheet});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(datNames()[0].toUtf8())) << out(run).toStdString();
    // With a DAT but no target the exit code is 2, distinct from the 1 given for unreadable input.
    run = runCue({"--verify", dat});
    EXPECT_EQ(run.exitCode, 2);
}

} // namespace

namespace {

// A zipped DAT, as the groups hand them out, made by bsdtar.
TEST(VerifyCli, ReadsAZippedDat)
{
    // bsdtar is looked up on the search path; without it the test is skipped.
    const QString bsdtar = QStandardPaths::findExecutable("bsdtar");
    if (bsdtar.isEmpty())
        GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed to make the zip";
    TempFolder folder;
    const QString dat = writeDat(folder);
    const QString sheet = writeDisc(folder, "disc", datNames());
    QProcess zip;
    // Running from dat/ puts Test.dat at the top of the archive, with no folder in its path.
    zip.setWorkingDirectory(folder.path("dat"));
    // -a picks the archive format from the .zip suffix, -c creates, and -f names the archive.
    zip.start(bsdtar, {"-a", "-cf", folder.path("Test.zip"), "Test.dat"});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
    // The zip is given in the DAT's place; the verdict must match that for the plain DAT.
    const CueRun run = runCue({"--verify", folder.path("Test.zip"), sheet});
    EXPECT_EQ(run.exitCode, 0) << out(run).toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Verified  %1 = %2").arg(sheet, Game).toUtf8()))
        << out(run).toStdString();
}

} // namespace
