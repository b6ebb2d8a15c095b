/*
 * Tests the cue-sheet reader and writer. readSheet turns sheet bytes into a SheetReading: the
 * DiscSheet model, the detected encoding and line ends, and the findings. writeSheet and
 * sheetFileBytes turn a model back into bytes. Parameterized suites feed readSheet the same disc
 * in many spellings and encodings, and a table of single faults that are each expected on their
 * own line. Other tests cover repeated commands, UTF-16 without a mark, control characters in
 * finding text, size limits and empty input. The writer tests check its fixed form, that it reads
 * back unchanged, and that libcue, cdrdao and chdman accept it, the last two only where they are
 * installed.
 */
#include "core/SheetReader.h"

#include "core/SheetWriter.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <libcue.h>
#include <memory>

namespace {

// Lines kept as text keep their keyword as written.
QString keywordUp(const QString& line)
{
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    // Only the text before the first space is upper-cased, so a lower-case keyword compares equal
    // while its arguments keep their case.
    return line.left(space).toUpper() + line.mid(space);
}

// The model as text, every part with its line, for comparing two readings.
std::string described(const DiscSheet& sheet)
{
    // Every part carries its sheet line number, so two readings match only when their parts are
    // equal and were found on the same lines.
    QString text = QStringLiteral("catalog %1\n").arg(sheet.catalog);
    for (const QString& line : sheet.discLines)
        text += QStringLiteral("disc: %1\n").arg(keywordUp(line));
    for (const SheetFile& file : sheet.files) {
        text += QStringLiteral("%1: file [%2] %3\n").arg(file.line).arg(file.name, file.type);
        for (const QString& line : file.otherLines)
            text += QStringLiteral("  file: %1\n").arg(keywordUp(line));
        for (const SheetTrack& track : file.tracks) {
            text += QStringLiteral("%1: track %2 %3 (%4) pregap %5 postgap %6 flags %7 isrc %8\n")
                        .arg(track.line)
                        .arg(track.number)
                        .arg(track.mode)
                        .arg(track.sectorSize)
                        .arg(track.pregap)
                        .arg(track.postgap)
                        .arg(track.flags.join(QLatin1Char(',')), track.isrc);
            for (const SheetIndex& index : track.indexes)
                text += QStringLiteral("%1: index %2 at %3\n")
                            .arg(index.line)
                            .arg(index.number)
                            .arg(index.position);
            for (const QString& line : track.otherLines)
                text += QStringLiteral("  track: %1\n").arg(keywordUp(line));
        }
    }
    return text.toStdString();
}

// Kinds are kept in reading order, so a comparison checks the count and order of findings as well
// as which kinds appear.
QList<SheetFinding::Kind> kinds(const SheetReading& reading)
{
    QList<SheetFinding::Kind> found;
    for (const SheetFinding& finding : reading.findings)
        found.append(finding.kind);
    return found;
}

// Gives one "line: text" row per finding, streamed into assertion messages so that a failure shows
// what the reader found.
std::string findingsText(const SheetReading& reading)
{
    std::string text;
    for (const SheetFinding& finding : reading.findings)
        text += std::to_string(finding.line) + ": " + finding.text.toStdString() + "\n";
    return text;
}

// One BIN per track with the pregaps inside the files, a disc catalog, a
// second data track after the audio, as dumping tools write them.
const char* const PlainSheet = "CATALOG 0123456789012\r\n"
                               "TITLE \"Café Racer\"\r\n"
                               "FILE \"Café Racer (Track 01).bin\" BINARY\r\n"
                               "  TRACK 01 MODE2/2352\r\n"
                               "    INDEX 01 00:00:00\r\n"
                               "FILE \"Café Racer (Track 02).bin\" BINARY\r\n"
                               "  TRACK 02 AUDIO\r\n"
                               "    FLAGS DCP PRE\r\n"
                               "    ISRC USRC17607839\r\n"
                               "    INDEX 00 00:00:00\r\n"
                               "    INDEX 01 00:02:00\r\n"
                               "FILE \"Café Racer (Track 03).bin\" BINARY\r\n"
                               "  TRACK 03 MODE2/2352\r\n"
                               "    PREGAP 00:02:00\r\n"
                               "    INDEX 01 00:00:00\r\n"
                               "    POSTGAP 00:02:00\r\n";

QByteArray encoded(const QString& text, QStringConverter::Encoding encoding, bool mark)
{
    // WriteBom puts the encoding's byte order mark before the text; Default writes none, as the
    // no_mark variants need.
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom
                                          : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// One spelling of PlainSheet's disc: its bytes and what readSheet should report for them.
struct Variant
{
    const char* name;
    QByteArray bytes;
    SheetEncoding encoding;
    bool byteOrderMark;
    // Mixed is expected where CRLF and LF both occur in one sheet.
    SheetLineEnds lineEnds;
    bool finalNewline;
    // Finding kinds expected, in order; empty where the spelling is fully accepted.
    QList<SheetFinding::Kind> findings;
};

std::vector<Variant> variants()
{
    // Each variant starts from PlainSheet's text and changes one thing about how it is written.
    const QString plain = QString::fromUtf8(PlainSheet);
    QString lf = plain;
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // cr is built from lf, not from plain, so each CRLF becomes one CR rather than two.
    QString cr = lf;
    cr.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    QString lower = plain;
    // QString::replace matches case, so "Track" in the file names is untouched and only the
    // keywords and mode words are lowered; the expected 16 LowerCase findings match PlainSheet's
    // 16 lines.
    for (const char* word : {"CATALOG", "TITLE", "FILE", "BINARY", "TRACK", "MODE2/2352", "AUDIO",
                             "FLAGS", "DCP", "ISRC", "INDEX", "PREGAP", "POSTGAP"})
        lower.replace(QString::fromLatin1(word), QString::fromLatin1(word).toLower());
    QString unquoted = plain;
    // Only the three FILE names lose their quotes; the TITLE value has no "(Track 0" and stays
    // quoted, hence three UnquotedName findings.
    unquoted.replace(QStringLiteral("\"Café Racer (Track 0"), QStringLiteral("Café Racer (Track 0"))
        .replace(QStringLiteral(".bin\""), QStringLiteral(".bin"));
    QString tabs = plain;
    // Four-space indents become two tabs and two-space indents one tab.
    tabs.replace(QStringLiteral("    "), QStringLiteral("\t\t"))
        .replace(QStringLiteral("  "), QStringLiteral("\t"));
    // A tab then also stands between INDEX and its number, so tabs separate words as well as
    // indent.
    tabs.replace(QStringLiteral("INDEX 0"), QStringLiteral("INDEX\t0"));
    QString mixed = plain;
    // Only the first CRLF becomes LF; the rest stay CRLF, so the reading reports Mixed.
    mixed.replace(mixed.indexOf(QStringLiteral("\r\n")), 2, QStringLiteral("\n"));
    QString unended = plain;
    // Dropping the last CRLF leaves POSTGAP as an unended final line.
    unended.chop(2);

    using K = SheetFinding::Kind;
    using E = SheetEncoding;
    using L = SheetLineEnds;
    const QList<K> none;
    // In the latin1 entry, é is a single byte that is not valid UTF-8, and that entry is expected
    // to read as Legacy; every entry must still give the same disc.
    return {
        {"plain", plain.toUtf8(), E::Utf8, false, L::CrLf, true, none},
        {"lf", lf.toUtf8(), E::Utf8, false, L::Lf, true, none},
        {"cr_only", cr.toUtf8(), E::Utf8, false, L::Cr, true, none},
        {"mixed_line_ends", mixed.toUtf8(), E::Utf8, false, L::Mixed, true, none},
        {"no_final_newline", unended.toUtf8(), E::Utf8, false, L::CrLf, false, none},
        {"lower_case", lower.toUtf8(), E::Utf8, false, L::CrLf, true, QList<K>(16, K::LowerCase)},
        {"tabs", tabs.toUtf8(), E::Utf8, false, L::CrLf, true, none},
        {"unquoted_names",
         unquoted.toUtf8(),
         E::Utf8,
         false,
         L::CrLf,
         true,
         {K::UnquotedName, K::UnquotedName, K::UnquotedName}},
        {"utf8_mark", encoded(plain, QStringConverter::Utf8, true), E::Utf8, true, L::CrLf, true,
         none},
        {"utf16le", encoded(plain, QStringConverter::Utf16LE, true), E::Utf16LE, true, L::CrLf,
         true, none},
        {"utf16be", encoded(plain, QStringConverter::Utf16BE, true), E::Utf16BE, true, L::CrLf,
         true, none},
        {"utf32le", encoded(plain, QStringConverter::Utf32LE, true), E::Utf32LE, true, L::CrLf,
         true, none},
        {"utf32be", encoded(plain, QStringConverter::Utf32BE, true), E::Utf32BE, true, L::CrLf,
         true, none},
        {"utf16le_no_mark", encoded(plain, QStringConverter::Utf16LE, false), E::Utf16LE, false,
         L::CrLf, true, none},
        {"utf16be_no_mark", encoded(plain, QStringConverter::Utf16BE, false), E::Utf16BE, false,
         L::CrLf, true, none},
        {"latin1", plain.toLatin1(), E::Legacy, false, L::CrLf, true, none},
    };
}

// Fixture for the Variant-parameterized suite; it adds nothing to TestWithParam.
class SheetSyntax : public ::testing::TestWithParam<Variant>
{
};

TEST_P(SheetSyntax, ReadsTheSameDisc)
{
    const Variant& variant = GetParam();
    // PlainSheet itself must read without findings, or every variant would be compared against a
    // faulty reference.
    const SheetReading plain = readSheet(PlainSheet);
    ASSERT_TRUE(plain.findings.isEmpty()) << findingsText(plain);
    const SheetReading reading = readSheet(variant.bytes);
    EXPECT_EQ(described(reading.sheet), described(plain.sheet));
    EXPECT_EQ(reading.encoding, variant.encoding);
    EXPECT_EQ(reading.byteOrderMark, variant.byteOrderMark);
    EXPECT_EQ(reading.lineEnds, variant.lineEnds);
    EXPECT_EQ(reading.finalNewline, variant.finalNewline);
    EXPECT_EQ(kinds(reading), variant.findings) << findingsText(reading);
    // 16 is PlainSheet's line count, expected alike from the CR-only spelling and from the one
    // without a final newline.
    EXPECT_EQ(reading.lineCount, 16);
}

INSTANTIATE_TEST_SUITE_P(Variants, SheetSyntax, ::testing::ValuesIn(variants()), CaseName());

TEST(SheetReader, ReadsTheDiscsParts)
{
    const SheetReading reading = readSheet(PlainSheet);
    const DiscSheet& sheet = reading.sheet;
    EXPECT_EQ(sheet.catalog, "0123456789012");
    EXPECT_EQ(sheet.discLines, QStringList{"TITLE \"Café Racer\""});
    ASSERT_EQ(sheet.files.size(), 3);
    EXPECT_EQ(sheet.files[0].name, "Café Racer (Track 01).bin");
    EXPECT_EQ(sheet.files[0].type, "BINARY");
    const SheetTrack& audio = sheet.files[1].tracks.constFirst();
    EXPECT_EQ(audio.number, 2);
    EXPECT_TRUE(audio.isAudio());
    // AUDIO names no size, yet the reader gives it 2352-byte sectors.
    EXPECT_EQ(audio.sectorSize, 2352);
    EXPECT_EQ(audio.flags, (QStringList{"DCP", "PRE"}));
    EXPECT_EQ(audio.isrc, "USRC17607839");
    ASSERT_EQ(audio.indexes.size(), 2);
    EXPECT_EQ(audio.indexes[1].number, 1);
    EXPECT_EQ(audio.indexes[1].position, 150);
    EXPECT_EQ(audio.indexes[1].line, 11);
    const SheetTrack& data = sheet.files[2].tracks.constFirst();
    // PREGAP and POSTGAP 00:02:00 give the same 150 sectors.
    EXPECT_EQ(data.pregap, 150);
    EXPECT_EQ(data.postgap, 150);
    EXPECT_EQ(data.line, 13);
    // MODE2/2352 takes its sector size from the mode word.
    EXPECT_EQ(sheet.files[0].tracks.constFirst().sectorSize, 2352);
}

TEST(SheetReader, NamesRunToTheLastFileTypeWord)
{
    // The name is unquoted, keeps doubled spaces and holds the word BINARY; only the last word is
    // taken as the type, and 0:0:0 shows that single-digit time fields are read.
    const SheetReading reading =
        readSheet("FILE My  Game  (wave edit) BINARY.bin WAVE\nTRACK 01 AUDIO\nINDEX 01 0:0:0\n");
    ASSERT_EQ(reading.sheet.files.size(), 1);
    EXPECT_EQ(reading.sheet.files[0].name, "My  Game  (wave edit) BINARY.bin");
    EXPECT_EQ(reading.sheet.files[0].type, "WAVE");
}

// One sheet with one fault and where the reader should report it.
struct Fault
{
    const char* name;
    const char* sheet;
    SheetFinding::Kind kind;
    int line;
    // The expected layout mark; in this table it is true for each finding on a FILE, TRACK or
    // INDEX line and false for the rest.
    bool layout;
};

class SheetFaults : public ::testing::TestWithParam<Fault>
{
};

TEST_P(SheetFaults, AreFoundOnTheirLine)
{
    const Fault& fault = GetParam();
    const SheetReading reading = readSheet(fault.sheet);
    // Exactly one finding is allowed, so a faulty line must not set off more: a repeated line
    // gives only Repeated, although "flags pre" is lower case and "ISRC bad" is no recording code.
    ASSERT_EQ(reading.findings.size(), 1) << findingsText(reading);
    EXPECT_EQ(reading.findings[0].kind, fault.kind);
    EXPECT_EQ(reading.findings[0].line, fault.line);
    EXPECT_EQ(reading.findings[0].layout, fault.layout);
    EXPECT_FALSE(reading.findings[0].text.isEmpty());
}

using K = SheetFinding::Kind;
// Time fields run 0–59 seconds and 0–74 frames, so 00:60:00 and 00:00:75 each sit one past the
// range; a CATALOG needs 13 digits, so 5 digits, or 12 digits and a letter, fail.
const Fault Faults[] = {
    {"catalog_short", "CATALOG 12345\nFILE \"a.bin\" BINARY\n", K::BadCatalog, 1, false},
    {"catalog_letters", "CATALOG 012345678901X\n", K::BadCatalog, 1, false},
    {"isrc_short", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nISRC US1\n", K::BadIsrc, 3, false},
    {"unknown_command", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nCOMPOSER \"x\"\n",
     K::UnknownCommand, 3, false},
    {"lower_index", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nindex 01 00:00:00\n", K::LowerCase, 3,
     true},
    {"lower_rem", "rem written by hand\n", K::LowerCase, 1, false},
    {"bad_time", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", K::Unreadable, 3,
     true},
    {"bad_frames", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", K::Unreadable, 3,
     true},
    {"track_number", "FILE \"a.bin\" BINARY\nTRACK 100 AUDIO\n", K::Unreadable, 2, true},
    {"no_type", "FILE \"a.bin\"\n", K::Unreadable, 1, true},
    {"unknown_mode", "FILE \"a.bin\" BINARY\nTRACK 01 MODE3/2352\n", K::Unreadable, 2, true},
    {"index_before_track", "FILE \"a.bin\" BINARY\nINDEX 01 00:00:00\n", K::Misplaced, 2, true},
    {"track_before_file", "TRACK 01 AUDIO\n", K::Misplaced, 1, true},
    {"unknown_flag", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nFLAGS DATA\n", K::Unreadable, 3,
     false},
    {"open_quote", "FILE \"a.bin BINARY\n", K::Unreadable, 1, true},
    // cdrdao refuses each; the first stands.
    {"catalog_twice", "CATALOG 0123456789012\nCATALOG 0123456789012\n", K::Repeated, 2, false},
    {"flags_twice", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nFLAGS DCP\nflags pre\n", K::Repeated, 4,
     false},
    {"isrc_twice", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nISRC USRC17607839\nISRC bad\n",
     K::Repeated, 4, false},
};

INSTANTIATE_TEST_SUITE_P(Faults, SheetFaults, ::testing::ValuesIn(Faults), CaseName());

// Once per track is once: PlainSheet's second track given the first's FLAGS
// and ISRC as well.
TEST(SheetReader, FlagsAndIsrcOfEachTrackAreNoRepeat)
{
    // FLAGS and ISRC go into track 1 as well, so each command appears twice in the sheet, but in
    // different tracks.
    const QByteArray sheet =
        QByteArray(PlainSheet)
            .replace("TRACK 01 MODE2/2352\r\n",
                     "TRACK 01 MODE2/2352\r\n    FLAGS DCP\r\n    ISRC USRC17607839\r\n");
    const SheetReading reading = readSheet(sheet);
    EXPECT_TRUE(reading.findings.isEmpty()) << findingsText(reading);
    // Track 2 keeps its own DCP and PRE; the first track's FLAGS neither replace nor join them.
    EXPECT_EQ(reading.sheet.files[1].tracks[0].flags, (QStringList{"DCP", "PRE"}));
}

// The second of a repeated command is skipped, whatever it holds.
TEST(SheetReader, TheFirstOfARepeatedCommandStands)
{
    const SheetReading reading = readSheet("CATALOG 0123456789012\n"
                                           "CATALOG 9999999999999\n"
                                           "FILE \"a.bin\" BINARY\n"
                                           "TRACK 01 AUDIO\n"
                                           "FLAGS DCP\n"
                                           "ISRC USRC17607839\n"
                                           "FLAGS PRE 4CH\n"
                                           "ISRC GBAYE0000001\n");
    // The second CATALOG is a valid 13-digit number and is still skipped.
    EXPECT_EQ(reading.sheet.catalog, "0123456789012");
    const SheetTrack& track = reading.sheet.files[0].tracks[0];
    EXPECT_EQ(track.flags, QStringList{"DCP"});
    EXPECT_EQ(track.isrc, "USRC17607839");
    QList<int> lines;
    for (const SheetFinding& finding : reading.findings)
        lines.append(finding.line);
    EXPECT_EQ(lines, (QList<int>{2, 7, 8})) << findingsText(reading);
}

// UTF-16 written without a mark is read as such where every other byte is
// NUL; NUL bytes anywhere else leave the text 8-bit.
TEST(SheetReader, TakesUtf16WithoutAMarkWhereEveryOtherByteIsNul)
{
    const QString plain = QString::fromUtf8(PlainSheet);
    QString japanese = plain;
    // Unlike the ASCII text around them, these three UTF-16 code units have no zero byte, so
    // detection must allow some units that break the NUL pattern.
    japanese.replace(QStringLiteral("Café Racer"), QStringLiteral("\u30b2\u30fc\u30e0"));
    const QByteArray le = encoded(japanese, QStringConverter::Utf16LE, false);
    using E = SheetEncoding;
    // cut_mid_unit drops the final byte, leaving half a unit. nul_in_a_line puts a NUL at byte 30,
    // which is 23 bytes of CATALOG line plus 7 of `TITLE "`. nul_line_after_every_line adds a line
    // that holds only a NUL. UTF-32 without a mark has three NULs per ASCII letter.
    const struct
    {
        const char* name;
        QByteArray bytes;
        SheetEncoding encoding;
        // Expected number of FILE entries; 0 where the bytes yield no sheet.
        int files;
    } rows[] = {
        {"japanese_le", le, E::Utf16LE, 3},
        {"japanese_be", encoded(japanese, QStringConverter::Utf16BE, false), E::Utf16BE, 3},
        {"cut_mid_unit", le.chopped(1), E::Utf16LE, 3},
        {"nul_in_a_line", QByteArray(PlainSheet).insert(30, '\0'), E::Utf8, 3},
        {"nul_line_after_every_line",
         QByteArray(PlainSheet).replace("\n", QByteArray("\n\0\r\n", 4)), E::Utf8, 3},
        {"utf32le_no_mark", encoded(plain, QStringConverter::Utf32LE, false), E::Legacy, 0},
        {"only_nul", QByteArray(64, '\0'), E::Utf8, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SheetReading reading = readSheet(row.bytes);
        EXPECT_EQ(reading.encoding, row.encoding);
        EXPECT_FALSE(reading.byteOrderMark);
        EXPECT_EQ(reading.sheet.files.size(), row.files);
        // Only the UTF-16 rows are checked for decoded text and for not being in the host
        // encoding.
        if (row.encoding == E::Utf16LE || row.encoding == E::Utf16BE) {
            EXPECT_FALSE(reading.inHostEncoding);
            EXPECT_EQ(reading.sheet.discLines, QStringList{"TITLE \"\u30b2\u30fc\u30e0\""});
        }
    }
}

// A finding that quotes the sheet shows its control characters, never
// prints them.
TEST(SheetReader, FindingsShowControlCharacters)
{
    const struct
    {
        const char* name;
        QByteArray sheet;
        const char* says;
    } rows[] = {
        {"nul_in_keyword", QByteArray("IN\0DEX 01 00:00:00\n", 19),
         "IN\\x00DEX is not a command every program here reads"},
        {"escape_in_isrc", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nISRC US\x1b[2J\n",
         "the ISRC \"US\\x1b[2J\" is not a recording code"},
        {"c1_in_catalog",
         "CATALOG 12\xc2\x9b"
         "3\n",
         "the CATALOG number \"12\\x9b3\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SheetReading reading = readSheet(row.sheet);
        ASSERT_EQ(reading.findings.size(), 1) << findingsText(reading);
        // startsWith checks only the quoted opening of the message.
        EXPECT_TRUE(reading.findings[0].text.startsWith(QString::fromUtf8(row.says)))
            << findingsText(reading);
    }
}

TEST(SheetReader, StopsAtItsLimits)
{
    QByteArray lines;
    // Lines are added until the input passes SheetLimits::MaxBytes, so the reader must stop
    // partway through.
    while (lines.size() <= SheetLimits::MaxBytes)
        lines += "REM a line of text that goes on and on\n";
    const SheetReading many = readSheet(lines);
    ASSERT_FALSE(many.findings.isEmpty());
    EXPECT_EQ(many.findings.constLast().kind, SheetFinding::TooLong);
    EXPECT_LE(many.sheet.discLines.size(), SheetLimits::MaxLines);

    // A single 100000-byte name gives one TooLong, and its FILE line is not taken.
    const SheetReading wide = readSheet("FILE \"" + QByteArray(100000, 'a') + "\" BINARY\n");
    ASSERT_EQ(wide.findings.size(), 1);
    EXPECT_EQ(wide.findings[0].kind, SheetFinding::TooLong);
    EXPECT_TRUE(wide.sheet.files.isEmpty());

    // A UTF-16 sheet cut at the limit keeps whole lines only.
    const QByteArray utf16 = encoded(QString::fromLatin1(lines), QStringConverter::Utf16LE, true);
    const SheetReading cut = readSheet(utf16);
    EXPECT_EQ(cut.findings.constLast().kind, SheetFinding::TooLong);
    // Every kept disc line must be a whole REM line, none cut short at the limit.
    for (const QString& line : cut.sheet.discLines)
        ASSERT_EQ(line, "REM a line of text that goes on and on");
}

TEST(SheetReader, EmptyAndBlankSheetsHoldNothing)
{
    // Empty input, whitespace alone, and a bare UTF-8 mark.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("\r\n \t\n"), QByteArray("\xEF\xBB\xBF")}) {
        const SheetReading reading = readSheet(bytes);
        EXPECT_TRUE(reading.sheet.files.isEmpty());
        EXPECT_TRUE(reading.findings.isEmpty());
        // firstCommandLine stays 0 when no command is found.
        EXPECT_EQ(reading.firstCommandLine, 0);
    }
}

// The writer's form: what every consumer here reads.
TEST(SheetWriter, WritesThePlainForm)
{
    const QByteArray messy = "\xEF\xBB\xBF"
                             "catalog 12345\n"
                             "cdtextfile \"x.cdt\"\n"
                             "title Café Racer\n"
                             "file Café Racer (Track 01).bin binary\n"
                             "\ttrack 1 mode1/2352\n"
                             "\t\tisrc ABC\n"
                             "\t\tflags dcp\n"
                             "\t\tindex 1 0:0:0\n"
                             "\t\tpostgap 0:2:0\n"
                             "FILE \"b.wav\" WAVE\r"
                             "  TRACK 02 AUDIO\r"
                             "    COMPOSER \"someone\"\r"
                             "    PERFORMER \"a \"b\" c\"\r"
                             "    REM GAIN 1\r"
                             "    PREGAP 00:02:00\r"
                             "    INDEX 01 00:00:00";
    // The expected text shows the writer's form. It has no mark and a CRLF after every line, the
    // last included. Keywords are upper case, numbers and times have two digits, and names and
    // titles are quoted, with two- and four-space indents. The short CATALOG and ISRC, CDTEXTFILE
    // and COMPOSER are absent. PERFORMER keeps "a ", up to the first inner quote.
    const QString written = writeSheet(readSheet(messy).sheet);
    EXPECT_EQ(written.toStdString(), "TITLE \"Café Racer\"\r\n"
                                     "FILE \"Café Racer (Track 01).bin\" BINARY\r\n"
                                     "  TRACK 01 MODE1/2352\r\n"
                                     "    FLAGS DCP\r\n"
                                     "    INDEX 01 00:00:00\r\n"
                                     "    POSTGAP 00:02:00\r\n"
                                     "FILE \"b.wav\" WAVE\r\n"
                                     "  TRACK 02 AUDIO\r\n"
                                     "    PERFORMER \"a \"\r\n"
                                     "    REM GAIN 1\r\n"
                                     "    PREGAP 00:02:00\r\n"
                                     "    INDEX 01 00:00:00\r\n");
}

TEST(SheetWriter, WhatItWritesReadsBackAsTheSameDisc)
{
    // Every variant is used, including lower_case and unquoted_names, which had findings when
    // first read.
    for (const Variant& variant : variants()) {
        SCOPED_TRACE(variant.name);
        const DiscSheet sheet = readSheet(variant.bytes).sheet;
        const QString written = writeSheet(sheet);
        const SheetReading again = readSheet(sheetFileBytes(written));
        EXPECT_TRUE(again.findings.isEmpty()) << findingsText(again);
        EXPECT_EQ(again.lineEnds, SheetLineEnds::CrLf);
        EXPECT_FALSE(again.byteOrderMark);
        EXPECT_TRUE(again.inHostEncoding);
        EXPECT_EQ(described(again.sheet), described(readSheet(PlainSheet).sheet));
        // Writing the reread model gives the same text again, so the written form is a fixed
        // point.
        EXPECT_EQ(writeSheet(again.sheet), written);
    }
}

// A sheet is written only where it reads back as written: on Windows the ANSI
// bytes of "Ã©" are valid UTF-8 of "é", and Japanese has no ANSI bytes at all.
TEST(SheetWriter, FitsOnlyWhatReadsBackAsWritten)
{
    for (const char* name : {"Caf\xC3\xA9.bin", "\xC3\x83\xC2\xA9.bin", "\xD0\x9F.bin",
                             "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.bin"}) {
        SCOPED_TRACE(name);
        DiscSheet sheet = readSheet("FILE \"x.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n"
                                    "    INDEX 01 00:00:00\r\n")
                              .sheet;
        // The name goes into the model directly, bypassing the reader.
        sheet.files[0].name = QString::fromUtf8(name);
        const QString written = writeSheet(sheet);
        const DiscSheet again = readSheet(sheetFileBytes(written)).sheet;
        // same holds only when the reread sheet has one file whose name is unchanged.
        const bool same = again.files.size() == 1 && again.files[0].name == sheet.files[0].name;
        // fitsSheetFile must predict that outcome for each name.
        EXPECT_EQ(fitsSheetFile(written), same);
        // UTF-8 systems write every letter.
        if (sheetFileBytes(QStringLiteral("\u00e9")) == QByteArray("\xC3\xA9")) {
            EXPECT_TRUE(same);
        }
    }
}

// The independent readers judge the writer's form: libcue reads every part,
// cdrdao and chdman take the sheet and its files.
struct CueFree
{
    // Deleter so that cd_delete frees the parse result when the test ends, also after a failed
    // ASSERT.
    void operator()(Cd* cd) const { cd_delete(cd); }
};

TEST(SheetWriter, LibcueReadsEveryPart)
{
    const QString written = writeSheet(readSheet(PlainSheet).sheet);
    // constData of a QByteArray is NUL-terminated, as cue_parse_string needs.
    const std::unique_ptr<Cd, CueFree> cd(cue_parse_string(sheetFileBytes(written).constData()));
    ASSERT_TRUE(cd);
    ASSERT_EQ(cd_get_ntrack(cd.get()), 3);
    Track* first = cd_get_track(cd.get(), 1);
    // The name's bytes are the system's own, as its files are named.
    EXPECT_EQ(QByteArray(track_get_filename(first)),
              sheetFileBytes(QString::fromUtf8("Café Racer (Track 01).bin")));
    // MODE2/2352 comes back from libcue as MODE_MODE2_RAW.
    EXPECT_EQ(track_get_mode(first), MODE_MODE2_RAW);
    Track* second = cd_get_track(cd.get(), 2);
    EXPECT_EQ(track_get_mode(second), MODE_AUDIO);
    EXPECT_EQ(track_get_index(second, 1), 150);
    EXPECT_STREQ(track_get_isrc(second), "USRC17607839");
    EXPECT_TRUE(track_is_set_flag(second, FLAG_PRE_EMPHASIS));
    EXPECT_TRUE(track_is_set_flag(second, FLAG_COPY_PERMITTED));
    Track* third = cd_get_track(cd.get(), 3);
    EXPECT_EQ(track_get_mode(third), MODE_MODE2_RAW);
    // The 150-frame PREGAP and POSTGAP of track 3 come back as its zero pre- and post-gap.
    EXPECT_EQ(track_get_zero_pre(third), 150);
    EXPECT_EQ(track_get_zero_post(third), 150);
}

// The files of PlainSheet, each a few sectors: raw data sectors open with
// the sync pattern, audio is silence.
void writeFiles(TempFolder& folder, int sectors)
{
    const QByteArray sync = QByteArray::fromHex("00ffffffffffffffffffff00");
    for (int k = 1; k <= 3; ++k) {
        QByteArray bytes;
        for (int s = 0; s < sectors; ++s) {
            QByteArray sector(2352, '\0');
            // File 2 is the audio track and stays silence.
            if (k != 2) {
                sector.replace(0, 12, sync);
                // Byte 15 is the sector header's mode byte; 2 matches the MODE2/2352 tracks.
                sector[15] = '\2';
            }
            bytes += sector;
        }
        folder.write(QStringLiteral("Café Racer (Track 0%1).bin").arg(k), bytes);
    }
}

QByteArray runTool(const QString& program, const QStringList& arguments, const QString& folder,
                   int& exitCode)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // Merging the channels puts error messages into the returned text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits up to 60000 ms; exitCode -1 marks both a timeout and a crash.
    if (!process.waitForFinished(60000)) {
        exitCode = -1;
        return "did not end";
    }
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAll();
}

TEST(SheetWriter, CdrdaoAndChdmanTakeIt)
{
    TempFolder folder;
    // Each file gets 400 sectors of 2352 bytes, which fixes the start times expected below.
    writeFiles(folder, 400);
    folder.write("disc.cue", sheetFileBytes(writeSheet(readSheet(PlainSheet).sheet)));
    bool ran = false;
    if (!QStandardPaths::findExecutable("cdrdao").isEmpty()) {
        ran = true;
        int exitCode = 0;
        const QByteArray said =
            runTool("cdrdao", {"show-toc", "disc.cue"}, folder.path(), exitCode);
        EXPECT_EQ(exitCode, 0) << said.toStdString();
        // Track 2 starts after track 1's 400 sectors plus its INDEX 01 at 150: 550 = 7 × 75 + 25,
        // so 00:07:25. Track 3's file begins at 800 and its PREGAP adds 150: 950 = 12 × 75 + 50,
        // so 00:12:50.
        for (const char* part : {"CATALOG NUMBER: 0123456789012", "TRACK  3  Mode MODE2_RAW",
                                 "ISRC US RC1 76 07839", "PRE-EMPHASIS", "START  00:07:25(   550)",
                                 "PREGAP 00:02:00(   150)\n          START  00:12:50"})
            EXPECT_TRUE(said.contains(part)) << part << " in " << said.toStdString();
    }
    if (!QStandardPaths::findExecutable("chdman").isEmpty()) {
        ran = true;
        int exitCode = 0;
        QByteArray said = runTool("chdman", {"createcd", "-i", "disc.cue", "-o", "disc.chd"},
                                  folder.path(), exitCode);
        // ASSERT, because the info step needs the CHD file that createcd writes.
        ASSERT_EQ(exitCode, 0) << said.toStdString();
        said = runTool("chdman", {"info", "-i", "disc.chd", "-v"}, folder.path(), exitCode);
        EXPECT_EQ(exitCode, 0) << said.toStdString();
        // One TRACK: entry for each of the three tracks.
        EXPECT_EQ(said.count("TRACK:"), 3) << said.toStdString();
        EXPECT_TRUE(said.contains("TYPE:MODE2_RAW")) << said.toStdString();
        EXPECT_TRUE(said.contains("PGTYPE:VAUDIO")) << said.toStdString();
    }
    // The test is skipped only when neither tool is found; either one alone is enough to run it.
    if (!ran)
        GTEST_SKIP() << "neither cdrdao nor chdman is installed (scripts/install-deps.sh)";
}

} // namespace
