/*
 * Tests the disc check that follows composing a folder's cue sheet. It covers the length in
 * sectors of each track and of the disc, the problems found in each file and in the disc as a
 * whole, the room left on 74- and 80-minute blanks, and the report's text. Each case writes a
 * temporary folder from FolderFile entries, audio through writeAudio and other files as plain
 * bytes. checkFolder then composes the folder as the window does and passes the composed tracks to
 * checkDisc. Problems are compared in order by severity, track and opening text, with track 0
 * standing for the disc as a whole. Further tests cover files swapped for FIFOs, undecodable
 * tracks, the 99-track limit, audio left off the sheet, progress and cancelling, and layoutReport
 * for a single bin.
 */
#include "core/DiscCheck.h"

#include "core/CueSheet.h"
#include "core/TrackList.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"

#include <QFile>
#include <QStringList>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Severity = DiscReport::Severity;

// Scans, orders, composes and checks as "Check Disc" does.
DiscReport checkFolder(const QString& folder, TestHost& host)
{
    // Notices go to the host as the window shows them; the length and problem tests expect there
    // to be none.
    const FolderComposition composition = composeFolder(folder, host);
    host.showNotices(composition.notices);
    const std::optional<ComposedFolder>& composed = composition.disc;
    if (!composed) {
        // A folder that makes no sheet fails the test, but an empty report is returned so the
        // remaining checks still run and report.
        ADD_FAILURE() << "the folder makes no sheet";
        return {};
    }
    return checkDisc(composed->tracks, folder, host);
}

TestAudio wav(double seconds, int rate = 44100, int channels = 2,
              TestAudio::Kind kind = TestAudio::WavPcm16)
{
    // The frame count is the seconds times the rate: wav(4) holds 176,400 stereo frames at 44.1
    // kHz.
    return {kind, rate, channels, static_cast<qint64>(seconds * rate)};
}

TestAudio cdFrames(qint64 frames)
{
    // An exact count of 44.1 kHz stereo frames, for lengths that fall between sectors; one sector
    // holds 588 of them (44,100 / 75).
    return {TestAudio::WavPcm16, 44100, 2, frames};
}

TestAudio mp3(double seconds, int rate = 44100, int channels = 2)
{
    return wav(seconds, rate, channels, TestAudio::Mp3);
}

QByteArray isoSectors(int count)
{
    // Zero-filled 2048-byte sectors with no sync; 307 of them make 628,736 bytes, which is not a
    // whole number of 2352-byte sectors.
    return QByteArray(count * 2048, '\0');
}

QByteArray rawSectors(int count)
{
    QByteArray bytes(count * 2352, '\0');
    // Raw sectors that open with the sync pattern, which a 2352-byte image needs in order to be
    // read as raw.
    return bytes.replace(0, 12, cdSyncPattern());
}

QByteArray noise(int length)
{
    // Non-audio bytes that come out the same on every run.
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7919) % 251);
    return bytes;
}

void putLittleEndian32(QByteArray& bytes, qsizetype at, quint32 value)
{
    // Least significant byte first, the order in which a WAV header stores its lengths.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// A CD-audio WAV whose header announces `declared` bytes of sound while
// `present` follow it, as a copy cut off early leaves it.
QByteArray cutWav(quint32 declared, int present)
{
    QByteArray bytes("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0"
                     "\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\0\0\0\0",
                     44);
    // The length fields at offsets 4 and 40 are set from `declared`, while only `present` bytes of
    // 0x01 actually follow the header.
    putLittleEndian32(bytes, 4, 36 + declared);
    putLittleEndian32(bytes, 40, declared);
    return bytes + QByteArray(present, '\x01');
}

// One file of a test folder: audio written by libsndfile, or plain bytes.
struct FolderFile
{
    QString name;
    // Set when the file is audio written in the given format; the bytes are then left unused.
    std::optional<TestAudio> audio;
    QByteArray bytes;
};

FolderFile audioFile(const QString& name, const TestAudio& audio)
{
    return {name, audio, {}};
}

FolderFile plainFile(const QString& name, const QByteArray& bytes)
{
    return {name, std::nullopt, bytes};
}

// 307 sectors last 4 seconds and 7 frames (00:04:07), just over the four-second minimum for a
// track.
const FolderFile Image = plainFile("game.iso", isoSectors(307));

// Writes the files; false when one is an MP3 this libsndfile cannot write.
bool writeFiles(TempFolder& folder, const std::vector<FolderFile>& files)
{
    // Every MP3 is checked before anything is written, so a skipped case leaves no partial folder
    // behind.
    for (const FolderFile& file : files) {
        if (file.audio && file.audio->kind == TestAudio::Mp3 && !canWriteMp3())
            return false;
    }
    for (const FolderFile& file : files) {
        if (file.audio)
            writeAudio(folder, file.name, *file.audio);
        else
            folder.write(file.name, file.bytes);
    }
    return true;
}

struct ExpectedProblem
{
    Severity severity;
    int track;
    // Only the start of the text has to match, so a long message can be checked by its first
    // words.
    const char* opening; // how the problem's text begins
};

void expectProblems(const DiscReport& report, const std::vector<ExpectedProblem>& expected)
{
    // Every problem found is listed for the failure messages, so a mismatch shows the whole
    // report.
    std::string found;
    for (const DiscReport::Problem& problem : report.problems)
        found += "\n  " + std::to_string(problem.severity) + " " + std::to_string(problem.track) +
                 " " + problem.text.toStdString();
    // The count is asserted first so the loop never indexes past the report's problems.
    ASSERT_EQ(report.problems.size(), static_cast<qsizetype>(expected.size())) << found;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const DiscReport::Problem& problem = report.problems[static_cast<qsizetype>(i)];
        EXPECT_EQ(problem.severity, expected[i].severity) << found;
        EXPECT_EQ(problem.track, expected[i].track) << found;
        EXPECT_TRUE(problem.text.startsWith(QString::fromUtf8(expected[i].opening))) << found;
    }
}

// Lengths and totals, figured by hand: image sectors + 150 postgap + 150
// pregap when there is audio + every audio track in whole sectors.
struct LengthCase
{
    const char* name;
    std::vector<FolderFile> files;
    std::vector<qint64> trackSectors;
    // 150 when the folder holds audio, otherwise 0.
    qint64 pregap;
    qint64 total;
};

class DiscLength : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P(DiscLength, CountsTracksAndGaps)
{
    const LengthCase& c = GetParam();
    TempFolder folder;
    if (!writeFiles(folder, c.files))
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    TestHost host;
    const DiscReport report = checkFolder(folder.path(), host);

    std::vector<qint64> sectors;
    for (const DiscReport::Track& track : report.tracks)
        sectors.push_back(track.sectors.value_or(-1));
    EXPECT_EQ(sectors, c.trackSectors);
    // The postgap is 150 sectors in every case, with audio or without.
    EXPECT_EQ(report.postgapSectors, 150);
    EXPECT_EQ(report.pregapSectors, c.pregap);
    EXPECT_EQ(report.totalSectors, c.total);
    // Every file decodes in these cases, so the total must be exact.
    EXPECT_TRUE(report.totalKnown());
    EXPECT_TRUE(host.notices.isEmpty());
}

// Four seconds of CD audio is 4 × 75 = 300 sectors. Other rates and channel counts count at the
// length they last, so 4 s at 48 kHz is still 300 sectors and 6 s of mono is 450, while a track
// one frame past 300 sectors counts as 301.
const LengthCase LengthCases[] = {
    {"WorkedExample",
     {Image, audioFile("Track02.wav", wav(4)), audioFile("Track03.wav", wav(4))},
     {307, 300, 300},
     150,
     307 + 150 + 150 + 300 + 300},
    {"ImageAlone", {plainFile("game.iso", isoSectors(400))}, {400}, 0, 400 + 150},
    {"RawImage",
     {plainFile("game.raw", rawSectors(310)), audioFile("a.wav", wav(4))},
     {310, 300},
     150,
     310 + 150 + 150 + 300},
    {"PartialAudioSectorCountsWhole",
     {Image, audioFile("a.wav", cdFrames(4 * 44100 + 1))},
     {307, 301},
     150,
     307 + 150 + 150 + 301},
    // 628,836 bytes are not whole 2048-byte sectors, so the image is read as
    // 2352-byte ones: 267 and a part.
    {"PartialImageSectorCountsWhole",
     {plainFile("game.iso", isoSectors(307) + "1234")},
     {268},
     0,
     268 + 150},
    {"OtherRateCountsAtItsConvertedLength",
     {Image, audioFile("a.wav", wav(4, 48000))},
     {307, 300},
     150,
     307 + 150 + 150 + 300},
    {"MonoLastsAsLongAsStereo",
     {Image, audioFile("a.wav", wav(6, 44100, 1))},
     {307, 450},
     150,
     307 + 150 + 150 + 450},
    {"Mp3AtItsDecodedLength",
     {Image, audioFile("a.mp3", mp3(5))},
     {307, 375},
     150,
     307 + 150 + 150 + 375},
};

INSTANTIATE_TEST_SUITE_P(Folders, DiscLength, ::testing::ValuesIn(LengthCases), CaseName());

struct ProblemCase
{
    const char* name;
    std::vector<FolderFile> files;
    std::vector<ExpectedProblem> problems;
};

class DiscProblems : public ::testing::TestWithParam<ProblemCase>
{
};

TEST_P(DiscProblems, FoundAndOrderedWorstFirst)
{
    const ProblemCase& c = GetParam();
    TempFolder folder;
    if (!writeFiles(folder, c.files))
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    TestHost host;
    const DiscReport report = checkFolder(folder.path(), host);

    expectProblems(report, c.problems);
    // The report counts as nothing wrong only when every problem is Information, as the RealMp3
    // case shows.
    const bool onlyInformation =
        std::all_of(c.problems.begin(), c.problems.end(),
                    [](const ExpectedProblem& p) { return p.severity == DiscReport::Information; });
    EXPECT_EQ(report.nothingWrong(), onlyInformation);
    // The check reports problems in the report and never as notices.
    EXPECT_TRUE(host.notices.isEmpty());
}

// Several problems of one track keep the order in which they were found, while the report as a
// whole runs worst first. Worked numbers: 299 × 588 frames last 3 s and 74 frames, one sector
// short of 300. The cut-off copy announces 5 × 44,100 × 4 = 882,000 bytes but holds only 350 ×
// 2352 = 823,200. 310 × 2352 + 1000 = 730,120 bytes is a whole number of neither sector size.
const ProblemCase ProblemCases[] = {
    {"CdAudioIsClean", {Image, audioFile("a.wav", wav(4))}, {}},
    {"FortyEightKilohertz",
     {Image, audioFile("a.wav", wav(4, 48000))},
     {{DiscReport::Error, 2,
       "a.wav is 48 kHz 16-bit stereo PCM, not the 44.1 kHz 16-bit stereo PCM of a CD"}}},
    {"Mono",
     {Image, audioFile("a.wav", wav(4, 44100, 1))},
     {{DiscReport::Error, 2, "a.wav is 44.1 kHz 16-bit mono PCM, not"}}},
    {"EightBit",
     {Image, audioFile("a.wav", wav(4, 44100, 2, TestAudio::WavPcmU8))},
     {{DiscReport::Error, 2, "a.wav is 44.1 kHz 8-bit stereo PCM, not"}}},
    {"FloatSamples",
     {Image, audioFile("a.wav", wav(4, 44100, 2, TestAudio::WavFloat))},
     {{DiscReport::Error, 2, "a.wav is 44.1 kHz stereo 32 bit float, not"}}},
    {"TwoSeconds",
     {Image, audioFile("a.wav", wav(2))},
     {{DiscReport::Error, 2,
       "a.wav lasts 00:02:00 (150 sectors); a CD track must last at least 4 seconds"}}},
    {"OneSectorShortOfFourSeconds",
     {Image, audioFile("a.wav", cdFrames(299 * 588))},
     {{DiscReport::Error, 2, "a.wav lasts 00:03:74 (299 sectors);"}}},
    {"SeveralProblemsOfOneTrackInTheOrderFound",
     {Image, audioFile("a.wav", wav(2, 48000, 1))},
     {{DiscReport::Error, 2, "a.wav is 48 kHz 16-bit mono PCM"},
      {DiscReport::Error, 2, "a.wav lasts 00:02:00 (150 sectors)"}}},
    {"NotWholeSectors",
     {Image, audioFile("a.wav", cdFrames(4 * 44100 + 100))},
     {{DiscReport::Warning, 2,
       "a.wav is not a whole number of sectors: 100 sample frames follow its last whole sector"}}},
    {"ExtensibleHeader",
     {Image, audioFile("a.wav", wav(4, 44100, 2, TestAudio::WavExtensiblePcm16))},
     {{DiscReport::Error, 2,
       "a.wav has the extensible WAV header (format 0xFFFE) instead of the plain PCM one"}}},
    {"ExtensibleHeaderAtFortyEightKilohertz",
     {Image, audioFile("a.wav", wav(4, 48000, 2, TestAudio::WavExtensiblePcm16))},
     {{DiscReport::Error, 2, "a.wav is 48 kHz 16-bit stereo PCM, not"},
      {DiscReport::Error, 2, "a.wav has the extensible WAV header"}}},
    {"CutOffCopy",
     {Image, plainFile("a.wav", cutWav(5 * 44100 * 4, 350 * 2352))},
     {{DiscReport::Error, 2,
       "a.wav is cut off: its header announces 882,000 bytes of sound, but the file holds only "
       "823,200 of them."}}},
    {"WholeCopyWrittenByHand", {Image, plainFile("a.wav", cutWav(350 * 2352, 350 * 2352))}, {}},
    {"GarbageNamedMp3",
     {Image, plainFile("x.mp3", noise(100000))},
     {{DiscReport::Error, 2, "x.mp3 does not decode as audio ("}}},
    {"EmptyWav",
     {Image, plainFile("x.wav", {})},
     {{DiscReport::Error, 2, "x.wav does not decode as audio ("}}},
    {"RealMp3",
     {Image, audioFile("a.mp3", mp3(4))},
     {{DiscReport::Information, 2,
       "a.mp3 is an MP3 track: several burning programs cannot read MP3"}}},
    {"Mp3AtFortyEightKilohertz",
     {Image, audioFile("a.mp3", mp3(4, 48000))},
     {{DiscReport::Warning, 2, "a.mp3 decodes to 48 kHz stereo; a burning program must convert"},
      {DiscReport::Information, 2, "a.mp3 is an MP3 track"}}},
    {"WavNamedMp3",
     {Image, audioFile("a.mp3", wav(4))},
     {{DiscReport::Error, 2,
       "a.mp3 holds audio in the WAV (Microsoft) format, yet the sheet lists it as MP3"}}},
    {"AiffNamedWav",
     {Image, audioFile("a.wav", wav(4, 44100, 2, TestAudio::AiffPcm16))},
     {{DiscReport::Error, 2,
       "a.wav holds audio in the AIFF (Apple/SGI) format, yet the sheet lists it as WAVE"}}},
    {"RawImageWithoutSync",
     {plainFile("game.raw", QByteArray(310 * 2352, '\0'))},
     {{DiscReport::Error, 1,
       "game.raw is taken as raw 2,352-byte sectors, but it does not open with the sync"}}},
    {"ImageNotWholeSectors",
     {plainFile("game.iso", rawSectors(310) + QByteArray(1000, '\0'))},
     {{DiscReport::Error, 1,
       "game.iso is 730,120 bytes, not a whole number of 2,352-byte sectors (1,000 bytes past"}}},
    {"EmptyImage",
     {plainFile("game.iso", {}), audioFile("a.wav", wav(4))},
     {{DiscReport::Error, 1, "game.iso is empty (0 bytes): there is no data track to burn."}}},
    {"ShortImage",
     {plainFile("game.iso", isoSectors(100))},
     {{DiscReport::Error, 1, "game.iso lasts 00:01:25 (100 sectors); a CD track must last"}}},
    {"IsoBesideItsRawConversion",
     {Image, plainFile("game.raw", rawSectors(307)), audioFile("a.wav", wav(4))},
     {{DiscReport::Warning, 1,
       "The folder holds more than one image; the sheet uses game.iso and leaves out game.raw."}}},
    {"SeveralImages",
     {plainFile("b.iso", isoSectors(307)), Image, plainFile("c.raw", rawSectors(307))},
     {{DiscReport::Warning, 1,
       "The folder holds more than one image; the sheet uses b.iso and leaves out game.iso, "
       "c.raw."}}},
    {"WorstFirstWhateverTheTrackOrder",
     {Image, audioFile("a.mp3", mp3(4)), audioFile("b.wav", cdFrames(4 * 44100 + 1)),
      audioFile("c.wav", wav(4, 48000))},
     {{DiscReport::Error, 4, "c.wav is 48 kHz"},
      {DiscReport::Warning, 3, "b.wav is not a whole number of sectors"},
      {DiscReport::Information, 2, "a.mp3 is an MP3 track"}}},
};

INSTANTIATE_TEST_SUITE_P(Folders, DiscProblems, ::testing::ValuesIn(ProblemCases), CaseName());

// Long discs from sparse files: nothing near their length is written.
struct CapacityCase
{
    const char* name;
    // Length of the sparse image in 2048-byte sectors.
    qint64 imageSectors;
    qint64 audioMinutes; // one sparse CD-audio track; 0 for none
    // Expected sectors: the image plus the 150-sector postgap, and also the 150-sector pregap and
    // the audio when there is audio.
    qint64 total;
    // The expected line for each blank, ending with its newline.
    const char* room74;
    const char* room80;
    // A disc over 74 minutes draws a Warning and one over 80 minutes an Error, both on track 0.
    std::vector<ExpectedProblem> problems;
};

class DiscCapacity : public ::testing::TestWithParam<CapacityCase>
{
};

TEST_P(DiscCapacity, AgainstBothBlanks)
{
    const CapacityCase& c = GetParam();
    TempFolder folder;
    folder.writeSized("game.iso", c.imageSectors * 2048);
    if (c.audioMinutes > 0) {
        writeAudio(folder, "a.wav",
                   {TestAudio::WavPcm16, 44100, 2, c.audioMinutes * 60 * 44100, true});
    }
    TestHost host;
    const DiscReport report = checkFolder(folder.path(), host);

    EXPECT_EQ(report.totalSectors, c.total);
    expectProblems(report, c.problems);
    const QString text = report.toText();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.room74))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.room80))) << text.toStdString();
}

// The blanks hold 74 × 60 × 75 = 333,000 and 80 × 60 × 75 = 360,000 sectors. Fits has 330,000 +
// 150 = 330,150 sectors, leaving 2,850 sectors, 38 seconds, on the smaller blank. One sector over
// shows as 00:00:01 too long, and 26,999 sectors left on the larger blank read as 05:59:74.
const CapacityCase CapacityCases[] = {
    {"Fits",
     330000,
     0,
     330150,
     "74-minute blank (333,000 sectors): 00:38:00 left (2,850 sectors)\n",
     "80-minute blank (360,000 sectors): 06:38:00 left (29,850 sectors)\n",
     {}},
    {"FillsA74MinuteBlank",
     332850,
     0,
     333000,
     "74-minute blank (333,000 sectors): 00:00:00 left (0 sectors)\n",
     "80-minute blank (360,000 sectors): 06:00:00 left (27,000 sectors)\n",
     {}},
    {"OneSectorOver74Minutes",
     332851,
     0,
     333001,
     "74-minute blank (333,000 sectors): 00:00:01 too long (1 sector over)\n",
     "80-minute blank (360,000 sectors): 05:59:74 left (26,999 sectors)\n",
     {{DiscReport::Warning, 0,
       "The disc lasts 74:00:01 (333,001 sectors), 00:00:01 more than a 74-minute blank holds"}}},
    {"FillsAn80MinuteBlank",
     359850,
     0,
     360000,
     "74-minute blank (333,000 sectors): 06:00:00 too long (27,000 sectors over)\n",
     "80-minute blank (360,000 sectors): 00:00:00 left (0 sectors)\n",
     {{DiscReport::Warning, 0, "The disc lasts 80:00:00 (360,000 sectors), 06:00:00 more"}}},
    {"OverEightyMinutes",
     364350,
     0,
     364500,
     "74-minute blank (333,000 sectors): 07:00:00 too long (31,500 sectors over)\n",
     "80-minute blank (360,000 sectors): 01:00:00 too long (4,500 sectors over)\n",
     {{DiscReport::Error, 0,
       "The disc lasts 81:00:00 (364,500 sectors), 01:00:00 more than an 80-minute blank"}}},
    // 300,000 + 150 + 150 + 20 minutes (90,000 sectors).
    {"OverEightyMinutesWithAudio",
     300000,
     20,
     390300,
     "74-minute blank (333,000 sectors): 12:44:00 too long (57,300 sectors over)\n",
     "80-minute blank (360,000 sectors): 06:44:00 too long (30,300 sectors over)\n",
     {{DiscReport::Error, 0, "The disc lasts 86:44:00 (390,300 sectors), 06:44:00 more"}}},
};

INSTANTIATE_TEST_SUITE_P(Discs, DiscCapacity, ::testing::ValuesIn(CapacityCases), CaseName());

#ifndef _WIN32
// A FIFO put in the place of a file after the folder was scanned must not hold
// the check up: every read opens without waiting and refuses what is no file.
TEST(DiscCheck, FinishesWhenFilesWereSwappedForFifos)
{
    TempFolder folder;
    writeFiles(folder, {Image, audioFile("Track02.wav", wav(4)), audioFile("Track03.mp3", wav(4))});
    TestHost host;
    TrackList tracks(host);
    // The files are scanned and sorted while they are still real, so checkDisc works from a list
    // that no longer matches the folder.
    ASSERT_TRUE(tracks.FillArray(folder.path()));
    tracks.SortTracks();
    ASSERT_EQ(tracks.AudioTotal, 2);
    const QStringList swapped = {folder.path("game.iso"), folder.path("Track02.wav"),
                                 folder.path("Track03.mp3")};
    for (const QString& path : swapped) {
        ASSERT_TRUE(QFile::remove(path));
        // Each file is replaced by a FIFO of the same name; a blocking open of one for reading
        // would wait for a writer.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }

    auto checking =
        std::async(std::launch::async, [&] { return checkDisc(tracks, folder.path(), host); });
    if (checking.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Lets each reader stuck in a FIFO see its end, so the test fails
        // instead of hanging.
        while (checking.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            for (const QString& path : swapped) {
                const int writer =
                    ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
        }
        // Reached only after the stuck check has ended, so the future's thread does not outlive
        // the test.
        FAIL() << "the check waited on a FIFO";
    }
    const DiscReport report = checking.get();
    // The image's message differs from the audio ones, which give the reason as not a regular
    // file.
    expectProblems(report,
                   {{DiscReport::Error, 1, "game.iso cannot be read."},
                    {DiscReport::Error, 2, "Track02.wav cannot be read (not a regular file)"},
                    {DiscReport::Error, 3, "Track03.mp3 cannot be read (not a regular file)"}});
}
#endif

TEST(DiscCheck, UndecodableTrackLeavesTheTotalALowerBound)
{
    TempFolder folder;
    // b.mp3 is 5000 bytes of noise, which decode as no audio.
    writeFiles(folder, {Image, audioFile("a.wav", wav(4)), plainFile("b.mp3", noise(5000))});
    TestHost host;
    const DiscReport report = checkFolder(folder.path(), host);

    ASSERT_EQ(report.tracks.size(), 3);
    // The undecodable third track has no sector count.
    EXPECT_FALSE(report.tracks[2].sectors);
    EXPECT_FALSE(report.totalKnown());
    // The total still counts what is known, 307 + 150 + 150 + 300 = 907 sectors, as a lower bound.
    EXPECT_EQ(report.totalSectors, 307 + 150 + 150 + 300);
    EXPECT_FALSE(report.nothingWrong());
    // The decoding error belongs to track 3 alone.
    EXPECT_EQ(report.problemsOf(3).size(), 1);
    EXPECT_TRUE(report.problemsOf(2).isEmpty());
}

TEST(DiscCheck, ReportAsTextWhenAllIsWell)
{
    TempFolder folder;
    writeFiles(folder, {Image, audioFile("Track02.wav", wav(4)), audioFile("Track03.wav", wav(4))});
    TestHost host;
    const DiscReport report = checkFolder(folder.path(), host);

    // 1,207 sectors are 16 s and 7 frames, and 360,000 − 1,207 = 358,793 sectors remain. The last
    // line rounds the seconds used up (17 s) and the seconds left down (79 min 43 s), and 1,207 of
    // 360,000 shows as 0%.
    EXPECT_EQ(report.toText().toStdString(),
              "Disc check of " + folder.path().toStdString() +
                  "\n"
                  "\n"
                  "Track  Type    Mode        Length    Sectors  File\n"
                  "01     BINARY  MODE1/2048  00:04:07      307  game.iso\n"
                  "       postgap             00:02:00      150\n"
                  "       pregap              00:02:00      150\n"
                  "02     WAVE    AUDIO       00:04:00      300  Track02.wav\n"
                  "03     WAVE    AUDIO       00:04:00      300  Track03.wav\n"
                  "\n"
                  "Lengths in min:sec:frames, 75 frames a second.\n"
                  "Total: 00:16:07 (1,207 sectors)\n"
                  "74-minute blank (333,000 sectors): 73:43:68 left (331,793 sectors)\n"
                  "80-minute blank (360,000 sectors): 79:43:68 left (358,793 sectors)\n"
                  "\n"
                  "No problems found.\n"
                  "\n"
                  "Disc 0% of an 80-minute blank: 17 s used, 79 min 43 s left.\n");
}

TEST(DiscCheck, ReportAsTextWithProblemsAndAnUnknownLength)
{
    TempFolder folder;
    // Track02.wav is 48 kHz and Track03.mp3 is noise, which gives one format error and one track
    // of unknown length.
    writeFiles(folder, {Image, audioFile("Track02.wav", wav(4, 48000)),
                        plainFile("Track03.mp3", noise(5000))});
    TestHost host;
    const DiscReport report = checkFolder(folder.path(), host);

    // With one length unknown, the total of 907 sectors becomes "at least" and the room left "at
    // most". The type column still follows the sheet and says MP3 for the noise.
    EXPECT_EQ(report.toText().toStdString(),
              "Disc check of " + folder.path().toStdString() +
                  "\n"
                  "\n"
                  "Track  Type    Mode        Length    Sectors  File\n"
                  "01     BINARY  MODE1/2048  00:04:07      307  game.iso\n"
                  "       postgap             00:02:00      150\n"
                  "       pregap              00:02:00      150\n"
                  "02     WAVE    AUDIO       00:04:00      300  Track02.wav\n"
                  "03     MP3     AUDIO       unknown         ?  Track03.mp3\n"
                  "\n"
                  "Lengths in min:sec:frames, 75 frames a second.\n"
                  "Total: at least 00:12:07 (907 sectors)\n"
                  "The disc is longer still: the total leaves out track 03, whose length is "
                  "unknown.\n"
                  "74-minute blank (333,000 sectors): at most 73:47:68 left (332,093 sectors)\n"
                  "80-minute blank (360,000 sectors): at most 79:47:68 left (359,093 sectors)\n"
                  "\n"
                  "Problems, worst first:\n"
                  "Error        Track02.wav is 48 kHz 16-bit stereo PCM, not the 44.1 kHz 16-bit "
                  "stereo PCM of a CD: burning programs refuse it or play it at the wrong speed. "
                  "Convert it.\n"
                  "Error        Track03.mp3 does not decode as audio (Format not recognised).\n"
                  "\n"
                  "Disc at least 0% of an 80-minute blank: at least 13 s used, at most 79 min "
                  "47 s left.\n");
}

// Problems of the disc as a whole, as the report lists them.
QStringList discProblems(const DiscReport& report)
{
    QStringList texts;
    // Each text gets its severity's name in front, joined with a colon.
    for (const DiscReport::Problem& problem : report.problemsOf(0)) {
        texts.append(DiscReport::severityName(problem.severity) + QStringLiteral(": ") +
                     problem.text);
    }
    return texts;
}

TEST(DiscCheck, TracksPastTheNinetyNinthAreNamed)
{
    TempFolder folder;
    folder.write("game.iso", isoSectors(307));
    // WAV names come first, so the 99th WAV and every MP3 are left out.
    for (int i = 0; i < 99; ++i) {
        // Sparse four-second CD-audio WAVs named x00 to x98; together with the image they already
        // make 100 tracks, one over the limit.
        writeAudio(folder, QStringLiteral("x%1.wav").arg(i, 2, 10, QLatin1Char('0')),
                   {TestAudio::WavPcm16, 44100, 2, 4 * 44100, true});
    }
    // The two MP3s make three files past the 99 tracks: the image and 98 WAVs fill the sheet,
    // leaving out x98.wav, a.mp3 and B.mp3.
    folder.touch({"a.mp3", "B.mp3"});
    TestHost host;
    const DiscReport report = checkFolder(folder.path(), host);

    // The limit is told twice, once as a notice while composing and once as a disc-wide warning in
    // the report.
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Too Many Tracks"));
    // The image plus 98 audio tracks.
    EXPECT_EQ(report.tracks.size(), 99);
    EXPECT_EQ(discProblems(report),
              QStringList{"Warning: A cue sheet holds at most 99 tracks, so the sheet leaves out "
                          "3 audio files: x98.wav, a.mp3, B.mp3."});
    EXPECT_FALSE(report.nothingWrong());
}

struct UnlistedCase
{
    const char* name;
    QStringList files; // beside game.iso and a.wav
    // The disc-wide problems expected, worded as discProblems gives them.
    QStringList problems;
};

class UnlistedAudio : public ::testing::TestWithParam<UnlistedCase>
{
};

TEST_P(UnlistedAudio, NamedInOneWarning)
{
    TempFolder folder;
    writeFiles(folder, {Image, audioFile("a.wav", wav(4))});
    // A trailing slash makes a folder, a .aiff name gets real AIFF audio, and any other name gets
    // noise.
    for (const QString& name : GetParam().files) {
        if (name.endsWith(QLatin1Char('/')))
            folder.makeFolder(name);
        else if (name.endsWith(QLatin1String(".aiff")))
            writeAudio(folder, name, wav(4, 44100, 2, TestAudio::AiffPcm16));
        else
            folder.write(name, noise(1000));
    }
    TestHost host;
    const DiscReport report = checkFolder(folder.path(), host);

    EXPECT_EQ(discProblems(report), GetParam().problems);
    // The sheet stays as it was: the image and the one WAV.
    EXPECT_EQ(report.tracks.size(), 2);
    // Audio left off the sheet draws no notice, only the report's warning.
    EXPECT_TRUE(host.notices.isEmpty());
}

// Text, image and bin files draw no warning, and a single left-out file is worded in the singular.
const UnlistedCase UnlistedCases[] = {
    {"None", {"notes.txt", "cover.jpg", "other.bin"}, {}},
    {"One",
     {"intro.aiff"},
     {"Warning: The sheet leaves out intro.aiff: only WAV and MP3 files become tracks. Convert "
      "it to 44.1 kHz 16-bit stereo WAV to put it on the disc."}},
    // By name, in listing order, whatever their letter case or content.
    {"SeveralFormats",
     {"b.ogg", "A.FLAC", "c.opus", "d.m4a", "e.wma"},
     {"Warning: The sheet leaves out A.FLAC, b.ogg, c.opus, d.m4a, e.wma: only WAV and MP3 "
      "files become tracks. Convert them to 44.1 kHz 16-bit stereo WAV to put them on the "
      "disc."}},
    {"HiddenFilesAndFoldersAreNotAudio", {".hidden.flac", "album.flac/"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Folders, UnlistedAudio, ::testing::ValuesIn(UnlistedCases), CaseName());

TEST(DiscCheck, ProgressBeforeEachTrackAndStopping)
{
    TempFolder folder;
    writeFiles(folder, {Image, audioFile("a.wav", wav(4)), audioFile("b.wav", wav(4))});
    TestHost host;
    const std::optional<ComposedFolder> composed = composeFolder(folder.path(), host).disc;
    ASSERT_TRUE(composed);

    QStringList told;
    // record(stopAt) makes a progress callback that logs "step/steps name" on each call and asks
    // to stop at step stopAt; steps count from 1, so record(0) never stops.
    const auto record = [&told](int stopAt) {
        return [&told, stopAt](const Progress& at) {
            told.append(QStringLiteral("%1/%2 %3").arg(at.step).arg(at.steps).arg(at.name));
            return at.step != stopAt;
        };
    };
    // Progress comes before each track, image first, so three tracks give three steps.
    const Result<DiscReport> whole = checkDisc(composed->tracks, folder.path(), host, record(0));
    ASSERT_TRUE(whole);
    EXPECT_EQ(told, (QStringList{"1/3 game.iso", "2/3 a.wav", "3/3 b.wav"}));
    // Reporting progress must not change the report: the runs with and without a callback give the
    // same text.
    EXPECT_EQ(whole->toText(), checkDisc(composed->tracks, folder.path(), host).toText());

    told.clear();
    // Asking to stop at step 2 fails as Cancelled; the callback was called for a.wav but never for
    // b.wav.
    const Result<DiscReport> stopped = checkDisc(composed->tracks, folder.path(), host, record(2));
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.why().kind, Failure::Cancelled);
    EXPECT_EQ(told, (QStringList{"1/3 game.iso", "2/3 a.wav"}));
}

// A prepared single .bin is reported from its layout, in the words the check
// uses for a folder's disc.
TEST(DiscCheck, LayoutOfOneBinSaysItsProblemsInTheCheckWords)
{
    // A 300-sector data track with audio tracks of 150 sectors and of a whole 80-minute blank. The
    // total is 300 + 150 + 150 + 150 + 360,000 = 360,750 sectors, which is 750 sectors, 10
    // seconds, past the 80-minute blank.
    const DiscReport report = layoutReport(QStringLiteral("/cd"), QStringLiteral("game.bin"), 300,
                                           {150, DiscReport::Blank80Sectors});
    ASSERT_EQ(report.tracks.size(), 3);
    // The tracks after the first are audio.
    EXPECT_EQ(report.tracks[1].mode, QStringLiteral("AUDIO"));
    EXPECT_EQ(report.totalSectors, 300 + 150 + DiscReport::Blank80Sectors + 300);
    ASSERT_EQ(report.problemsOf(2).size(), 1);
    // The short second track gets the check's wording and names the bin as its file.
    EXPECT_EQ(report.problemsOf(2)[0].text,
              QStringLiteral("game.bin lasts 00:02:00 (150 sectors); a CD track must last at "
                             "least 4 seconds (300 sectors), and burning programs refuse a "
                             "shorter one."));
    ASSERT_EQ(discProblems(report).size(), 1);
    // Being over 80 minutes is an Error here, as it is in the folder check.
    EXPECT_TRUE(discProblems(report)[0].startsWith(
        QStringLiteral("Error: The disc lasts 80:10:00 (360,750 sectors), 00:10:00 more than an "
                       "80-minute blank holds.")))
        << discProblems(report)[0].toStdString();
}

} // namespace
