/*
 * Runs the pellidor-cue program's --prepare mode on folders built in temporary folders and judges
 * what it writes, what it says and its exit code. PrepareCli makes the WAV form and the single-bin
 * form once per suite from one game folder, and its tests compare them with the source and feed
 * them to cdrdao, chdman and bchunk. PrepareCliSafety gives each test a fresh game folder and an
 * existing "out" destination holding a user file, so refusals, failures, signals, mounts, full
 * drives and killed runs can be checked to leave the source, the old destination and the top
 * folder as they were. The smaller suites cover other spellings of the source path, wrong usage
 * (exit 2), option order, and track lengths no disc can hold. Tests that need root, lame, chdman
 * or strace skip with the reason when these are missing.
 */
#include "host/audio/Mp3Length.h"
#include "tests/cli/CueRun.h"
#include "tests/cli/Mounts.h"
#include "tests/support/CaseName.h"
#include "tests/support/CdAudioFixtures.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <unistd.h>

namespace {

// 320 sectors of 2048 bytes make a 655,360-byte image; in the single bin each of them takes 2352
// bytes.
constexpr qint64 IsoSectors = 320;

// One image and every kind of track the burning programs refuse.
void writeGame(TempFolder& folder, const QString& name)
{
    QByteArray iso(IsoSectors * 2048, '\0');
    // Each byte depends on its offset and on its sector number, so a sector copied to the wrong
    // place or cut short changes the bytes compared later.
    for (qint64 i = 0; i < iso.size(); ++i)
        iso[i] = static_cast<char>((i * 7 + i / 2048) % 251);
    folder.write(name + "/game.iso", iso);
    writeSine(folder.path(name + "/02 mono 48k.wav"), 48000, 1, 16, 4);
    writeSine(folder.path(name + "/03 deep.wav"), 44100, 2, 24, 4);
    writeExtensibleSine(folder.path(name + "/04 wide.wav"), 4);
    writeSineMp3(folder.path(name + "/05 song.mp3"), 3, 1);
}

// The names the four audio tracks get in the WAV form, in track order 02 to 05; the MP3 comes out
// as a WAV too.
const QStringList WavNames{"02 mono 48k.wav", "03 deep.wav", "04 wide.wav", "05 song.wav"};

// Starts preparing the folder "game" as "new" and waits (30 s at most) until
// it works on the third of three tracks; what it said on standard error so far.
QByteArray startUntilLastTrack(QProcess& process, TempFolder& folder)
{
    // The process is left running: the caller has to stop it and wait for it. The "[3/3]" mark
    // assumes a folder of exactly three items, as in PrepareCliSafety's game plus one long track.
    process.start(QStringLiteral(PELLIDOR_CUE),
                  {"--prepare", folder.path("new"), folder.path("game")});
    QByteArray err;
    // 300 waits of at most 100 ms make the 30 s; waitForReadyRead returns as soon as output
    // arrives, so the loop usually ends much sooner.
    for (int i = 0; i < 300 && !err.contains("[3/3]"); ++i) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    return err;
}

// Both forms are made once from one source, and every test judges them.
class PrepareCli : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once for the whole suite. The source is snapshotted before either run, so
        // FinishesLeavingTheSourceAsItWas can tell whether preparing changed it.
        s_folder = std::make_unique<TempFolder>();
        writeGame(*s_folder, "game");
        s_source = s_folder->contents();
        s_wavs = runCue({"--prepare", s_folder->path("wavs"), s_folder->path("game")});
        s_bin =
            runCue({"--prepare", s_folder->path("bin"), s_folder->path("game"), "--single-bin"});
    }
    // Removes the temporary folder and both prepared forms after the last test of the suite.
    static void TearDownTestSuite() { s_folder.reset(); }

    // With no name these give the destination folder itself.
    static QString wavs(const QString& name = {}) { return s_folder->path("wavs/" + name); }
    static QString bin(const QString& name = {}) { return s_folder->path("bin/" + name); }

    static std::unique_ptr<TempFolder> s_folder;
    static QMap<QString, QByteArray> s_source;
    static CueRun s_wavs;
    static CueRun s_bin;
};

std::unique_ptr<TempFolder> PrepareCli::s_folder;
QMap<QString, QByteArray> PrepareCli::s_source;
CueRun PrepareCli::s_wavs;
CueRun PrepareCli::s_bin;

TEST_F(PrepareCli, FinishesLeavingTheSourceAsItWas)
{
    // Both runs must succeed, the WAV form must print nothing to standard output, and its progress
    // must reach the fifth item: the image plus four tracks, the MP3 last.
    EXPECT_EQ(s_wavs.exitCode, 0) << s_wavs.err.toStdString();
    EXPECT_EQ(s_bin.exitCode, 0) << s_bin.err.toStdString();
    EXPECT_TRUE(s_wavs.out.isEmpty());
    EXPECT_TRUE(s_wavs.err.contains("[5/5] 05 song.mp3\n")) << s_wavs.err.toStdString();
    const QMap<QString, QByteArray> now = s_folder->contents();
    // Compares every source file byte for byte with its snapshot; the two checks below also catch
    // files added to the game folder or beside it.
    for (auto it = s_source.cbegin(); it != s_source.cend(); ++it)
        EXPECT_EQ(now.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(entries(s_folder->path("game")).size(), 5);
    EXPECT_EQ(entries(s_folder->path()), (QStringList{"bin", "game", "wavs"}));
}

TEST_F(PrepareCli, WritesTheImageTheWavsAndTheirSheet)
{
    // Only the converted tracks, the new sheet and the image copied unchanged; none of the
    // source's original audio files is copied.
    EXPECT_EQ(entries(wavs()), (QStringList{WavNames[0], WavNames[1], WavNames[2], WavNames[3],
                                            "game.cue", "game.iso"}));
    EXPECT_EQ(readWhole(wavs("game.iso")), s_source.value("game/game.iso"));
    // Lines end in CRLF. The data track is followed by a two-second postgap and the first audio
    // track by a two-second pregap (00:02:00 is minutes:seconds:frames, 150 sectors at 75 per
    // second).
    EXPECT_EQ(readWhole(wavs("game.cue")), "FILE \"game.iso\" BINARY\r\n"
                                           "  TRACK 01 MODE1/2048\r\n"
                                           "      INDEX 01 00:00:00\r\n"
                                           "      POSTGAP 00:02:00\r\n"
                                           "FILE \"02 mono 48k.wav\" WAVE\r\n"
                                           "  TRACK 02 AUDIO\r\n"
                                           "    PREGAP 00:02:00\r\n"
                                           "    INDEX 01 00:00:00\r\n"
                                           "FILE \"03 deep.wav\" WAVE\r\n"
                                           "  TRACK 03 AUDIO\r\n"
                                           "    INDEX 01 00:00:00\r\n"
                                           "FILE \"04 wide.wav\" WAVE\r\n"
                                           "  TRACK 04 AUDIO\r\n"
                                           "    INDEX 01 00:00:00\r\n"
                                           "FILE \"05 song.wav\" WAVE\r\n"
                                           "  TRACK 05 AUDIO\r\n"
                                           "    INDEX 01 00:00:00\r\n"
                                           "\r\n");
}

TEST_F(PrepareCli, EveryTrackIsCdAudioOfItsOwnLengthAndPitch)
{
    for (const QString& name : WavNames) {
        SCOPED_TRACE(name.toStdString());
        const CdWav wav = readCdWav(wavs(name));
        // Every output must be plain 44-byte-header PCM, stereo, 44.1 kHz, 16-bit, whatever rate,
        // channels and depth its source had.
        EXPECT_TRUE(wav.plainHeader);
        EXPECT_EQ(wav.format, 1);
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.rate, 44100);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_EQ(wav.dataBytes, wav.fileBytes - 44);
        // One CD sector holds 2352 bytes, 588 stereo 16-bit frames, so every track must fill whole
        // sectors. Four seconds are 4 × 44,100 × 4 = 705,600 bytes, exactly 300 sectors.
        EXPECT_EQ(wav.dataBytes % 2352, 0);
        // Four seconds are exactly 300 sectors; one more is all padding may add.
        EXPECT_GE(wav.dataBytes, 300 * 2352);
        EXPECT_LE(wav.dataBytes, 301 * 2352);
        // The window runs from sample 66,150 to 154,350, two seconds. 4000 crossings there are two
        // per cycle of a 1 kHz tone, so a wrong rate conversion would change the count.
        EXPECT_NEAR(zeroCrossings(wav.left, 3 * 22050, 7 * 22050), 4000, 2);
        EXPECT_NEAR(zeroCrossings(wav.right, 3 * 22050, 7 * 22050), 4000, 2);
    }
    // The MP3's tone began one second in; without the encoder's delay it still does.
    const CdWav song = readCdWav(wavs("05 song.wav"));
    // The onset is counted in samples at 44.1 kHz: 44,100 is one second, with a few samples of
    // tolerance.
    EXPECT_NEAR(static_cast<double>(onset(song.left)), 44100 + 4, 8);
    const CdWav mono = readCdWav(wavs("02 mono 48k.wav"));
    // A mono source must come out with both channels equal.
    EXPECT_EQ(mono.left, mono.right);
}

TEST_F(PrepareCli, DiscCheckFindsNothingWrong)
{
    // The check of the prepared folder must pass with exit 0 and report no problems.
    const CueRun check = runCue({"--check", wavs()});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("\nNo problems found.\n")) << check.out.toStdString();
}

void expectCdrdaoReads(const QString& folder)
{
    // cdrdao runs inside the folder so the sheet's relative file names resolve; both the table of
    // contents and the read test must exit 0.
    for (const char* command : {"show-toc", "read-test"}) {
        int exitCode = -1;
        const QByteArray said = runTool("cdrdao", {command, "game.cue"}, folder, &exitCode);
        EXPECT_EQ(exitCode, 0) << command << ": " << said.toStdString();
    }
}

void expectChdmanReads(const QString& folder)
{
    // A skip or fatal assertion here returns only from this helper; the calling tests have nothing
    // after it to run.
    if (QStandardPaths::findExecutable("chdman").isEmpty())
        GTEST_SKIP() << "chdman is not installed (package mame-tools)";
    TempFolder out;
    int exitCode = -1;
    // The CHD goes into its own temporary folder so the prepared form being judged stays as it
    // was; it is then read back with verify.
    QByteArray said =
        runTool("chdman", {"createcd", "-i", folder + "/game.cue", "-o", out.path("game.chd")}, {},
                &exitCode);
    ASSERT_EQ(exitCode, 0) << said.toStdString();
    said = runTool("chdman", {"verify", "-i", out.path("game.chd")}, {}, &exitCode);
    EXPECT_EQ(exitCode, 0) << said.toStdString();
}

TEST_F(PrepareCli, CdrdaoReadsBothForms)
{
    expectCdrdaoReads(wavs());
    expectCdrdaoReads(bin());
}

TEST_F(PrepareCli, ChdmanReadsTheWavForm)
{
    expectChdmanReads(wavs());
}

TEST_F(PrepareCli, ChdmanReadsTheSingleBin)
{
    expectChdmanReads(bin());
}

TEST_F(PrepareCli, SingleBinIsOneFileWithEveryTrack)
{
    // The whole disc is one .bin and its sheet, nothing else.
    EXPECT_EQ(entries(bin()), (QStringList{"game.bin", "game.cue"}));
    // 320 data sectors, then four tracks of 300 sectors each.
    EXPECT_EQ(readWhole(bin("game.cue")), "FILE \"game.bin\" BINARY\r\n"
                                          "  TRACK 01 MODE1/2352\r\n"
                                          "    INDEX 01 00:00:00\r\n"
                                          "    POSTGAP 00:02:00\r\n"
                                          "  TRACK 02 AUDIO\r\n"
                                          "    PREGAP 00:02:00\r\n"
                                          "    INDEX 01 00:04:20\r\n"
                                          "  TRACK 03 AUDIO\r\n"
                                          "    INDEX 01 00:08:20\r\n"
                                          "  TRACK 04 AUDIO\r\n"
                                          "    INDEX 01 00:12:20\r\n"
                                          "  TRACK 05 AUDIO\r\n"
                                          "    INDEX 01 00:16:20\r\n"
                                          "\r\n");
    // (320 + 1200) × 2352 = 3,575,040 bytes: the gaps in the sheet above take no room in the .bin.
    // Track 02's INDEX 01 at 00:04:20 is 4 × 75 + 20 = 320 sectors, right after the data, and each
    // later track starts 300 sectors on.
    EXPECT_EQ(QFileInfo(bin("game.bin")).size(), (IsoSectors + 4 * 300) * 2352);
}

// bchunk cuts the .bin where each INDEX 01 says: the data track's user data
// is the image again, each audio track the samples of the WAV form.
TEST_F(PrepareCli, SplittingTheSingleBinGivesTheTracksBack)
{
    TempFolder split;
    // bchunk writes t01.iso for the data track and t02.cdr to t05.cdr for the audio tracks.
    runTool("bchunk", {bin("game.bin"), bin("game.cue"), split.path("t")});
    EXPECT_EQ(readWhole(split.path("t01.iso")), s_source.value("game/game.iso"));
    for (int k = 0; k < WavNames.size(); ++k) {
        SCOPED_TRACE(WavNames[k].toStdString());
        // arg(k + 2, 2, 10, '0') gives "02" to "05"; mid(44) drops the WAV header so only the
        // samples are compared with the raw audio track.
        EXPECT_EQ(
            readWhole(split.path(QStringLiteral("t%1.cdr").arg(k + 2, 2, 10, QLatin1Char('0')))),
            readWhole(wavs(WavNames[k])).mid(44));
    }
}

// A tree of files the user keeps, to see it stays as it was.
class PrepareCliSafety : public ::testing::Test
{
protected:
    // A fresh folder for each test: a data image, one mono 22.05 kHz track of four seconds, and an
    // "out" folder that stands for a destination holding the user's own file.
    void SetUp() override
    {
        folder.write("game/game.iso", QByteArray(IsoSectors * 2048, 'd'));
        writeSine(folder.path("game/02 a.wav"), 22050, 1, 16, 4);
        folder.write("out/keep.txt", "the user's own file");
    }

    // Nothing of a destination half made: no temporary folder beside it.
    void expectNoLeftovers()
    {
        // Looks only at the top folder, where a run keeps its half-made destination and the old
        // destination it moved aside.
        for (const QString& name : entries(folder.path()))
            EXPECT_FALSE(name.contains(".partial-") || name.contains(".old-"))
                << name.toStdString();
    }

    TempFolder folder;
};

TEST_F(PrepareCliSafety, ExistingDestinationIsRefusedUnlessForced)
{
    const auto before = folder.contents();
    // Without --force an existing destination is refused with exit 1 and nothing at all changes,
    // keep.txt included.
    const CueRun refused = runCue({"--prepare", folder.path("out"), folder.path("game")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("already exists (give --force to replace it)"))
        << refused.err.toStdString();
    EXPECT_EQ(folder.contents(), before);

    // With --force the old destination is replaced whole: keep.txt is gone and only the prepared
    // files remain.
    const CueRun forced = runCue({"--prepare", folder.path("out"), folder.path("game"), "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_EQ(entries(folder.path("out")), (QStringList{"02 a.wav", "game.cue", "game.iso"}));
    expectNoLeftovers();
}

TEST_F(PrepareCliSafety, FailureLeavesNoDestinationAndKeepsTheOldOne)
{
    // Named as a WAV, but no audio: found by the scan, refused by the decoder.
    folder.write("game/03 broken.wav", "RIFF, but nothing more");
    const auto before = folder.contents();
    // Both a new destination and a forced replacement fail with exit 1; the snapshot equality
    // shows "out" still holds keep.txt and the game folder is untouched.
    const CueRun fresh = runCue({"--prepare", folder.path("new"), folder.path("game")});
    EXPECT_EQ(fresh.exitCode, 1);
    EXPECT_TRUE(fresh.err.contains("03 broken.wav cannot be converted")) << fresh.err.toStdString();
    const CueRun forced = runCue({"--prepare", folder.path("out"), folder.path("game"), "--force"});
    EXPECT_EQ(forced.exitCode, 1);
    EXPECT_EQ(folder.contents(), before);
    EXPECT_FALSE(QFileInfo::exists(folder.path("new")));
    expectNoLeftovers();
}

// A VBR stream without a Xing header, silent at first: a length guessed from
// its first frames falls far short, and the track lost its end as a success.
TEST_F(PrepareCliSafety, VbrMp3WithoutXingHeaderIsWrittenWhole)
{
    if (QStandardPaths::findExecutable("lame").isEmpty())
        GTEST_SKIP() << "lame is not installed";
    const QString source = folder.path("noise.wav");
    // Eight seconds of noise padded with two seconds of silence in front, then encoded as VBR with
    // -t, which leaves out the Xing header.
    runTool("sox", {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "8",
                    "pinknoise", "vol", "0.5", "pad", "2", "0"});
    const QString mp3 = folder.path("game/03 vbr.mp3");
    runTool("lame", {"--quiet", "-t", "-V", "2", source, mp3});
    QFile::remove(source);
    QFile file(mp3);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The reader lambda returns -1 when the seek fails, else what read gives; an Exact verdict
    // makes the measured length a reference the prepared track can be held to.
    const Mp3Length length = Mp3Length::measure(
        file.size(), [&file](std::int64_t offset, char* to, std::int64_t count) -> std::int64_t {
            return file.seek(offset) ? file.read(to, count) : -1;
        });
    ASSERT_EQ(length.verdict, Mp3Length::Exact);

    const CueRun run = runCue({"--prepare", folder.path("new"), folder.path("game")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const CdWav wav = readCdWav(folder.path("new/03 vbr.wav"));
    // The WAV's 4-byte stereo frames must equal the measured frames rounded up to a whole sector
    // of 588: for example 441,001 frames give (441,001 + 587) / 588 = 751 sectors, 441,588 frames.
    EXPECT_EQ(wav.dataBytes / 4, (length.frames + 587) / 588 * 588);
}

TEST_F(PrepareCliSafety, DestinationInsideTheSourceIsRefused)
{
    const auto before = folder.contents();
    // A destination inside the source, the source itself and the folder holding it are each
    // refused, even with --force, and nothing changes.
    for (const QString& destination :
         {folder.path("game/cd"), folder.path("game"), folder.path()}) {
        const CueRun run = runCue({"--prepare", destination, folder.path("game"), "--force"});
        EXPECT_EQ(run.exitCode, 1) << destination.toStdString();
    }
    EXPECT_EQ(folder.contents(), before);
}

TEST_F(PrepareCliSafety, MissingChdmanIsSaidBeforeAnythingIsWritten)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With PATH set to an empty folder chdman cannot be found, and the run must say so before it
    // creates the destination or any temporary folder.
    environment.insert("PATH", folder.makeFolder("empty"));
    const CueRun run =
        runCue({"--prepare", folder.path("new"), folder.path("game"), "--chd"}, {{}, environment});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("Chdman Not Found: Error: chdman was not found"))
        << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.path("new")));
    expectNoLeftovers();
}

TEST_F(PrepareCliSafety, ChdIsMadeAndVerified)
{
    if (QStandardPaths::findExecutable("chdman").isEmpty())
        GTEST_SKIP() << "chdman is not installed (package mame-tools)";
    // With --chd the CHD is written beside the sheet, the image and the track, and chdman verify
    // must accept it.
    const CueRun run = runCue({"--prepare", folder.path("new"), folder.path("game"), "--chd"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(entries(folder.path("new")),
              (QStringList{"02 a.wav", "game.chd", "game.cue", "game.iso"}));
    int exitCode = -1;
    const QByteArray said =
        runTool("chdman", {"verify", "-i", folder.path("new/game.chd")}, {}, &exitCode);
    EXPECT_EQ(exitCode, 0) << said.toStdString();
}

// Ctrl+C and a polite termination alike, in the middle of a track.
class PrepareCliSignal : public PrepareCliSafety, public ::testing::WithParamInterface<int>
{
};

TEST_P(PrepareCliSignal, LeavesNoHalfDestination)
{
    // Half an hour to resample: long enough to be stopped in the middle. Its
    // samples are a hole in the file, so it costs no disk.
    writeAudio(folder, "game/03 long.wav", {TestAudio::WavPcm16, 48000, 1, 30 * 60 * 48000, true});
    QProcess process;
    QByteArray err = startUntilLastTrack(process, folder);
    ASSERT_TRUE(err.contains("[3/3] 03 long.wav")) << err.toStdString();
    // A short wait so the signal comes after the third track's work has begun, not as its progress
    // line is printed.
    QThread::msleep(200);
    ::kill(static_cast<pid_t>(process.processId()), GetParam());
    ASSERT_TRUE(process.waitForFinished(30000));
    err += process.readAllStandardError();
    // A process killed by the signal's default action would be a crash exit; a normal exit with
    // code 1 shows the program caught it, stopped and removed its half-made destination.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(err.contains("interrupted")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.path("new")));
    expectNoLeftovers();
}

// Names the instances after the signal; a second instantiation further down adds SIGHUP to the
// same test.
INSTANTIATE_TEST_SUITE_P(Signals, PrepareCliSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return std::string(row.param == SIGINT ? "Interrupt" : "Terminate");
                         });

// The destination's safety where the file system makes it hard to see: other
// spellings of the source, mounts, signals, runs that end badly.

// Every file below `root`, by relative path, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& root)
{
    QMap<QString, QByteArray> files;
    // Only files are collected, hidden ones included, by their path relative to root; empty
    // folders do not appear.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readWhole(path));
    }
    return files;
}

void writeSmallGame(TempFolder& folder, const QString& name)
{
    // The same small game PrepareCliSafety writes, for suites that do not use its fixture.
    folder.write(name + "/game.iso", QByteArray(IsoSectors * 2048, 'd'));
    writeSine(folder.path(name + "/02 a.wav"), 22050, 1, 16, 4);
}

enum class Spelling
{
    SymbolicLink,
    BindMount,
    LetterCase
};

class PrepareCliSpelling : public ::testing::TestWithParam<Spelling>
{
protected:
    TempFolder folder;
    // Unmounted before the folder goes.
    std::unique_ptr<Mount> bind;
    std::unique_ptr<ExfatStick> stick;
};

// The source as box/game, reached by another path to the folder holding box;
// a destination spelled through it that is the source, lies inside it or
// holds it must be refused, even with --force, and nothing changes.
TEST_P(PrepareCliSpelling, DestinationThatIsOrHoldsTheSourceIsRefused)
{
    QString root;
    // Maps a path below root to another spelling of the same place: through the link, through the
    // bind mount, or in upper case.
    std::function<QString(const QString&)> other;
    switch (GetParam()) {
    case Spelling::SymbolicLink:
        root = folder.makeFolder("real");
        ASSERT_TRUE(QFile::link(root, folder.path("alias")));
        other = [this](const QString& name) { return folder.path("alias/" + name); };
        break;
    case Spelling::BindMount:
        if (!isRoot())
            GTEST_SKIP() << "a bind mount needs root";
        root = folder.makeFolder("real");
        // The bind mount makes alias show the same folder as real; the Mount unmounts it when the
        // test ends.
        bind = std::make_unique<Mount>(folder.path("alias"), "mount",
                                       QStringList{"--bind", root, folder.path("alias")});
        if (!bind->why.isEmpty())
            GTEST_SKIP() << bind->why.toStdString();
        other = [this](const QString& name) { return folder.path("alias/" + name); };
        break;
    case Spelling::LetterCase:
        if (!isRoot())
            GTEST_SKIP() << "mounting exFAT needs root";
        root = folder.path("stick");
        stick = std::make_unique<ExfatStick>(folder, root);
        if (!stick->why.isEmpty())
            GTEST_SKIP() << stick->why.toStdString();
        // exFAT ignores letter case, so "box/game" spelled "BOX/GAME" names the same folder.
        other = [root](const QString& name) { return root + "/" + name.toUpper(); };
        break;
    }
    // writeSmallGame takes a name relative to the temporary folder, so root becomes, for example,
    // "real", giving "real/box/game".
    const QString relative = QDir(folder.path()).relativeFilePath(root);
    writeSmallGame(folder, relative + "/box/game");
    const auto before = filesBelow(root);
    const struct
    {
        QString destination;
        const char* says;
    } cases[] = {
        {other("box/game"), "is the source folder"},
        {other("box/game/cd"), "is inside the source folder"},
        {other("box"), "holds the source folder"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.destination.toStdString());
        // The source is always given by its plain spelling and only the destination by the other
        // one, with --force, so each refusal must come from seeing through the spelling.
        const CueRun run = runCue({"--prepare", row.destination, root + "/box/game", "--force"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(row.says)) << run.err.toStdString();
    }
    EXPECT_EQ(filesBelow(root), before);
    // Nothing may be created beside the source either, such as a temporary or half-made
    // destination.
    EXPECT_EQ(entries(root + "/box"), QStringList{"game"});
}

INSTANTIATE_TEST_SUITE_P(Source, PrepareCliSpelling,
                         ::testing::Values(Spelling::SymbolicLink, Spelling::BindMount,
                                           Spelling::LetterCase),
                         [](const ::testing::TestParamInfo<Spelling>& row) {
                             switch (row.param) {
                             case Spelling::SymbolicLink:
                                 return std::string("SymbolicLink");
                             case Spelling::BindMount:
                                 return std::string("BindMount");
                             case Spelling::LetterCase:
                                 return std::string("LetterCase");
                             }
                             return std::string();
                         });

// --force removes the old destination; a file system mounted in it is not its own.
TEST_F(PrepareCliSafety, ForceRefusesADestinationWithAMountInside)
{
    if (!isRoot())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const QString media = folder.path("out/media");
    // A 1 MB tmpfs mounted inside the old destination; the Mount unmounts it when the test ends,
    // and does nothing if mounting failed.
    const Mount mount(media, "mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", media});
    if (!mount.why.isEmpty())
        GTEST_SKIP() << mount.why.toStdString();
    folder.write("out/media/photo.jpg", "the user's photo");
    const auto before = folder.contents();
    // Replacing "out" would mean removing the files of the file system mounted in it, so even
    // --force is refused and the user's photo stays.
    const CueRun run = runCue({"--prepare", folder.path("out"), folder.path("game"), "--force"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(media.toLocal8Bit() + ", where another file system is mounted"))
        << run.err.toStdString();
    EXPECT_EQ(folder.contents(), before);
    expectNoLeftovers();
}

TEST_F(PrepareCliSafety, FullDriveIsNamed)
{
    if (!isRoot())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    // Too small for the image and the track together.
    const QString small = folder.path("small");
    // The image is 655,360 bytes and the track becomes 300 CD sectors, 705,600 bytes: together
    // more than the 1,048,576 bytes of the tmpfs.
    const Mount mount(small, "mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", small});
    if (!mount.why.isEmpty())
        GTEST_SKIP() << mount.why.toStdString();
    const QString destination = folder.path("small/new");
    const CueRun run = runCue({"--prepare", destination, folder.path("game")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("no space left on the drive of " + destination.toLocal8Bit()))
        << run.err.toStdString();
    // A failed run must leave nothing on the small drive, not even a temporary folder.
    EXPECT_TRUE(entries(small).isEmpty()) << entries(small).join(' ').toStdString();
}

// The check's own words, as --check lists them; the disc is made all the same.
TEST_F(PrepareCliSafety, DiscTooLongIsSaidAndExitsWithThree)
{
    // 80:02:00 with the data track's postgap; the image is a hole in the file.
    folder.writeSized("long/game.iso", 360000LL * 2048);
    // 360,000 sectors are 80:00:00 at 75 per second, and the postgap adds 150 more. Exit code 3
    // means the disc was prepared but is too long: the destination holds the sheet and the image.
    const CueRun run = runCue({"--prepare", folder.path("new"), folder.path("long")});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Prepared ")) << run.err.toStdString();
    EXPECT_EQ(entries(folder.path("new")), (QStringList{"game.cue", "game.iso"}));
    const CueRun check = runCue({"--check", folder.path("new")});
    const qsizetype problems = check.out.indexOf("Problems, worst first:\nError ");
    ASSERT_GE(problems, 0) << check.out.toStdString();
    // The run's standard error must end with the same problems section, from its first Error line
    // on, that --check prints for the prepared folder.
    EXPECT_TRUE(run.err.endsWith(check.out.mid(problems))) << run.err.toStdString();
}

TEST_F(PrepareCliSafety, ChdmanThatWritesNothingIsAFailure)
{
    folder.writeExecutable("tools/chdman", "#!/bin/sh\nexit 0\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", folder.path("tools") + ":" + environment.value("PATH"));
    const CueRun run =
        runCue({"--prepare", folder.path("new"), folder.path("game"), "--chd"}, {{}, environment});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("chdman createcd ended without writing game.chd"))
        << run.err.toStdString();
    // The missing CHD is a failure: no "Prepared" line, no destination, nothing left behind.
    EXPECT_FALSE(run.err.contains("Prepared")) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.path("new")));
    expectNoLeftovers();
}

// Instantiates PrepareCliSignal again, for the hangup a closed terminal sends.
INSTANTIATE_TEST_SUITE_P(ClosedTerminal, PrepareCliSignal, ::testing::Values(SIGHUP),
                         [](const ::testing::TestParamInfo<int>&) {
                             return std::string("Hangup");
                         });

// `... 2>&1 | head -1`: the reader is gone after the first line, and the next
// one finds the pipe closed.
TEST_F(PrepareCliSafety, ReaderGoneFromThePipeLeavesNoHalfDestination)
{
    // Seconds to resample, long after the reader is gone: the line before it
    // or the one after finds the pipe closed, while the work goes on.
    writeAudio(folder, "game/01 long.wav", {TestAudio::WavPcm16, 48000, 1, 10 * 60 * 48000, true});
    QProcess shell;
    // The paths are passed as $0, $1 and $2 so they reach the program whole whatever they contain;
    // 2>&1 sends the progress lines into the pipe that head closes after one line.
    shell.start("sh", {"-c", "\"$0\" --prepare \"$1\" \"$2\" 2>&1 | head -n 1", PELLIDOR_CUE,
                       folder.path("new"), folder.path("game")});
    // The pipeline ends only when the program does, so it must stop once it finds the pipe closed
    // rather than finish the ten-minute track.
    ASSERT_TRUE(shell.waitForFinished(120000));
    // The image comes first in the progress even beside a track named "01 long.wav".
    EXPECT_EQ(shell.readAllStandardOutput(), "[1/3] game.iso\n");
    EXPECT_FALSE(QFileInfo::exists(folder.path("new")));
    expectNoLeftovers();
}

TEST_F(PrepareCliSafety, NextRunRemovesWhatAKilledRunLeft)
{
    const QString longTrack = writeAudio(folder, "game/03 long.wav",
                                         {TestAudio::WavPcm16, 48000, 1, 30 * 60 * 48000, true});
    // Named as ours, but without our mark: not ours to remove.
    folder.write("new.partial-0badf00d/mine.txt", "the user's own");
    QProcess process;
    QByteArray err = startUntilLastTrack(process, folder);
    ASSERT_TRUE(err.contains("[3/3] 03 long.wav")) << err.toStdString();
    // kill() sends SIGKILL, which the program cannot catch, so its temporary folder and lock stay
    // behind.
    process.kill();
    ASSERT_TRUE(process.waitForFinished(30000));
    // Its folder, and the lock beside it that its process held.
    const QStringList killed = entries(folder.path()).filter(".partial-");
    // The killed run's folder, its lock and the user's planted folder all contain ".partial-".
    ASSERT_EQ(killed.size(), 3) << killed.join(' ').toStdString();

    // With the long track gone the next run finishes quickly; it has to remove the killed run's
    // leftovers but keep the folder without the mark.
    QFile::remove(longTrack);
    const CueRun next = runCue({"--prepare", folder.path("new"), folder.path("game")});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_EQ(entries(folder.path()), (QStringList{"game", "new", "new.partial-0badf00d", "out"}));
    EXPECT_EQ(readWhole(folder.path("new.partial-0badf00d/mine.txt")), "the user's own");
}

// A failure after the old destination went aside, as when another run takes
// its place in between: put back where it can be, else named.
TEST_F(PrepareCliSafety, OldDestinationLeftAsideIsNamed)
{
    if (QStandardPaths::findExecutable("strace").isEmpty())
        GTEST_SKIP() << "strace is not installed";
    const QString out = folder.path("out");
    // Every rename onto the destination fails once the old one is aside.
    QProcess process;
    // strace follows child processes (-f), throws its trace away, watches only renameat2 calls on
    // the path "out", and makes the second and every later such call fail with EPERM: the first
    // rename, moving the old destination aside, succeeds.
    process.start("strace", {"-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2", "-P", out,
                             "-e", "inject=renameat2:error=EPERM:when=2+", PELLIDOR_CUE,
                             "--prepare", out, folder.path("game"), "--force"});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray err = process.readAllStandardError();
    // strace's complaints share standard error with the program's, so a ptrace refusal means
    // tracing is not allowed here and the test cannot run.
    if (err.toLower().contains("ptrace"))
        GTEST_SKIP() << "strace cannot trace here: " << err.toStdString();
    EXPECT_EQ(process.exitCode(), 1);
    const QStringList aside = entries(folder.path()).filter("out.old-");
    // Exactly one "out.old-" folder must remain, named in the message and still holding the user's
    // file.
    ASSERT_EQ(aside.size(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("it is now " + folder.path(aside[0]).toLocal8Bit()))
        << err.toStdString();
    EXPECT_EQ(readWhole(folder.path(aside[0] + "/keep.txt")), "the user's own file");
}

struct UsageCase
{
    const char* name;
    QStringList arguments;
};

class PrepareCliUsage : public ::testing::TestWithParam<UsageCase>
{
};

TEST_P(PrepareCliUsage, WrongUsageExitsWithTwo)
{
    // Each wrong use exits with 2 and prints the usage line.
    const CueRun run = runCue(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("Usage: pellidor-cue --prepare DEST FOLDER"))
        << run.err.toStdString();
}

const UsageCase UsageCases[] = {
    {"NoDestination", {"--prepare"}},
    {"NoFolder", {"--prepare", "out"}},
    {"TwoFolders", {"--prepare", "out", "a", "b"}},
    {"UnknownOption", {"--prepare", "out", "a", "--fast"}},
    {"PrepareTwice", {"--prepare", "out", "--prepare", "out2", "a"}},
};

INSTANTIATE_TEST_SUITE_P(Arguments, PrepareCliUsage, ::testing::ValuesIn(UsageCases), CaseName());

// The options may stand anywhere, --prepare's two folders in their order.
TEST(PrepareCliOptions, MayComeInAnyOrder)
{
    TempFolder folder;
    folder.write("game/game.iso", QByteArray(IsoSectors * 2048, '\x5a'));
    const QString game = folder.path("game");
    struct Order
    {
        QString destination;
        QStringList arguments;
    };
    // Each order writes to its own destination so one run's output cannot make the next one fail;
    // the image alone is enough for a single bin.
    const QList<Order> orders = {
        {folder.path("a"), {"--prepare", "--single-bin", folder.path("a"), game}},
        {folder.path("b"), {"--single-bin", "--prepare", folder.path("b"), game}},
        {folder.path("c"), {"--prepare", folder.path("c"), "--single-bin", game}},
        {folder.path("d"), {"--prepare", folder.path("d"), game, "--single-bin"}},
    };
    for (const Order& order : orders) {
        const CueRun run = runCue(order.arguments);
        EXPECT_EQ(run.exitCode, 0) << order.arguments.join(' ').toStdString() << "\n"
                                   << run.err.toStdString();
        EXPECT_EQ(entries(order.destination), (QStringList{"game.bin", "game.cue"}))
            << order.arguments.join(' ').toStdString();
    }
}

// Lengths: what cannot make a whole disc fails, with no destination.

struct LengthRefusal
{
    const char* name;
    // The third file, written before any run, whose length makes preparing fail.
    std::function<void(TempFolder&)> track; // written as "game/03 x.wav"
    const char* said;
};

class PrepareCliLengths : public ::testing::TestWithParam<LengthRefusal>
{
};

TEST_P(PrepareCliLengths, RefusedInBothForms)
{
    const LengthRefusal& c = GetParam();
    TempFolder folder;
    folder.write("game/game.iso", QByteArray(IsoSectors * 2048, 'd'));
    writeSine(folder.path("game/02 a.wav"), 44100, 2, 16, 4);
    c.track(folder);
    // The check runs on the untouched folder before either prepare, so what it says is about the
    // source alone.
    const QByteArray check = runCue({"--check", folder.path("game")}).out;
    // Both the WAV form and the single bin must fail with the same message and leave only the game
    // folder, no destination and no temporary folder.
    for (const QStringList& form : {QStringList{}, QStringList{"--single-bin"}}) {
        SCOPED_TRACE(form.join(' ').toStdString());
        const CueRun run =
            runCue(QStringList{"--prepare", folder.path("new"), folder.path("game")} << form);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        EXPECT_EQ(entries(folder.path()), QStringList{"game"});
    }
    // The check saw the same.
    if (QByteArray(c.said).contains("cut off")) {
        EXPECT_TRUE(check.contains(c.said)) << check.toStdString();
    }
}

const LengthRefusal LengthRefusals[] = {
    // A copy cut off: the header announces 5 seconds, 4 are there.
    {"CutOffCopy",
     [](TempFolder& f) {
         const QString path = f.path("game/03 x.wav");
         writeSine(path, 44100, 2, 16, 5);
         QFile file(path);
         // Five seconds of stereo 16-bit sound are 882,000 bytes; removing 176,400 leaves 705,600,
         // four seconds, while the header still announces five.
         ASSERT_TRUE(file.resize(file.size() - 44100 * 4));
     },
     "03 x.wav is cut off: its header announces 882,000 bytes of sound, but the file holds only "
     "705,600 of them"},
    // Seven hours: a WAV of it would hold 4.4 GB, past what its header can say.
    {"SevenHourTrack",
     [](TempFolder& f) {
         // 7 × 3600 × 8000 samples. As CD audio that is 7 × 3600 × 75 = 1,890,000 sectors,
         // 4,445,280,000 bytes, more than a WAV header's 32-bit size can hold and 5.25 times the
         // 360,000 sectors of an 80-minute blank.
         writeAudio(f, "game/03 x.wav", {TestAudio::WavPcm16, 8000, 1, 7 * 3600 * 8000, true});
     },
     "03 x.wav lasts 420:00:00 (1,890,000 sectors), longer than the 80:00:00 (360,000 sectors) "
     "of an 80-minute blank, the most an audio track may last"},
};

INSTANTIATE_TEST_SUITE_P(Tracks, PrepareCliLengths, ::testing::ValuesIn(LengthRefusals),
                         CaseName());

} // namespace
