/*
 * Drives the pellidor-cue program as a child process through runCue and judges only what a user
 * sees: its exit status, its standard output, its standard error and the files it leaves behind.
 * The CueCli fixture gives each of its tests a fresh temporary folder with a "game" folder in it.
 * The parameterized suites build their own folders from each case's function pointer, so every
 * case starts from nothing. Across the suites the tests expect 0 for a sheet made or a clean
 * check, 1 for a refusal or failure, 2 for wrong usage and 3 for a check that found problems.
 */
#include "host/PellidorVersion.h"
#include "tests/cli/CueRun.h"
#include "tests/support/CaseName.h"
#include "tests/support/Sheets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// Runs pellidor-cue; `standardOutput` names a file its output goes to instead.
class CueCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A 4096-byte image of zeros and two empty tracks, one WAV and one MP3, make the folder
        // whose output is compared with WorkedExampleSheet.
        folder.write("game/game.iso", QByteArray(4096, '\0'));
        folder.touch({"game/Track02.wav", "game/Track03.mp3"});
    }
    // gtest builds a new fixture object for each test, so no test sees files another one made.
    TempFolder folder;
};

// The sheet must match byte for byte, and a successful run must write nothing at all to standard
// error.
TEST_F(CueCli, PrintsTheSheetByteForByte)
{
    const CueRun run = runCue({folder.path("game")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, WorkedExampleSheet);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// With -o the sheet is still printed, and the saved file is the printed sheet followed by one
// extra CRLF.
TEST_F(CueCli, SavesTheSheetPlusOneLineEnd)
{
    const QString target = folder.path("out.cue");
    const CueRun run = runCue({QStringLiteral("-o"), target, folder.path("game")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, WorkedExampleSheet);
    EXPECT_EQ(readWhole(target), WorkedExampleSheet + "\r\n");
}

// "missing" is never created, so the target cannot be opened; the run must exit 1 with a message
// that starts "Save Error: ".
TEST_F(CueCli, SaveFailureIsReported)
{
    const CueRun run =
        runCue({QStringLiteral("-o"), folder.path("missing/out.cue"), folder.path("game")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("Save Error: ")) << run.err.toStdString();
}

// Audio without any iso or raw gives exit 1, an empty standard output and the notice as one
// "title: text" line on standard error.
TEST_F(CueCli, NoImageIsANoticeOnStandardError)
{
    folder.touch({"audio/a.wav"});
    const CueRun run = runCue({folder.path("audio")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err, "No Iso Found: Error: There are no iso's or raw's in this directory\n");
}

// The 99 extra WAVs and the fixture's two tracks are far more than 99 tracks. The notice still
// goes to standard error, yet the exit is 0 and the printed sheet ends at track 99, so the sheet
// is cut off rather than refused.
TEST_F(CueCli, TooManyTracksStillMakesASheet)
{
    // Width 2 with fill '0' gives the names x00 to x98.
    for (int i = 0; i < 99; ++i)
        folder.touch({QStringLiteral("game/x%1.wav").arg(i, 2, 10, QLatin1Char('0'))});
    const CueRun run = runCue({folder.path("game")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Too Many Tracks: Error: Cue Sheet can only contain 99 tracks\n");
    EXPECT_TRUE(run.out.endsWith("  TRACK 99 AUDIO\r\n    INDEX 01 00:00:00\r\n"));
}

// QProcess is used directly rather than through runCue, because only this way can the working
// directory be set; "." must then mean that directory.
TEST_F(CueCli, RelativeFolderIsTheCurrentOne)
{
    QProcess process;
    process.setWorkingDirectory(folder.path("game"));
    process.start(QStringLiteral(PELLIDOR_CUE), {QStringLiteral(".")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.readAllStandardOutput(), WorkedExampleSheet);
}

// What the saved sheet must never replace: a device or a pipe (it would
// become a plain file) and any file the sheet lists, however it is named.
struct RefusedOutputCase
{
    const char* name;
    QString (*target)(TempFolder& folder); // makes the target; returns its path
    // The text standard error must show right after the target's path, which itself follows
    // "pellidor-cue: ".
    const char* says;
};

class CueCliRefusedOutput : public ::testing::TestWithParam<RefusedOutputCase>
{
};

// Each target must be refused with exit 1 and nothing printed. Afterwards the target keeps its
// kind (plain file or not, link or not), and every file in the folder keeps its bytes.
TEST_P(CueCliRefusedOutput, LeavesItAsItWas)
{
    TempFolder folder;
    // Unlike the fixture's files, neither of these is empty or all zeros, so a sheet written over
    // either one would show up as changed contents.
    folder.write("game/game.iso", QByteArray(4096, 'i'));
    folder.write("game/Track02.wav", QByteArray("track two"));
    const QString target = GetParam().target(folder);
    const QFileInfo before(target);
    // A snapshot of every file's bytes, compared with the folder after the run.
    const QMap<QString, QByteArray> contents = folder.contents();

    const CueRun run = runCue({QStringLiteral("-o"), target, folder.path("game")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(run.err, "pellidor-cue: " + target.toLocal8Bit() + GetParam().says + "\n");
    const QFileInfo after(target);
    EXPECT_EQ(after.isFile(), before.isFile());
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(folder.contents(), contents);
}

const char* const NotRegular = " is not a regular file; the sheet is saved only as one";

// Each target is made by a function so that the FIFO and the links are built inside the case's own
// folder. The path spelled another way, the symbolic link and the hard link all reach a file the
// sheet lists without naming it, and each one must still be refused.
const RefusedOutputCase RefusedOutputCases[] = {
    {"DeviceNode", [](TempFolder&) { return QStringLiteral("/dev/null"); }, NotRegular},
    {"Fifo",
     [](TempFolder& f) {
         const QString path = f.path("pipe.cue");
         // EXPECT rather than ASSERT: gtest's ASSERT macros cannot be used in a function that
         // returns a value, as this lambda does.
         EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         return path;
     },
     NotRegular},
    {"TheImage", [](TempFolder& f) { return f.path("game/game.iso"); },
     " is game.iso, which the sheet lists; it stays as it is"},
    {"TheImageByAnotherPath", [](TempFolder& f) { return f.path("game/../game/./game.iso"); },
     " is game.iso, which the sheet lists; it stays as it is"},
    {"ATrackThroughALink",
     [](TempFolder& f) {
         const QString link = f.path("track.cue");
         EXPECT_TRUE(QFile::link(f.path("game/Track02.wav"), link));
         return link;
     },
     " is Track02.wav, which the sheet lists; it stays as it is"},
    {"TheImageThroughAHardLink",
     [](TempFolder& f) {
         const QString link = f.path("hard.cue");
         // A hard link is a second name for the same file, and no link text leads to game.iso, yet
         // the message must still name game.iso.
         EXPECT_EQ(::link(QFile::encodeName(f.path("game/game.iso")).constData(),
                          QFile::encodeName(link).constData()),
                   0);
         return link;
     },
     " is game.iso, which the sheet lists; it stays as it is"},
};

INSTANTIATE_TEST_SUITE_P(Targets, CueCliRefusedOutput, ::testing::ValuesIn(RefusedOutputCases),
                         CaseName());

// A full disk must not pass for a written sheet or report.
TEST_F(CueCli, StandardOutputThatCannotBeWrittenFails)
{
    // Opening /dev/full works, but every write to it fails with ENOSPC, which is where the "No
    // space left on device" text comes from; systems without it skip the test.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    // Printing a sheet, printing a check report and printing the help must each fail the same way
    // instead of exiting 0.
    for (const QStringList& arguments :
         {QStringList{folder.path("game")}, QStringList{"--check", folder.path("game")},
          QStringList{"--help"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // Standard output goes to /dev/full; nullopt leaves the environment as the test's own.
        const CueRun run = runCue(arguments, {QStringLiteral("/dev/full"), std::nullopt});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err,
                  "pellidor-cue: cannot write to standard output: No space left on device\n");
    }
    // Nor saved beside a sheet that could not be shown.
    const CueRun run = runCue({"-o", folder.path("out.cue"), folder.path("game")},
                              {QStringLiteral("/dev/full"), std::nullopt});
    EXPECT_EQ(run.exitCode, 1);
    // When printing the sheet has failed, the -o file must not be created either.
    EXPECT_FALSE(QFileInfo::exists(folder.path("out.cue")));
}
// A folder that cannot be listed is named for what it is, never "no image".
struct UnlistableCase
{
    const char* name;
    QString (*make)(TempFolder& folder);
    // A pattern whose %1 the test fills with the path, wrapped in "Folder Not Read: Error: " and a
    // line end.
    const char* says;
};

class CueCliFolder : public ::testing::TestWithParam<UnlistableCase>
{
};

TEST_P(CueCliFolder, SaysWhatIsWrongAndExitsWithOne)
{
    TempFolder folder;
    // The case returns the path it made, or the path it left missing, and that path is what the
    // program is given.
    const QString path = GetParam().make(folder);
    const CueRun run = runCue({path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err, QStringLiteral("Folder Not Read: Error: %1\n")
                           .arg(QString::fromLatin1(GetParam().says).arg(path))
                           .toLocal8Bit());
}

const UnlistableCase UnlistableCases[] = {
    {"Missing", [](TempFolder& f) { return f.path("gone"); }, "The folder %1 does not exist"},
    {"FileGivenAsFolder", [](TempFolder& f) { return f.write("game.iso"); }, "%1 is not a folder"},
#ifndef Q_OS_WIN
    // A link to itself cannot be opened, even by root (whom permissions do not stop).
    {"Unreadable",
     [](TempFolder& f) {
         // The link "loop" points to the relative name "loop", so it resolves to itself and
         // opening it fails with ELOOP, whose system text the expected message carries.
         const QString path = f.path("loop");
         QFile::link(QStringLiteral("loop"), path);
         return path;
     },
     "The folder %1 cannot be read: Too many levels of symbolic links"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Folders, CueCliFolder, ::testing::ValuesIn(UnlistableCases), CaseName());

struct UsageCase
{
    const char* name;
    QStringList arguments;
};

class CueCliUsage : public ::testing::TestWithParam<UsageCase>
{
};

// Any misuse must exit 2, print nothing on standard output and put the usage text on standard
// error.
TEST_P(CueCliUsage, WrongUsageExitsWithTwo)
{
    const CueRun run = runCue(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("Usage: pellidor-cue")) << run.err.toStdString();
}

// Each row breaks exactly one rule: a missing or extra operand, an option without its value, or
// modes that cannot be combined.
const UsageCase UsageCases[] = {
    {"NoFolder", {}},
    {"UnknownOption", {"--frobnicate", "."}},
    {"TwoFolders", {"a", "b"}},
    {"OutputWithoutFile", {".", "-o"}},
    {"OutputNamedEmpty", {"-o", "", "."}},
    {"CheckWithoutFolder", {"--check"}},
    {"CheckAlsoSaving", {"--check", "-o", "x.cue", "."}},
    {"SingleBinWithoutPrepare", {"--single-bin", "."}},
    {"PrepareAlsoChecking", {"--prepare", "--check", "out", "."}},
};

INSTANTIATE_TEST_SUITE_P(Arguments, CueCliUsage, ::testing::ValuesIn(UsageCases), CaseName());

// HelpAndVersion is a plain TEST because neither run needs the fixture's folder.
TEST(CueCliInfo, HelpAndVersion)
{
    const CueRun help = runCue({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: pellidor-cue [-o FILE] FOLDER\n"
                                    "       pellidor-cue --check FOLDER\n"));
    EXPECT_TRUE(help.out.contains("\n  --check "));

    const CueRun version = runCue({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // The expected text is built by literal concatenation with PELLIDOR_VERSION_TEXT, so this
    // macro must expand to a string literal.
    EXPECT_EQ(version.out, "pellidor-cue " PELLIDOR_VERSION_TEXT "\n");
}

// The disc check's report on standard output, its verdict in the exit status.
struct CheckCase
{
    const char* name;
    void (*fill)(TempFolder& folder); // writes the folder "game"
    // When this is set and canWriteMp3 reports that the local libsndfile cannot write MP3, the
    // case is skipped.
    bool needsMp3;
    int exitCode;
    const char* outLine; // a whole line the report holds; none when it makes no report
    // The whole of standard error; an empty string means the run must write nothing there.
    const char* err;
};

class CueCliCheck : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(CueCliCheck, ReportsAndExits)
{
    const CheckCase& c = GetParam();
    // The skip comes before any folder is made, so a skipped case leaves nothing behind.
    if (c.needsMp3 && !canWriteMp3())
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    TempFolder folder;
    folder.makeFolder("game");
    c.fill(folder);

    const CueRun run = runCue({QStringLiteral("--check"), folder.path("game")});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, QByteArray(c.err));
    // A report opens with a header naming the folder. The case's line must then appear as a whole
    // line, hence the newlines on both sides of it.
    if (c.outLine) {
        EXPECT_TRUE(run.out.startsWith("Disc check of " + folder.path("game").toLocal8Bit() + "\n"))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("\n" + QByteArray(c.outLine) + "\n")) << run.out.toStdString();
    } else {
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

// 44100 and 4 * 44100 give four seconds at the CD rate, as the name says.
const TestAudio FourCdSeconds{TestAudio::WavPcm16, 44100, 2, 4 * 44100};

void isoWithTrack(TempFolder& folder, const TestAudio& audio, const QString& name)
{
    // 307 sectors of 2048 bytes make the image.
    folder.write("game/game.iso", QByteArray(307 * 2048, '\0'));
    writeAudio(folder, "game/" + name, audio);
}

// Worked example for OverEightyMinutes: the image holds 364,350 sectors, but the report counts
// 364,500, which is 150 more. At 75 sectors a second, 364,500 sectors is 81 minutes, and 80
// minutes is 360,000 sectors, so the excess is 4,500 sectors, or 01:00:00.
const CheckCase CheckCases[] = {
    {"NothingWrong", [](TempFolder& f) { isoWithTrack(f, FourCdSeconds, "Track02.wav"); }, false, 0,
     "No problems found.", ""},
    {"FortyEightKilohertz",
     [](TempFolder& f) {
         // The same four seconds at 48 kHz: the rate alone makes the track unfit for a CD, and the
         // check exits 3.
         isoWithTrack(f, {TestAudio::WavPcm16, 48000, 2, 4 * 48000}, "Track02.wav");
     },
     false, 3,
     "Error        Track02.wav is 48 kHz 16-bit stereo PCM, not the 44.1 kHz 16-bit stereo PCM "
     "of a CD: burning programs refuse it or play it at the wrong speed. Convert it.",
     ""},
    {"OverEightyMinutes", [](TempFolder& f) { f.writeSized("game/game.iso", 364350LL * 2048); },
     false, 3,
     "Error        The disc lasts 81:00:00 (364,500 sectors), 01:00:00 more than an 80-minute "
     "blank holds. Leave out tracks or shorten them.",
     ""},
    {"InformationAloneIsNothingWrong",
     [](TempFolder& f) {
         // An MP3 earns only an Information line, and the exit is still 0, so information alone
         // does not count as a problem.
         isoWithTrack(f, {TestAudio::Mp3, 44100, 2, 4 * 44100}, "Track02.mp3");
     },
     true, 0,
     "Information  Track02.mp3 is an MP3 track: several burning programs cannot read MP3 from a "
     "cue sheet. If yours is one of them, convert it to a 44.1 kHz 16-bit stereo WAV.",
     ""},
    {"ExtensibleWav",
     [](TempFolder& f) {
         // The samples are the same as in NothingWrong; only the WAV header form differs, and that
         // alone is an error.
         isoWithTrack(f, {TestAudio::WavExtensiblePcm16, 44100, 2, 4 * 44100}, "Track02.wav");
     },
     false, 3,
     "Error        Track02.wav has the extensible WAV header (format 0xFFFE) instead of the "
     "plain PCM one: burning programs refuse it as \"not PCM\" whatever it holds. Save it "
     "again as a plain PCM WAV.",
     ""},
#ifndef _WIN32
    // FIFOs named like an image and a track are no files of the disc; neither
    // holds the program up.
    {"FifosNamedLikeImageAndTrack",
     [](TempFolder& f) {
         isoWithTrack(f, FourCdSeconds, "Track02.wav");
         // ASSERT is allowed here because this lambda returns void. The check must still finish
         // and report nothing wrong, so neither FIFO may be opened and read as a disc file.
         for (const char* name : {"game/Track03.wav", "game/other.iso"})
             ASSERT_EQ(::mkfifo(QFile::encodeName(f.path(name)).constData(), 0600), 0);
     },
     false, 0, "No problems found.", ""},
#endif
    {"AudioTheSheetLeavesOut",
     [](TempFolder& f) {
         isoWithTrack(f, FourCdSeconds, "Track02.wav");
         // An AIFF is valid CD audio, yet it is only a warning about the sheet, and the check
         // still exits 3.
         writeAudio(f, "game/Track03.aiff", {TestAudio::AiffPcm16, 44100, 2, 4 * 44100});
     },
     false, 3,
     "Warning      The sheet leaves out Track03.aiff: only WAV and MP3 files become tracks. "
     "Convert it to 44.1 kHz 16-bit stereo WAV to put it on the disc.",
     ""},
    {"NoImage", [](TempFolder& f) { writeAudio(f, "game/a.wav", FourCdSeconds); }, false, 1,
     nullptr, "No Iso Found: Error: There are no iso's or raw's in this directory\n"},
    {"NameNoSheetCanCarry", [](TempFolder& f) { isoWithTrack(f, FourCdSeconds, "say \"hi\".wav"); },
     false, 1, nullptr,
     "Bad File Name: Error: The file name say \"hi\".wav cannot be written into a cue sheet (it "
     "holds a double quote or a line break)\n"},
};

INSTANTIATE_TEST_SUITE_P(Folders, CueCliCheck, ::testing::ValuesIn(CheckCases), CaseName());

} // namespace
