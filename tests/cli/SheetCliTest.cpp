/*
 * Drives the tool's --check and --repair modes from the command line and judges them by exit code
 * and output. Check prints its report on standard output: exit 0 when clean, 3 for errors, 1 for
 * an unreadable sheet. Repair names each mend on standard error, writes the mended sheet to
 * standard output or to -o, and exits 3 when problems remain. The parameterised suite spoils a
 * sound sheet one way per Mendable, repairs it, checks the result, and uses chdSha1 to show that
 * both sheets describe the same disc. The output tests show that -o never writes over a listed
 * file, however it is spelled, and that a failed save keeps the sheet whole.
 */
#include "tests/cli/CueRun.h"
#include "tests/cli/Mounts.h"
#include "tests/support/CaseName.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The SHA-1 chdman gives the disc a sheet describes: every byte of every
// track and the table of contents. Empty when chdman is missing.
QByteArray chdSha1(const QString& sheet, const QString& chd)
{
    // An empty result is how callers tell that chdman is missing; MendsAndChecksClean then skips
    // only its SHA-1 comparison.
    if (QStandardPaths::findExecutable("chdman").isEmpty())
        return {};
    QProcess create;
    // Channels are merged so a failing createcd's message reaches the failure text through
    // readAll.
    create.setProcessChannelMode(QProcess::MergedChannels);
    // -f lets chdman overwrite a CHD already at the output path.
    create.start("chdman", {"createcd", "-f", "-i", sheet, "-o", chd});
    EXPECT_TRUE(create.waitForFinished(60000));
    EXPECT_EQ(create.exitCode(), 0) << create.readAll().toStdString();
    QProcess info;
    info.start("chdman", {"info", "-i", chd});
    EXPECT_TRUE(info.waitForFinished(60000));
    // The first line starting with SHA1: wins. Its five-character prefix is dropped and the spaces
    // around the value are trimmed.
    for (const QByteArray& line : info.readAllStandardOutput().split('\n')) {
        if (line.startsWith("SHA1:"))
            return line.mid(5).trimmed();
    }
    // With chdman present, info output without a SHA1 line counts as a failure, not a skip.
    ADD_FAILURE() << "chdman info gave no SHA1";
    return {};
}

using SetWriter = SheetSet (*)(TempFolder&);

TEST(SheetCheckCli, ExitsByWhatItFinds)
{
    TempFolder folder;
    const SheetSet set = writePerTrackSet(folder);
    // A per-track set as written is sound: exit 0, and the report header names the sheet's full
    // path.
    CueRun run = runCue({"--check", folder.path(set.sheetName)});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.startsWith("Disc check of " + folder.path(set.sheetName).toUtf8()));
    EXPECT_TRUE(run.out.contains("\nNo problems found.\n")) << run.out.toStdString();

    folder.write(set.sheetName,
                 QByteArray(set.sheet).replace("INDEX 01 00:02:00", "index 01 00:02:00"));
    run = runCue({"--check", folder.path(set.sheetName)});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.out.contains("Error        line 7: \"index\" is not in upper case"))
        << run.out.toStdString();

    // A missing sheet gives exit 1, nothing on standard output, and the reason on standard error.
    run = runCue({"--check", folder.path("none.cue")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith("pellidor-cue: cannot read the sheet "))
        << run.err.toStdString();
}

// One way to spoil a sound set. write builds the set, change returns the spoiled sheet text and
// may also rename files on disk, and mends are the lines repair must print.
struct Mendable
{
    const char* name;
    SetWriter write;
    std::function<QByteArray(QByteArray, TempFolder&)> change;
    QStringList mends; // each on standard error, in this order
};

// Renames a file in the folder and hands sheet back unchanged, so a change can spoil the files
// instead of the text.
QByteArray renamed(TempFolder& folder, const char* from, const QString& to, QByteArray sheet)
{
    EXPECT_TRUE(QFile::rename(folder.path(from), folder.path(to)));
    return sheet;
}

const Mendable Mends[] = {
    {"letter_case",
     writePerTrackSet,
     [](QByteArray sheet, TempFolder& folder) {
         // Only the letter case of the name on disk changes, so repair must point the sheet at the
         // file whose name differs only in case.
         return renamed(folder, "Game (Track 2).bin", "game (track 2).BIN", sheet);
     },
     {"line 4: Game (Track 2).bin names game (track 2).BIN, whose name differs only in letter "
      "case"}},
    {"renamed_file",
     writePerTrackSet,
     [](QByteArray sheet, TempFolder& folder) {
         // Game - 03.bin is the only unlisted bin, and its size fits track 3, as the expected mend
         // says.
         return renamed(folder, "Game (Track 3).bin", "Game - 03.bin", sheet);
     },
     {"line 8: Game (Track 3).bin is not there; it names Game - 03.bin, the one file of its kind "
      "the sheet does not list, whose size fits"}},
    // A downloaded sheet reaching out of its folder, where the file is in it.
    {"outside_folder",
     writeIsoWaveSet,
     [](QByteArray sheet, TempFolder&) {
         return sheet.replace("\"Track02.wav\"", "\"../../music/Track02.wav\"");
     },
     {"line 5: ../../music/Track02.wav is outside the sheet's folder; it names Track02.wav, "
      "which is in it"}},
    {"wav_as_binary",
     writeIsoWaveSet,
     [](QByteArray sheet, TempFolder&) { return sheet.replace("WAVE", "BINARY"); },
     {"line 5: the type of Track02.wav is WAVE, not BINARY: the file holds WAVE content"}},
    {"text",
     writePerTrackSet,
     [](QByteArray sheet, TempFolder&) {
         // One change carries several spoils: bare CR line ends, lower-case INDEX, an unquoted
         // name with spaces, and a byte-order mark in front. The five mends must appear in the
         // listed order.
         sheet.replace("\r\n", "\r")
             .replace("INDEX", "index")
             .replace("\"Game (Track 2).bin\"", "Game (Track 2).bin");
         return "\xEF\xBB\xBF" + sheet;
     },
     {"line 1: the byte-order mark is left out", "line 1: every line ends with CR LF",
      "line 3: written in upper case", "line 4: the file name is put in quotes",
      "line 6: written in upper case"}},
    {"latin1",
     writeIsoWaveSet,
     [](QByteArray sheet, TempFolder& folder) {
         // The file on disk takes the UTF-8 spelling while the sheet gets the one-byte Latin-1
         // spelling. Each literal is split after its escape because c is a hex digit and would
         // otherwise lengthen the \x escape. The empty sheet passed to renamed is discarded.
         renamed(folder, "Track02.wav",
                 QString::fromUtf8("Pi\xC3\xA8"
                                   "ce.wav"),
                 {});
         return sheet.replace("Track02.wav", "Pi\xE8"
                                             "ce.wav");
     },
     {"line 5: the text is written in this system's encoding"}},
};

// The fixture only carries the Mendable parameter.
class SheetRepairCli : public ::testing::TestWithParam<Mendable>
{
};

// Each mend is named with its line; the mended sheet checks clean and
// describes the same disc as the sound sheet, by chdman's SHA-1 of both.
TEST_P(SheetRepairCli, MendsAndChecksClean)
{
    const Mendable& mendable = GetParam();
    TempFolder folder;
    const SheetSet set = mendable.write(folder);
    // The sound set's SHA-1 is taken before change alters the sheet or renames files. It is empty
    // when chdman is missing.
    const QByteArray sound = chdSha1(folder.path(set.sheetName), folder.path("sound.chd"));
    folder.write(set.sheetName, mendable.change(set.sheet, folder));

    const CueRun run = runCue({"--repair", folder.path(set.sheetName)});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Each mend is matched with its newline, so a message that is only the start of a longer line
    // does not pass.
    for (const QString& mend : mendable.mends)
        EXPECT_TRUE(run.err.contains(mend.toUtf8() + "\n")) << mend.toStdString() << " in\n"
                                                            << run.err.toStdString();
    // Without -o the mended text arrives on standard output. It is saved under a new name so the
    // check reads exactly what repair produced.
    const QString mended = folder.write("mended.cue", run.out);
    const CueRun check = runCue({"--check", mended});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    // The skip comes after the check, so repair and check are still tested without chdman.
    if (sound.isEmpty())
        GTEST_SKIP() << "chdman is not installed (package mame-tools): no SHA-1 judge";
    EXPECT_EQ(chdSha1(mended, folder.path("mended.chd")), sound);
}

INSTANTIATE_TEST_SUITE_P(Mends, SheetRepairCli, ::testing::ValuesIn(Mends), CaseName());

TEST(SheetRepairCliProblems, ThatRemainAreNamedAndIndexesStay)
{
    TempFolder folder;
    const SheetSet set = writeSingleBinSet(folder);
    // Two spoils: a lower-case INDEX moved to 00:20:00, past the end of game.bin, and the FILE
    // name in the wrong letter case.
    folder.write(set.sheetName, QByteArray(set.sheet)
                                    .replace("INDEX 01 00:10:00", "index 01 00:20:00")
                                    .replace("\"game.bin\"", "\"GAME.bin\""));
    const CueRun run = runCue({"--repair", folder.path(set.sheetName)});
    // The keyword and the name case are mended but the index time is kept, so the time error
    // remains and the exit is 3.
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.out.contains("    INDEX 01 00:20:00\r\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.startsWith("FILE \"game.bin\" BINARY\r\n")) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("line 9: written in upper case\n")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Problems that remain, worst first:\nError        line 9: INDEX "
                                 "01 of track 03 is at 00:20:00, past the end of game.bin"))
        << run.err.toStdString();
}

TEST(SheetRepairCliOutput, GoesToTheSheetOrAFileNeverAListedOne)
{
    TempFolder folder;
    const SheetSet set = writeIsoWaveSet(folder);
    const QByteArray lower = QByteArray(set.sheet).replace("FILE", "file");
    folder.write(set.sheetName, lower);
    const QString sheet = folder.path(set.sheetName);

    const QByteArray track = readWhole(folder.path("Track02.wav"));
    // -o aimed at a listed track is refused with exit 1, and both the track and the sheet keep
    // their bytes.
    CueRun run = runCue({"--repair", sheet, "-o", folder.path("Track02.wav")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("which the sheet lists; it stays as it is"))
        << run.err.toStdString();
    EXPECT_EQ(readWhole(folder.path("Track02.wav")), track);
    EXPECT_EQ(readWhole(sheet), lower);

    // With -o to a new file, standard output stays empty and the file matches the sound sheet,
    // since only the FILE keyword was lowered.
    run = runCue({"--repair", sheet, "-o", folder.path("other.cue")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(readWhole(folder.path("other.cue")), set.sheet);

    // -o may name the sheet itself. A later repair then finds nothing to mend and echoes the sheet
    // unchanged.
    run = runCue({"--repair", sheet, "-o", sheet});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(readWhole(sheet), set.sheet);
    run = runCue({"--repair", sheet});
    EXPECT_EQ(run.out, set.sheet);
    EXPECT_EQ(run.err, "Nothing to mend.\n");
}

// However the sheet names a track (an absolute path, a Windows path with
// backslashes), -o finds it as the check does and never writes over it.
TEST(SheetRepairCliOutput, NeverOverAListedTrackHoweverNamed)
{
    struct Case
    {
        const char* name;
        const char* trackAt;                               // where the WAV is, in the folder
        std::function<QString(const TempFolder&)> written; // the name the FILE line gives
    };
    const Case cases[] = {
        {"absolute", "Track02.wav",
         [](const TempFolder& folder) { return folder.path("Track02.wav"); }},
        {"backslashes", "sub/Track02.wav",
         [](const TempFolder&) { return QStringLiteral("sub\\Track02.wav"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const SheetSet set = writeIsoWaveSet(folder);
        // For the backslash case the WAV moves into sub, so the Windows-style name has a real file
        // to resolve to.
        if (QString(c.trackAt) != "Track02.wav") {
            folder.makeFolder("sub");
            ASSERT_TRUE(QFile::rename(folder.path("Track02.wav"), folder.path(c.trackAt)));
        }
        const QByteArray sheetText = QByteArray(set.sheet).replace(
            "\"Track02.wav\"", "\"" + c.written(folder).toUtf8() + "\"");
        folder.write(set.sheetName, sheetText);
        const QByteArray track = readWhole(folder.path(c.trackAt));
        // -o gets the WAV's real path, not the spelling the sheet uses.
        const CueRun run =
            runCue({"--repair", folder.path(set.sheetName), "-o", folder.path(c.trackAt)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains("which the sheet lists; it stays as it is"))
            << run.err.toStdString();
        EXPECT_EQ(readWhole(folder.path(c.trackAt)), track);
    }
}

// On exFAT every spelling of a name has an inode of its own: -o in another
// letter case is still the listed image, and it stays as it is.
TEST(SheetRepairCliOutput, ListedFileInAnotherLetterCaseOnExfat)
{
    if (!isRoot())
        GTEST_SKIP() << "mounting exFAT needs root";
    TempFolder folder;
    const QString stick = folder.path("stick");
    const ExfatStick mounted(folder, stick);
    if (!mounted.why.isEmpty())
        GTEST_SKIP() << mounted.why.toStdString();
    // 300 sectors of 2048 bytes suit MODE1/2048, so the image is a whole number of sectors.
    const QByteArray image(300 * 2048, 'd');
    const QByteArray sheet = "file \"game.iso\" binary\r\n  TRACK 01 MODE1/2048\r\n"
                             "    INDEX 01 00:00:00\r\n";
    folder.write("stick/game.iso", image);
    folder.write("stick/s.cue", sheet);
    // GAME.ISO is spelled differently from the sheet's game.iso, yet repair must still treat it as
    // the listed image.
    const CueRun repair =
        runCue({"--repair", folder.path("stick/s.cue"), "-o", folder.path("stick/GAME.ISO")});
    EXPECT_EQ(repair.exitCode, 1);
    EXPECT_TRUE(repair.err.contains("which the sheet lists")) << repair.err.toStdString();
    // With the stick folder as the source instead of a sheet, the same -o is refused too.
    const CueRun compose = runCue({"-o", folder.path("stick/GAME.ISO"), stick});
    EXPECT_EQ(compose.exitCode, 1);
    EXPECT_EQ(readWhole(folder.path("stick/game.iso")), image);
    EXPECT_EQ(readWhole(folder.path("stick/s.cue")), sheet);
}

// A full drive: the save fails with its reason, and the sheet stays whole.
TEST(SheetRepairCliOutput, FullDriveKeepsTheSheet)
{
    if (!isRoot())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    TempFolder folder;
    const QString small = folder.path("small");
    // A 256 KiB tmpfs is mounted at small; the mount's why is filled when it could not be made.
    const Mount mount(small, "mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", small});
    if (!mount.why.isEmpty())
        GTEST_SKIP() << mount.why.toStdString();
    const QByteArray lower = "file \"game.bin\" binary\r\n  track 01 mode1/2352\r\n"
                             "    index 01 00:00:00\r\n";
    folder.write("small/s.cue", lower);
    {
        QFile filler(folder.path("small/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        filler.write(QByteArray(1024 * 1024, 'x'));
    }
    // The lower-case sheet needs mending, so repair tries to save over it on the full drive.
    const CueRun run =
        runCue({"--repair", folder.path("small/s.cue"), "-o", folder.path("small/s.cue")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("no space left on the drive of " +
                                 folder.path("small/s.cue").toLocal8Bit()))
        << run.err.toStdString();
    EXPECT_EQ(readWhole(folder.path("small/s.cue")), lower);
    // Hidden entries are listed too, so this shows the failed save left no hidden file behind.
    EXPECT_EQ(QDir(small).entryList(QDir::Files | QDir::Hidden), (QStringList{"filler", "s.cue"}));
}

TEST(SheetRepairCliUsage, WantsOneReadableSheet)
{
    TempFolder folder;
    // A missing sheet is exit 1. A folder in place of a sheet, or two modes at once, is a usage
    // error with exit 2.
    EXPECT_EQ(runCue({"--repair", folder.path("none.cue")}).exitCode, 1);
    EXPECT_EQ(runCue({"--repair", folder.path()}).exitCode, 2);
    EXPECT_EQ(runCue({"--repair", "--check", folder.path("a.cue")}).exitCode, 2);
}

} // namespace
