#include "host/PellidorVersion.h"
#include "tests/support/CaseName.h"
#include "tests/support/Sheets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct CueRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CueRun runCue(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PELLIDOR_CUE), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "pellidor-cue did not finish: " << process.errorString().toStdString();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}


class CueCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.write("game/game.iso", QByteArray(4096, '\0'));
        folder.touch({"game/Track02.wav", "game/Track03.mp3"});
    }
    TempFolder folder;
};

TEST_F(CueCli, PrintsTheSheetByteForByte)
{
    const CueRun run = runCue({folder.path("game")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, WorkedExampleSheet);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST_F(CueCli, SavesTheSheetPlusOneLineEnd)
{
    const QString target = folder.path("out.cue");
    const CueRun run = runCue({QStringLiteral("-o"), target, folder.path("game")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, WorkedExampleSheet);
    EXPECT_EQ(readWhole(target), WorkedExampleSheet + "\r\n");
}

TEST_F(CueCli, SaveFailureIsReported)
{
    const CueRun run = runCue({QStringLiteral("-o"), folder.path("missing/out.cue"), folder.path("game")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("Save Error: ")) << run.err.toStdString();
}

TEST_F(CueCli, NoImageIsANoticeOnStandardError)
{
    folder.touch({"audio/a.wav"});
    const CueRun run = runCue({folder.path("audio")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err, "No Iso Found: Error: There are no iso's or raw's in this directory\n");
}

TEST_F(CueCli, TooManyTracksStillMakesASheet)
{
    for (int i = 0; i < 99; ++i)
        folder.touch({QStringLiteral("game/x%1.wav").arg(i, 2, 10, QLatin1Char('0'))});
    const CueRun run = runCue({folder.path("game")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Too Many Tracks: Error: Cue Sheet can only contain 99 tracks\n");
    EXPECT_TRUE(run.out.endsWith("  TRACK 99 AUDIO\r\n    INDEX 01 00:00:00\r\n"));
}

TEST_F(CueCli, RelativeFolderIsTheCurrentOne)
{
    QProcess process;
    process.setWorkingDirectory(folder.path("game"));
    process.start(QStringLiteral(PELLIDOR_CUE), {QStringLiteral(".")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.readAllStandardOutput(), WorkedExampleSheet);
}

// A folder that cannot be listed is named for what it is, never "no image".
struct UnlistableCase
{
    const char* name;
    QString (*make)(TempFolder& folder);
    const char* says;
};

class CueCliFolder : public ::testing::TestWithParam<UnlistableCase>
{
};

TEST_P(CueCliFolder, SaysWhatIsWrongAndExitsWithOne)
{
    TempFolder folder;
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

TEST_P(CueCliUsage, WrongUsageExitsWithTwo)
{
    const CueRun run = runCue(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("Usage: pellidor-cue")) << run.err.toStdString();
}

const UsageCase UsageCases[] = {
    {"NoFolder", {}},
    {"UnknownOption", {"--frobnicate", "."}},
    {"TwoFolders", {"a", "b"}},
    {"OutputWithoutFile", {".", "-o"}},
    {"CheckWithoutFolder", {"--check"}},
    {"CheckAlsoSaving", {"--check", "-o", "x.cue", "."}},
};

INSTANTIATE_TEST_SUITE_P(Arguments, CueCliUsage, ::testing::ValuesIn(UsageCases), CaseName());

TEST(CueCliInfo, HelpAndVersion)
{
    const CueRun help = runCue({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: pellidor-cue [-o FILE] FOLDER\n"
                                    "       pellidor-cue --check FOLDER\n"));
    EXPECT_TRUE(help.out.contains("\n  --check "));

    const CueRun version = runCue({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "pellidor-cue " PELLIDOR_VERSION_TEXT "\n");
}

// The disc check's report on standard output, its verdict in the exit status.
struct CheckCase
{
    const char* name;
    void (*fill)(TempFolder& folder); // writes the folder "game"
    bool needsMp3;
    int exitCode;
    const char* outLine; // a whole line the report holds; none when it makes no report
    const char* err;
};

class CueCliCheck : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(CueCliCheck, ReportsAndExits)
{
    const CheckCase& c = GetParam();
    if (c.needsMp3 && !canWriteMp3())
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    TempFolder folder;
    folder.makeFolder("game");
    c.fill(folder);

    const CueRun run = runCue({QStringLiteral("--check"), folder.path("game")});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, QByteArray(c.err));
    if (c.outLine) {
        EXPECT_TRUE(run.out.startsWith("Disc check of " + folder.path("game").toLocal8Bit() + "\n"))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("\n" + QByteArray(c.outLine) + "\n")) << run.out.toStdString();
    } else {
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

const TestAudio FourCdSeconds{TestAudio::WavPcm16, 44100, 2, 4 * 44100};

void isoWithTrack(TempFolder& folder, const TestAudio& audio, const QString& name)
{
    folder.write("game/game.iso", QByteArray(307 * 2048, '\0'));
    writeAudio(folder, "game/" + name, audio);
}

const CheckCase CheckCases[] = {
    {"NothingWrong", [](TempFolder& f) { isoWithTrack(f, FourCdSeconds, "Track02.wav"); }, false,
     0, "No problems found.", ""},
    {"FortyEightKilohertz",
     [](TempFolder& f) {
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
         isoWithTrack(f, {TestAudio::Mp3, 44100, 2, 4 * 44100}, "Track02.mp3");
     },
     true, 0,
     "Information  Track02.mp3 is an MP3 track: several burning programs cannot read MP3 from a "
     "cue sheet. If yours is one of them, convert it to a 44.1 kHz 16-bit stereo WAV.",
     ""},
    {"NoImage", [](TempFolder& f) { writeAudio(f, "game/a.wav", FourCdSeconds); }, false, 1,
     nullptr, "No Iso Found: Error: There are no iso's or raw's in this directory\n"},
    {"NameNoSheetCanCarry",
     [](TempFolder& f) { isoWithTrack(f, FourCdSeconds, "say \"hi\".wav"); }, false, 1, nullptr,
     "Bad File Name: Error: The file name say \"hi\".wav cannot be written into a cue sheet (it "
     "holds a double quote or a line break)\n"},
};

INSTANTIATE_TEST_SUITE_P(Folders, CueCliCheck, ::testing::ValuesIn(CheckCases), CaseName());

} // namespace
