/*
 * Tests checkSheet and repairSheet on sheet sets written by the SheetSets helpers. Sound sets must
 * check with no problem and give the expected track and gap rows and total sectors. Each Faults
 * row changes one sound set and expects a problem starting "line N: " with a given text and
 * severity, unless a probe shows this system reads the changed sheet soundly. The repair tables
 * change a sheet and expect a mend on a given line, the right text kept or dropped, and a report
 * in after with nothing wrong. checked() and problemsText() are shared by every test here.
 */
#include "core/SheetCheck.h"

#include "core/SheetRepair.h"
#include "core/SheetWriter.h"
#include "tests/support/CaseName.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds the failure message: one "severity text" line per problem.
std::string problemsText(const DiscReport& report)
{
    std::string text;
    for (const DiscReport::Problem& problem : report.problems)
        text += DiscReport::severityName(problem.severity).toStdString() + " " +
                problem.text.toStdString() + "\n";
    return text;
}

// Each check gets a fresh TestHost.
DiscReport checked(const TempFolder& folder, const QString& sheetName)
{
    TestHost host;
    const Result<DiscReport> report = checkSheet(folder.path(sheetName), host);
    EXPECT_TRUE(report) << report.reason().toStdString();
    // A failed check yields an empty report after the recorded failure, so the later expectations
    // fail instead of reading a missing value.
    return report ? *report : DiscReport();
}

using SetWriter = SheetSet (*)(TempFolder&);

struct SoundSet
{
    const char* name;
    SetWriter write;
    // The table as the check lays the disc out: track rows and gap rows.
    QStringList rows;
    // Sectors the whole disc takes, gaps included.
    qint64 total;
};

class SheetSoundSets : public ::testing::TestWithParam<SoundSet>
{
};

// A sound set has no problem, and its totals count every gap where the disc has it.
TEST_P(SheetSoundSets, CheckClean)
{
    TempFolder folder;
    const SheetSet set = GetParam().write(folder);
    const DiscReport report = checked(folder, set.sheetName);
    EXPECT_TRUE(report.problems.isEmpty()) << problemsText(report);
    QStringList rows;
    // trimmed() takes off the spaces an empty field leaves, so a gap row reads as "pregap 150".
    for (const DiscReport::Row& row : report.rows())
        rows.append(QStringLiteral("%1 %2 %3").arg(row.number, row.type, row.sectors).trimmed());
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(report.totalSectors, GetParam().total);
    EXPECT_TRUE(report.totalKnown());
}

// Per-track: 300, then 150+300, then 150+350, so 1,250. Single bin: the last track's 450 plus its
// 150 pregap make 600, so 1,200. ISO and wave: 300 + 150 postgap + 150 pregap + 400 = 1,000.
const SoundSet SoundSetRows[] = {
    {"one_bin_per_track",
     writePerTrackSet,
     {"01 BINARY 300", "pregap 150", "02 BINARY 300", "pregap 150", "03 BINARY 350"},
     300 + 450 + 500},
    {"single_bin_two_data_tracks",
     writeSingleBinSet,
     {"01 BINARY 300", "pregap 150", "02 BINARY 300", "pregap 150", "03 BINARY 450"},
     300 + 150 + 300 + 600},
    {"iso_and_wave",
     writeIsoWaveSet,
     {"01 BINARY 300", "postgap 150", "pregap 150", "02 WAVE 400"},
     300 + 150 + 150 + 400},
};

INSTANTIATE_TEST_SUITE_P(Sets, SheetSoundSets, ::testing::ValuesIn(SoundSetRows), CaseName());

// One sheet fault: the set to write, how to change it, and what the check must say.
struct Fault
{
    const char* name;
    SetWriter write;
    // Changes the sound sheet's text, and the folder if need be.
    std::function<QByteArray(QByteArray, TempFolder&)> change;
    // The line the problem names; 0 means it names none and the text is matched anywhere in a
    // problem.
    int line;
    const char* says;
    DiscReport::Severity severity = DiscReport::Error;
    // Set where the change is a fault on some systems only: false where this
    // one reads the changed sheet soundly, and the check finds nothing wrong.
    bool (*faultHere)(TempFolder&) = nullptr;
};

// NTFS and exFAT find a file by any letter case.
bool lettersCaseApart(TempFolder& folder)
{
    // Writes a lower-case probe and looks for its upper-case name: finding it means names fold
    // case, so the letter_case rename still finds the file and that row expects nothing wrong.
    folder.write("case-probe", QByteArray());
    const bool apart = !QFileInfo::exists(folder.path("CASE-PROBE"));
    QFile::remove(folder.path("case-probe"));
    return apart;
}

// Windows' ANSI page writes these letters as Latin-1 does.
bool latin1IsForeign(TempFolder&)
{
    // True where sheetFileBytes does not give the two-byte UTF-8 text as the single byte the
    // changed sheet holds.
    return sheetFileBytes(QString::fromUtf8("\xC3\xA9")) != QByteArray("\xE9");
}

// Fails the row when the text to replace is absent, so a changed set cannot pass through
// untouched.
QByteArray replaced(QByteArray sheet, const char* from, const char* to)
{
    EXPECT_TRUE(sheet.contains(from)) << from;
    return sheet.replace(from, to);
}

// Builds a change that edits the text only; it captures the literal pointers by value.
auto edit(const char* from, const char* to)
{
    return [=](QByteArray sheet, TempFolder&) { return replaced(sheet, from, to); };
}

// Worked sizes: Game (Track 3).bin is 500 sectors (1,176,000 bytes), so INDEX 01 at 00:04:00 takes
// 300 and leaves 200, 00:02:50; game.bin is 1,200 sectors, 00:16:00, so an INDEX 01 at 00:20:00
// lies past its end.
const Fault Faults[] = {
    {"missing_file", writePerTrackSet, edit("Track 3).bin", "Track 9).bin"), 8,
     "Game (Track 9).bin is not in the sheet's folder."},
    {"letter_case", writePerTrackSet,
     [](QByteArray sheet, TempFolder& folder) {
         // The sheet stays as it is; only the file's letter case changes.
         QFile::rename(folder.path("Game (Track 2).bin"), folder.path("game (track 2).BIN"));
         return sheet;
     },
     4,
     "Game (Track 2).bin is not in the sheet's folder, but game (track 2).BIN is: the names "
     "differ only in letter case",
     DiscReport::Error, lettersCaseApart},
    // What a downloaded sheet names outside its folder is never read.
    {"outside_by_dots", writeIsoWaveSet, edit("\"Track02.wav\"", "\"../secret.wav\""), 5,
     "../secret.wav is outside the sheet's folder: only files in the sheet's folder"},
    {"outside_by_absolute_name", writeIsoWaveSet, edit("\"Track02.wav\"", "\"/etc/passwd\""), 5,
     "/etc/passwd is outside the sheet's folder"},
#ifndef Q_OS_WIN
    {"outside_by_link", writeIsoWaveSet,
     [](QByteArray sheet, TempFolder& folder) {
         // The wave file becomes a link leading outside the folder while the sheet keeps naming
         // it.
         QFile::remove(folder.path("Track02.wav"));
         QFile::link(QStringLiteral("/etc/passwd"), folder.path("Track02.wav"));
         return sheet;
     },
     5, "Track02.wav is outside the sheet's folder"},
#endif
    {"wav_as_binary", writeIsoWaveSet, edit("\"Track02.wav\" WAVE", "\"Track02.wav\" BINARY"), 5,
     "Track02.wav holds WAV audio, yet the sheet lists it as BINARY"},
    {"mp3_as_binary", writeIsoWaveSet,
     [](QByteArray sheet, TempFolder& folder) {
         // A run of 128 kbit/s frames (417 bytes each): one header alone is
         // what raw sound opening on a sample of -1 looks like.
         folder.write("Track02.mp3",
                      (QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, '\x55')).repeated(10));
         // Ten 417-byte frames, 4,170 bytes, each a 4-byte header and 413 filler bytes.
         return replaced(sheet, "\"Track02.wav\" WAVE", "\"Track02.mp3\" BINARY");
     },
     5, "Track02.mp3 holds MP3 audio, yet the sheet lists it as BINARY"},
    {"flac_as_wave", writeIsoWaveSet,
     [](QByteArray sheet, TempFolder& folder) {
         // The file carries the FLAC marker and 4,000 zero bytes, yet the sheet calls it WAVE.
         folder.write("Track02.flac", "fLaC" + QByteArray(4000, '\0'));
         return replaced(sheet, "\"Track02.wav\" WAVE", "\"Track02.flac\" WAVE");
     },
     5, "Track02.flac holds FLAC audio, yet the sheet lists it as WAVE"},
    {"iso_as_raw", writeIsoWaveSet, edit("MODE1/2048", "MODE1/2352"), 2,
     "game.iso holds 2,048-byte sectors (an ISO image), yet track 01 is MODE1/2352"},
    {"audio_as_data", writePerTrackSet, edit("TRACK 02 AUDIO", "TRACK 02 MODE1/2352"), 5,
     "track 02 is MODE1/2352, yet its first sector in Game (Track 2).bin does not open with the "
     "sync pattern"},
    {"data_as_audio", writeSingleBinSet, edit("TRACK 02 MODE1/2352", "TRACK 02 AUDIO"), 4,
     "track 02 is AUDIO, yet its first sector in game.bin is a data sector"},
    {"wrong_mode_byte", writePerTrackSet, edit("MODE1/2352", "MODE2/2352"), 2,
     "track 01 is MODE2/2352, yet its sectors in Game (Track 1).bin are mode 1 sectors"},
    {"not_whole_sectors", writePerTrackSet,
     [](QByteArray sheet, TempFolder& folder) {
         // Appending 100 bytes to the 1,176,000-byte track makes 1,176,100, which 2,352 does not
         // divide.
         QFile file(folder.path("Game (Track 3).bin"));
         EXPECT_TRUE(file.open(QIODevice::Append));
         file.write(QByteArray(100, '\1'));
         return sheet;
     },
     8, "Game (Track 3).bin is 1,176,100 bytes, not a whole number of 2,352-byte sectors"},
    {"index_past_end", writeSingleBinSet, edit("INDEX 01 00:10:00", "INDEX 01 00:20:00"), 9,
     "INDEX 01 of track 03 is at 00:20:00, past the end of game.bin, which lasts 00:16:00"},
    {"index_out_of_order", writePerTrackSet,
     edit("INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\nFILE \"Game (Track 3)",
          "INDEX 00 00:03:00\r\n    INDEX 01 00:02:00\r\nFILE \"Game (Track 3)"),
     7, "INDEX 01 of track 02 is at 00:02:00, before the index above it (00:03:00)"},
    {"index_numbers", writeSingleBinSet, edit("INDEX 00 00:08:00", "INDEX 02 00:08:00"), 9,
     "INDEX 01 of track 03 comes after INDEX 02"},
    {"track_numbers", writePerTrackSet, edit("TRACK 03", "TRACK 04"), 9,
     "track 04 follows track 02: tracks must be numbered one after another"},
    {"no_index_01", writeIsoWaveSet,
     edit("    PREGAP 00:02:00\r\n    INDEX 01 00:00:00\r\n", "    PREGAP 00:02:00\r\n"), 6,
     "track 02 has no INDEX 01"},
    {"too_short", writePerTrackSet,
     edit("TRACK 03 AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00",
          "TRACK 03 AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:04:00"),
     9,
     "Game (Track 3).bin lasts 00:02:50 (200 sectors); a CD track must last at least 4 "
     "seconds"},
    {"lower_case", writePerTrackSet, edit("  TRACK 02 AUDIO", "  track 02 audio"), 5,
     "\"track\", \"audio\" are not in upper case"},
    {"byte_order_mark", writePerTrackSet,
     [](QByteArray sheet, TempFolder&) { return "\xEF\xBB\xBF" + sheet; }, 1,
     "the sheet opens with a byte-order mark"},
    {"cr_only", writeIsoWaveSet,
     [](QByteArray sheet, TempFolder&) { return sheet.replace("\r\n", "\r"); }, 1,
     "lines end with a carriage return alone"},
    {"unquoted_name", writePerTrackSet, edit("\"Game (Track 2).bin\"", "Game (Track 2).bin"), 4,
     "the file name Game (Track 2).bin holds spaces but is not in quotes"},
    {"legacy_encoding", writeIsoWaveSet,
     [](QByteArray sheet, TempFolder& folder) {
         QFile::rename(folder.path("game.iso"), folder.path(QString::fromUtf8("gam\xC3\xA9.iso")));
         return replaced(sheet, "\"game.iso\"", "\"gam\xE9.iso\"");
     },
     1, "the sheet is Latin-1 text, not UTF-8 as this system's file names are", DiscReport::Error,
     latin1IsForeign},
    {"utf16", writeIsoWaveSet,
     [](QByteArray sheet, TempFolder&) {
         // Writes the mark, then each byte with a zero after it: UTF-16 LE for text that is all
         // single-byte characters.
         QByteArray wide("\xFF\xFE", 2);
         for (const char c : sheet)
             wide += QByteArray(1, c) + QByteArray(1, '\0');
         return wide;
     },
     1, "the sheet is UTF-16 text"},
    {"utf16le_without_mark", writeIsoWaveSet,
     [](QByteArray sheet, TempFolder&) {
         // Re-encodes the text as UTF-16 LE without a byte-order mark.
         return QByteArray(
             QStringEncoder(QStringConverter::Utf16LE).encode(QString::fromLatin1(sheet)));
     },
     1, "the sheet is UTF-16 LE text without a byte-order mark"},
    {"utf16be_without_mark", writeIsoWaveSet,
     [](QByteArray sheet, TempFolder&) {
         return QByteArray(
             QStringEncoder(QStringConverter::Utf16BE).encode(QString::fromLatin1(sheet)));
     },
     1, "the sheet is UTF-16 BE text without a byte-order mark"},
    {"nul_in_name", writePerTrackSet,
     [](QByteArray sheet, TempFolder&) {
         // replaced() takes C strings, which end at a NUL, so \x01 stands in until the bytes are
         // swapped; the expected text shows the NUL as \x00.
         return replaced(sheet, "Track 3).bin", "Track 3)\x01.bin").replace('\x01', '\0');
     },
     8, "Game (Track 3)\\x00.bin is not in the sheet's folder."},
    {"catalog", writePerTrackSet,
     [](QByteArray sheet, TempFolder&) { return "CATALOG 12345\r\n" + sheet; }, 1,
     "the CATALOG number \"12345\" is not 13 digits"},
    {"isrc", writePerTrackSet, edit("TRACK 02 AUDIO\r\n", "TRACK 02 AUDIO\r\n    ISRC USRC176\r\n"),
     6, "the ISRC \"USRC176\" is not a recording code of 12 characters"},
    // cdrdao refuses each; the second is named.
    {"catalog_twice", writePerTrackSet,
     [](QByteArray sheet, TempFolder&) {
         return "CATALOG 0123456789012\r\nCATALOG 0123456789012\r\n" + sheet;
     },
     2, "CATALOG comes again after line 1: cdrdao refuses a sheet that gives it twice."},
    {"flags_twice", writePerTrackSet,
     edit("TRACK 02 AUDIO\r\n", "TRACK 02 AUDIO\r\n    FLAGS DCP\r\n    FLAGS PRE\r\n"), 7,
     "FLAGS comes again in track 02 after line 6: cdrdao refuses a track that gives it twice."},
    {"isrc_twice", writePerTrackSet,
     edit("TRACK 02 AUDIO\r\n",
          "TRACK 02 AUDIO\r\n    ISRC USRC17607839\r\n    ISRC USRC17607839\r\n"),
     7, "ISRC comes again in track 02 after line 6: cdrdao refuses a track that gives it twice."},
    {"unknown_command", writePerTrackSet,
     edit("TRACK 02 AUDIO\r\n", "TRACK 02 AUDIO\r\n    COMPOSER \"Someone\"\r\n"), 6,
     "COMPOSER is not a command every program here reads"},
    {"too_long_for_80", writeIsoWaveSet,
     [](QByteArray sheet, TempFolder& folder) {
         // 81 minutes × 60 × 75 sectors × 2,352 bytes; the problem concerns the whole disc, so it
         // names no line.
         folder.writeSized("long.bin", qint64(81) * 60 * 75 * 2352);
         return sheet + "FILE \"long.bin\" BINARY\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:00:00\r\n";
     },
     0, "more than an 80-minute blank holds"},
    {"too_long_for_74", writeIsoWaveSet,
     [](QByteArray sheet, TempFolder& folder) {
         // 75 minutes fit an 80-minute blank but not a 74-minute one, so only a warning comes.
         folder.writeSized("long.bin", qint64(75) * 60 * 75 * 2352);
         return sheet + "FILE \"long.bin\" BINARY\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:00:00\r\n";
     },
     0, "more than a 74-minute blank holds", DiscReport::Warning},
};

class SheetCheckFaults : public ::testing::TestWithParam<Fault>
{
};

TEST_P(SheetCheckFaults, AreNamedWithTheirLine)
{
    const Fault& fault = GetParam();
    TempFolder folder;
    const SheetSet set = fault.write(folder);
    // The changed sheet replaces the written one before the check.
    folder.write(set.sheetName, fault.change(set.sheet, folder));
    const DiscReport report = checked(folder, set.sheetName);
    // Asked after the check, so the probe file is never in the folder while the check reads it.
    if (fault.faultHere && !fault.faultHere(folder)) {
        EXPECT_TRUE(report.nothingWrong()) << problemsText(report);
        return;
    }
    // "line N: " leads the text unless the row names no line.
    const QString expected =
        (fault.line > 0 ? QStringLiteral("line %1: ").arg(fault.line) : QString()) +
        QString::fromUtf8(fault.says);
    bool found = false;
    for (const DiscReport::Problem& problem : report.problems) {
        // No problem text may carry a raw NUL, whatever the fault.
        EXPECT_FALSE(problem.text.contains(QChar(0))) << problemsText(report);
        // A matching problem must have the row's severity and line; it may be found more than
        // once.
        if (problem.text.startsWith(expected) ||
            (fault.line == 0 && problem.text.contains(expected))) {
            found = true;
            EXPECT_EQ(problem.severity, fault.severity);
            EXPECT_EQ(problem.line, fault.line);
        }
    }
    EXPECT_TRUE(found) << "no \"" << expected.toStdString() << "\" in\n" << problemsText(report);
    EXPECT_FALSE(report.nothingWrong());
}

INSTANTIATE_TEST_SUITE_P(Faults, SheetCheckFaults, ::testing::ValuesIn(Faults), CaseName());

TEST(SheetCheck, ProgressNamesEachFileAndStops)
{
    TempFolder folder;
    const SheetSet set = writePerTrackSet(folder);
    TestHost host;
    QStringList told;
    // The callback answers true to go on; each file is told as step of steps with its name.
    const auto all = checkSheet(folder.path(set.sheetName), host, [&](const Progress& at) {
        told.append(QStringLiteral("%1/%2 %3").arg(at.step).arg(at.steps).arg(at.name));
        return true;
    });
    ASSERT_TRUE(all);
    EXPECT_EQ(told, (QStringList{"1/3 Game (Track 1).bin", "2/3 Game (Track 2).bin",
                                 "3/3 Game (Track 3).bin"}));
    // Answering false stops the check with a Cancelled failure and no report.
    const auto stopped =
        checkSheet(folder.path(set.sheetName), host, [](const Progress&) { return false; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.why().kind, Failure::Cancelled);
}

// The header a WAV listed as BINARY brings is not a second fault.
TEST(SheetCheck, ATypeThatDoesNotFitIsOneProblem)
{
    TempFolder folder;
    const SheetSet set = writeIsoWaveSet(folder);
    folder.write(set.sheetName, QByteArray(set.sheet).replace("WAVE", "BINARY"));
    const DiscReport report = checked(folder, set.sheetName);
    ASSERT_EQ(report.problems.size(), 1) << problemsText(report);
    EXPECT_EQ(report.problems[0].line, 5);
}

// The check finds a sheet's files where the preparation does: by an absolute
// name, and through the backslashes of a sheet made on Windows.
TEST(SheetCheck, FindsFilesWhereThePreparationFindsThem)
{
    TempFolder folder;
    const SheetSet set = writeSingleBinSet(folder);
    QDir().mkpath(folder.path("tracks"));
    // The bin moves into a subfolder, so the bare name no longer finds it.
    ASSERT_TRUE(QFile::rename(folder.path("game.bin"), folder.path("tracks/game.bin")));
    // Backslashes are Windows' own separator, so that row runs only elsewhere.
    const struct
    {
        const char* name;
        QByteArray file;
    } names[] = {
        {"Absolute", QFile::encodeName(folder.path("tracks/game.bin"))},
#ifndef _WIN32
        {"Backslashes", "tracks\\game.bin"},
#endif
    };
    for (const auto& row : names) {
        SCOPED_TRACE(row.name);
        folder.write(set.sheetName, QByteArray(set.sheet).replace("game.bin", row.file));
        const DiscReport report = checked(folder, set.sheetName);
        EXPECT_TRUE(report.nothingWrong()) << problemsText(report);
    }
    QFile::remove(folder.path("tracks/game.bin"));
    folder.write(set.sheetName, QByteArray(set.sheet).replace("game.bin", names[0].file));
    const DiscReport missing = checked(folder, set.sheetName);
    ASSERT_FALSE(missing.problems.isEmpty());
    EXPECT_EQ(missing.problems[0].text,
              "line 1: " + folder.path("tracks/game.bin") + " does not exist.");
}

// UTF-16 without a mark is read as such: the rest of the check finds the
// files and nothing else wrong.
TEST(SheetCheck, Utf16WithoutAMarkIsOneProblem)
{
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        TempFolder folder;
        const SheetSet set = writeIsoWaveSet(folder);
        // The set's text read as Latin-1 and written as UTF-16 without a mark.
        folder.write(set.sheetName,
                     QStringEncoder(encoding).encode(QString::fromLatin1(set.sheet)));
        const DiscReport report = checked(folder, set.sheetName);
        ASSERT_EQ(report.problems.size(), 1) << problemsText(report);
        EXPECT_EQ(report.tracks.size(), 2);
        // The same 1,000 sectors the iso_and_wave sound set totals.
        EXPECT_EQ(report.totalSectors, 300 + 150 + 150 + 400);
    }
}

// A sheet with a repeated command or bad encoding, the mend expected on its line, and text that
// must stay once or go.
struct Mended
{
    const char* name;
    std::function<QByteArray(QByteArray)> change;
    int line;
    const char* mend;
    const char* kept;    // in the mended sheet once
    const char* dropped; // not in it; may be empty
};

// In each repeat the first command is kept and the later one left out; for flags_twice the absent
// "PRE" shows the whole second FLAGS line went.
const Mended Repeats[] = {
    {"catalog_twice",
     [](QByteArray sheet) { return "CATALOG 0123456789012\r\nCATALOG 9999999999999\r\n" + sheet; },
     2, "left out: CATALOG comes again after line 1", "CATALOG 0123456789012\r\n", "9999999999999"},
    {"flags_twice",
     [](QByteArray sheet) {
         return replaced(sheet, "TRACK 02 AUDIO\r\n",
                         "TRACK 02 AUDIO\r\n    FLAGS DCP\r\n    FLAGS DCP PRE\r\n");
     },
     7, "left out: FLAGS comes again in track 02 after line 6", "    FLAGS DCP\r\n", "PRE"},
    {"isrc_twice",
     [](QByteArray sheet) {
         return replaced(sheet, "TRACK 02 AUDIO\r\n",
                         "TRACK 02 AUDIO\r\n    ISRC USRC17607839\r\n    ISRC GBAYE0000001\r\n");
     },
     7, "left out: ISRC comes again in track 02 after line 6", "    ISRC USRC17607839\r\n",
     "GBAYE0000001"},
    {"utf16_without_mark",
     [](QByteArray sheet) {
         return QByteArray(
             QStringEncoder(QStringConverter::Utf16LE).encode(QString::fromLatin1(sheet)));
     },
     1, "the text is written in this system's encoding", "FILE \"Game (Track 1).bin\" BINARY\r\n",
     ""},
};

class SheetRepairRepeats : public ::testing::TestWithParam<Mended>
{
};

// The repair keeps the first of a command cdrdao takes once, names the line
// it leaves out, and what it writes checks clean.
TEST_P(SheetRepairRepeats, KeepOneAndCheckClean)
{
    const Mended& row = GetParam();
    TempFolder folder;
    const SheetSet set = writePerTrackSet(folder);
    folder.write(set.sheetName, row.change(set.sheet));
    TestHost host;
    const Result<SheetRepair> repair = repairSheet(folder.path(set.sheetName), host);
    ASSERT_TRUE(repair) << repair.reason().toStdString();
    bool named = false;
    for (const SheetMend& mend : repair->mends)
        named = named || (mend.line == row.line && mend.text.startsWith(row.mend));
    EXPECT_TRUE(named) << row.mend;
    EXPECT_EQ(repair->text.count(QString::fromUtf8(row.kept)), 1) << repair->text.toStdString();
    // The first character is tested: an empty string means nothing to look for.
    if (*row.dropped) {
        EXPECT_FALSE(repair->text.contains(row.dropped)) << repair->text.toStdString();
    }
    EXPECT_TRUE(repair->after.nothingWrong()) << problemsText(repair->after);
}

INSTANTIATE_TEST_SUITE_P(Repeats, SheetRepairRepeats, ::testing::ValuesIn(Repeats), CaseName());

struct Unlisted
{
    const char* name;
    // Changes the per-track set's folder (and may its sheet).
    std::function<QByteArray(QByteArray, TempFolder&)> change;
    const char* mend; // on line 4; empty where no mend is certain
};

// Renames a file in the folder and hands back the sheet unchanged, failing the row when the rename
// fails.
QByteArray renamed(TempFolder& folder, const char* from, const char* to, QByteArray sheet)
{
    EXPECT_TRUE(QFile::rename(folder.path(from), folder.path(to)));
    return sheet;
}

// Each row leaves the sheet's track-2 FILE line naming a file that is not there, with zero, one or
// two unlisted candidates beside it.
const Unlisted Unlisteds[] = {
    {"img_for_bin",
     [](QByteArray sheet, TempFolder& folder) {
         return renamed(folder, "Game (Track 2).bin", "Game (Track 2).img", sheet);
     },
     "Game (Track 2).bin is not there; it names Game (Track 2).img, the one file of its kind"},
    {"raw_for_bin",
     [](QByteArray sheet, TempFolder& folder) {
         // The upper-case extension still counts as the same kind.
         return renamed(folder, "Game (Track 2).bin", "Track02.RAW", sheet);
     },
     "Game (Track 2).bin is not there; it names Track02.RAW, the one file of its kind"},
    {"bin_for_img", edit("\"Game (Track 2).bin\"", "\"Game (Track 2).img\""),
     "Game (Track 2).img is not there; it names Game (Track 2).bin, the one file of its kind"},
    {"two_of_the_kind",
     [](QByteArray sheet, TempFolder& folder) {
         // With copy.raw beside the .img there are two candidates, so no mend is certain.
         EXPECT_TRUE(QFile::copy(folder.path("Game (Track 2).bin"), folder.path("copy.raw")));
         return renamed(folder, "Game (Track 2).bin", "Game (Track 2).img", sheet);
     },
     ""},
    {"iso_is_another_kind",
     [](QByteArray sheet, TempFolder& folder) {
         // An .iso is not taken as the same kind as a .bin.
         return renamed(folder, "Game (Track 2).bin", "Game (Track 2).iso", sheet);
     },
     ""},
};

class SheetRepairUnlisted : public ::testing::TestWithParam<Unlisted>
{
};

// A missing file is mended to the one unlisted file of its kind that fits:
// raw sectors are named .bin, .img or .raw by whichever program saved them.
TEST_P(SheetRepairUnlisted, NamesTheOneFileOfItsKind)
{
    const Unlisted& row = GetParam();
    TempFolder folder;
    const SheetSet set = writePerTrackSet(folder);
    folder.write(set.sheetName, row.change(set.sheet, folder));
    TestHost host;
    const Result<SheetRepair> repair = repairSheet(folder.path(set.sheetName), host);
    ASSERT_TRUE(repair) << repair.reason().toStdString();
    QStringList line4;
    for (const SheetMend& mend : repair->mends) {
        if (mend.line == 4)
            line4.append(mend.text);
    }
    // Where no mend is certain, none is made and the report in after still finds the file missing.
    if (!*row.mend) {
        EXPECT_TRUE(line4.isEmpty()) << line4.join('\n').toStdString();
        EXPECT_FALSE(repair->after.nothingWrong());
        return;
    }
    ASSERT_EQ(line4.size(), 1);
    EXPECT_TRUE(line4.constFirst().startsWith(row.mend)) << line4.constFirst().toStdString();
    EXPECT_TRUE(repair->after.nothingWrong()) << problemsText(repair->after);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SheetRepairUnlisted, ::testing::ValuesIn(Unlisteds), CaseName());

TEST(SheetCheck, AMissingSheetIsNoReport)
{
    TempFolder folder;
    TestHost host;
    // A missing sheet gives a failed Result from both the check and the repair, not an empty
    // report.
    EXPECT_FALSE(checkSheet(folder.path("none.cue"), host));
    EXPECT_FALSE(repairSheet(folder.path("none.cue"), host));
}

} // namespace
