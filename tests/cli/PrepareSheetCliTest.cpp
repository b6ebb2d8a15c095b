/*
 * Runs the command-line tool with --prepare given a cue sheet instead of a folder, then checks its
 * exit code, its messages on standard error and the files left behind. Exit 0 means a disc was
 * written. Exit 1 means no disc could be made or a safety rule refused the run. Exit 3 means the
 * disc was made but its check found problems. Each test builds its sources in a fresh TempFolder
 * and compares folder listings afterwards to show what was, and was not, written.
 */
#include "tests/cli/CueRun.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A sheet in place of the folder: its disc, in either form, with the folder
// form's words, exit codes and safety.
TEST(PrepareSheetCli, PreparesTheDiscASheetDescribes)
{
    TempFolder folder;
    const QString sheet = writeDiscSet(folder, "src", perTrackBins());
    const QString cd = folder.path("cd");
    // Per-track bins are written in the same form: three tracks give three bins plus the sheet,
    // and the progress lines start at [1/3] with the first bin's name.
    const CueRun files = runCue({"--prepare", cd, sheet});
    EXPECT_EQ(files.exitCode, 0) << files.err.toStdString();
    EXPECT_TRUE(files.err.startsWith("[1/3] Game (Track 01).bin\n")) << files.err.toStdString();
    EXPECT_TRUE(files.err.contains("Prepared " + cd.toLocal8Bit() + "/Game.cue\n"))
        << files.err.toStdString();
    EXPECT_EQ(entries(cd), (QStringList{"Game (Track 01).bin", "Game (Track 02).bin",
                                        "Game (Track 03).bin", "Game.cue"}));

    // A second run into the same folder is refused with exit 1 because Game.cue is already there.
    // Options may come before or after --prepare.
    const CueRun again = runCue({"--prepare", cd, "--single-bin", sheet});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("already exists (give --force to replace it)"))
        << again.err.toStdString();
    // --force replaces the earlier output: the three bins give way to one Game.bin, and src beside
    // cd is left alone.
    const CueRun forced = runCue({"--single-bin", "--force", "--prepare", cd, sheet});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_EQ(entries(cd), (QStringList{"Game.bin", "Game.cue"}));
    EXPECT_EQ(entries(folder.path()), (QStringList{"cd", "src"}));

    // The output folder lies inside the sheet's folder, so the run is refused. Four entries in src
    // (the sheet and its three bins) show that no cd folder was created there.
    const CueRun inside = runCue({"--prepare", folder.path("src/cd"), sheet});
    EXPECT_EQ(inside.exitCode, 1);
    EXPECT_TRUE(inside.err.contains("is inside the source folder")) << inside.err.toStdString();
    EXPECT_EQ(entries(folder.path("src")).size(), 4);
}

TEST(PrepareSheetCli, SheetThatMakesNoDiscExitsWithOne)
{
    TempFolder folder;
    // The sheet names a bin that was never written, so the error carries the sheet's line number
    // and nothing is created, not even cd.
    const QString sheet = folder.write("src/Game.cue", "FILE \"gone.bin\" BINARY\r\n"
                                                       "  TRACK 01 MODE1/2352\r\n"
                                                       "    INDEX 01 00:00:00\r\n");
    const CueRun run = runCue({"--prepare", folder.path("cd"), sheet});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("pellidor-cue: cannot prepare " +
                                   folder.path("cd").toLocal8Bit() +
                                   ": line 1: gone.bin cannot be read"))
        << run.err.toStdString();
    EXPECT_EQ(entries(folder.path()), QStringList{"src"});
}

// A downloaded sheet cannot pull the user's other files into a folder they
// will share or burn: only the sheet's folder and its subfolders are read.
TEST(PrepareSheetCli, FilesOutsideTheSheetsFolderAreNeverCopied)
{
    TempFolder folder;
    folder.write("private.bin", rawDataSectors(300));
    // One name is a relative escape and one is an absolute path. private.bin holds real data, so a
    // refusal here comes from the path rule and not from a missing file.
    for (const char* name : {"../private.bin", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        const QString sheet = folder.write(
            "src/Game.cue", QByteArray("FILE \"") + name +
                                "\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
        const CueRun run = runCue({"--prepare", folder.path("cd"), sheet});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QByteArray(name) + " is outside the sheet's folder"))
            << run.err.toStdString();
        // No cd folder appears and private.bin is not copied anywhere.
        EXPECT_EQ(entries(folder.path()), (QStringList{"private.bin", "src"}));
    }
}

// A disc made, but with what its check finds wrong, in the check's words.
TEST(PrepareSheetCli, ProblemsOfTheDiscMadeExitWithThree)
{
    TempFolder folder;
    folder.write("src/data.bin", noiseDataSectors(300, 1));
    // 100 sectors at 75 per second is 1 second and 25 frames, printed as 00:01:25, which is under
    // the 4-second minimum the check reports.
    folder.write("src/short.bin", noiseAudioSectors(100, 2));
    const QString sheet = folder.write("src/Game.cue", "FILE \"data.bin\" BINARY\r\n"
                                                       "  TRACK 01 MODE1/2352\r\n"
                                                       "    INDEX 01 00:00:00\r\n"
                                                       "FILE \"short.bin\" BINARY\r\n"
                                                       "  TRACK 02 AUDIO\r\n"
                                                       "    INDEX 01 00:00:00\r\n");
    const CueRun run = runCue({"--prepare", folder.path("cd"), sheet});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Problems, worst first:\nError        line 5: short.bin lasts "
                                 "00:01:25 (100 sectors); a CD track must last at least 4 "
                                 "seconds"))
        << run.err.toStdString();
    // Exit 3 still leaves the written disc in place: both bins and the sheet.
    EXPECT_EQ(entries(folder.path("cd")), (QStringList{"data.bin", "Game.cue", "short.bin"}));
}

// The CHD made beside the sheet is the disc of the original sheet.
TEST(PrepareSheetCli, ChdIsTheOriginalDisc)
{
    TempFolder folder;
    const QString sheet = writeDiscSet(folder, "src", singleBinTwoDataTracks());
    QString why;
    // chdman's SHA-1 of the source sheet is the reference. If none comes back, the test is skipped
    // with why as the reason.
    const QString original = chdmanSha1(sheet, &why);
    if (original.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // --chd after the sheet makes disc.chd in cd. Its info must show the same SHA-1 as the source
    // sheet's disc.
    const CueRun run = runCue({"--prepare", folder.path("cd"), sheet, "--chd"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QProcess info;
    info.start("chdman", {"info", "-i", folder.path("cd/disc.chd")});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(info.readAll());
    // The newline before SHA1 ties the match to the start of a line, so a field that only ends in
    // SHA1 cannot satisfy it.
    EXPECT_TRUE(said.contains(QRegularExpression("\\nSHA1:\\s+" + original))) << said.toStdString();
}

} // namespace
