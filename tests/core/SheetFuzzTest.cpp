// Cue sheets come from the net, written by any program or by hand. The reader
// meets repeatable random mutations of a few sheets (flipped bits, cut and
// repeated pieces, stray quotes, line breaks and byte-order marks, keywords
// and numbers out of place, absurd lengths, NUL bytes, UTF-16 without a mark)
// and must end, never crash, keep every line number within the text, print no
// control character in a finding, and hand the writer a model whose sheet
// reads back as itself. A fixed start for the generator and a fixed count make
// a run repeatable; a time budget keeps a slow machine (or a sanitizer build)
// from running on for long.

#include "core/SheetReader.h"
#include "core/SheetWriter.h"
#include "tests/support/Watchdog.h"

#include <QStringEncoder>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Where the random mutations start, so that every run makes the same ones.
constexpr std::uint32_t FirstState = 0x51ee7c0e;
constexpr auto CaseLimit = std::chrono::seconds(2);
constexpr auto Budget = std::chrono::seconds(15);
constexpr int PerOriginal = 4000;

struct Original
{
    std::string name;
    QByteArray bytes;
};

std::vector<Original> originals()
{
    const QByteArray perTrack = "CATALOG 0123456789012\r\n"
                                "REM GENRE Game\r\n"
                                "TITLE \"A Game\"\r\n"
                                "FILE \"A Game (Track 1).bin\" BINARY\r\n"
                                "  TRACK 01 MODE2/2352\r\n"
                                "    INDEX 01 00:00:00\r\n"
                                "FILE \"A Game (Track 2).bin\" BINARY\r\n"
                                "  TRACK 02 AUDIO\r\n"
                                "    FLAGS DCP\r\n"
                                "    ISRC USRC17607839\r\n"
                                "    INDEX 00 00:00:00\r\n"
                                "    INDEX 01 00:02:00\r\n";
    // Lowercase keywords, LF lines, tab indents, unpadded numbers, an unquoted name, PREGAP and
    // POSTGAP, and no line break after the last line.
    const QByteArray single = "file game.bin binary\n"
                              "\ttrack 1 mode1/2352\n"
                              "\t\tindex 1 0:0:0\n"
                              "\ttrack 2 mode1/2352\n"
                              "\t\tpregap 0:2:0\n"
                              "\t\tindex 1 3:00:00\n"
                              "\ttrack 3 audio\n"
                              "\t\tindex 0 5:00:00\n"
                              "\t\tindex 1 5:02:00\n"
                              "\t\tpostgap 0:2:0";
    // A UTF-8 byte-order mark, CR-only line ends, a two-byte UTF-8 letter in a quoted name, an
    // unquoted name with spaces and a SONGWRITER line.
    const QByteArray isoWave = "\xEF\xBB\xBF"
                               "FILE \"Caf\xC3\xA9.iso\" BINARY\r"
                               "  TRACK 01 MODE1/2048\r"
                               "    INDEX 01 00:00:00\r"
                               "    POSTGAP 00:02:00\r"
                               "FILE My Track 02.wav WAVE\r"
                               "  TRACK 02 AUDIO\r"
                               "    SONGWRITER nobody\r"
                               "    PREGAP 00:02:00\r"
                               "    INDEX 01 00:00:00\r";
    // WriteBom puts the UTF-16 LE mark in front of the encoded text.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray wide = utf16.encode(QString::fromUtf8(perTrack));
    // Five originals: three in the forms above, the first again as marked UTF-16 LE, and the
    // second as UTF-16 BE with no mark.
    return {{"one bin per track", perTrack},
            {"single bin", single},
            {"iso and wave", isoWave},
            {"utf-16", wide},
            {"utf-16 be without mark",
             QStringEncoder(QStringConverter::Utf16BE).encode(QString::fromUtf8(single))}};
}

// Pieces a sheet is made of, for inserting where they do not belong.
const char* const Pieces[] = {"FILE ",
                              "TRACK ",
                              "INDEX ",
                              "PREGAP ",
                              "POSTGAP ",
                              "FLAGS ",
                              "ISRC ",
                              "CATALOG ",
                              "REM ",
                              "TITLE ",
                              "\"",
                              "\r\n",
                              "\r",
                              "\n",
                              "\t",
                              " ",
                              "00:00:00",
                              "99:59:74",
                              "01",
                              "00",
                              "99",
                              "100",
                              "AUDIO",
                              "MODE1/2352",
                              "MODE2/2336",
                              "BINARY",
                              "WAVE",
                              "MP3",
                              ":",
                              "\xEF\xBB\xBF",
                              "\xFF\xFE",
                              "\xFE\xFF",
                              "\x00",
                              "\xC3",
                              "\xE9",
                              "\xF0\x9F\x92",
                              "999999999999999999999:00:00"};

// Applies one of ten kinds of damage chosen by random() % 10 and appends its label to `what`.
// Cases 1 and 2 share one branch, so piece insertion comes up two times in ten.
void mutate(QByteArray& bytes, std::mt19937& random, std::string& what)
{
    // Gives a number in [0, n), or 0 when n is zero or less. So below(size) on empty bytes is 0,
    // which is not a valid index.
    const auto below = [&](qsizetype n) {
        return n <= 0 ? 0 : static_cast<qsizetype>(random() % static_cast<std::uint32_t>(n));
    };
    switch (random() % 10) {
    case 0: {
        const int flips = 1 + static_cast<int>(random() % 4);
        // Stops once bytes are empty, since below(0) gives 0 and bytes[0] would lie past the end.
        for (int i = 0; i < flips && !bytes.isEmpty(); ++i) {
            const qsizetype at = below(bytes.size());
            // XOR with one bit from 1 to 128 changes exactly one bit of the byte.
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
        }
        what += " bits flipped";
        break;
    }
    case 1:
    case 2: {
        const char* piece = Pieces[random() % std::size(Pieces)];
        // qstrlen of "\x00" is 0, so the length is forced to 1; otherwise the NUL piece would
        // insert nothing.
        const qsizetype length = piece[0] == '\0' ? 1 : static_cast<qsizetype>(qstrlen(piece));
        // below(size + 1) lets the piece land after the last byte as well.
        bytes.insert(below(bytes.size() + 1), QByteArray(piece, length));
        what += " piece inserted";
        break;
    }
    case 3:
        // Keeps 0 to size bytes, so a cut may empty the whole sheet.
        bytes.truncate(below(bytes.size() + 1));
        what += " cut";
        break;
    case 4: {
        const qsizetype at = below(bytes.size());
        // Removes 1 to 40 bytes. A run reaching past the end truncates at `at`, and empty bytes
        // are left as they are.
        bytes.remove(at, below(40) + 1);
        what += " piece removed";
        break;
    }
    case 5: {
        const qsizetype from = below(bytes.size());
        // Takes up to 200 bytes, fewer when `from` is near the end.
        const QByteArray piece = bytes.mid(from, below(200) + 1);
        bytes.insert(below(bytes.size() + 1), piece);
        what += " piece repeated";
        break;
    }
    case 6: {
        // Lengths past the reader's limits, now and then.
        const qsizetype length =
            random() % 8 == 0 ? SheetLimits::MaxLineLength + below(100) : below(300);
        // The run is all 'a' or all spaces, chosen at random.
        bytes.insert(below(bytes.size() + 1), QByteArray(length, random() % 2 ? 'a' : ' '));
        what += " long run inserted";
        break;
    }
    case 7: {
        // A run of NUL, or NUL at every other byte of a stretch: damage that
        // must not pass for UTF-16, and a stretch that may.
        const qsizetype at = below(bytes.size() + 1);
        if (random() % 2) {
            bytes.insert(at, QByteArray(below(8) + 1, '\0'));
            what += " NUL run inserted";
        } else {
            // Clamped to the size. When `at` equals the size, the loop runs zero times and nothing
            // is spread.
            const qsizetype end = std::min(bytes.size(), at + below(400) + 1);
            const bool after = random() % 2;
            // Walks backward so each insert shifts only bytes already visited. With `after`, bytes
            // "cd" at 2..3 become "c\0d\0", the LE byte order; without it they become "\0c\0d",
            // the BE order.
            for (qsizetype k = end - 1; k >= at; --k)
                bytes.insert(after ? k + 1 : k, '\0');
            what += " NUL spread";
        }
        break;
    }
    case 8: {
        // Saved again as UTF-16 without a mark, as some editors do.
        const bool little = random() % 2;
        QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        // Decodes with the reader's own sheetText, then re-encodes with no mark.
        bytes = encoder.encode(sheetText(bytes));
        what += little ? " re-encoded as UTF-16 LE" : " re-encoded as UTF-16 BE";
        break;
    }
    default: {
        const qsizetype at = below(bytes.size());
        // Guards the empty case, where `at` is 0 and no byte exists.
        if (at < bytes.size())
            bytes[at] = static_cast<char>(random());
        what += " byte overwritten";
        break;
    }
    }
}

// Decides whether the round trip is checked. It returns false if any file name holds a double
// quote; otherwise the result of fitsSheetFile on the written text decides.
bool writable(const DiscSheet& sheet, const QString& written)
{
    for (const SheetFile& file : sheet.files) {
        if (file.name.contains(QLatin1Char('"')))
            return false;
    }
    return fitsSheetFile(written);
}

// ASSERT failures here return only from this helper; the caller notices them through
// HasFatalFailure.
void checkLines(const SheetReading& reading)
{
    const auto within = [&](int line) { return line >= 1 && line <= reading.lineCount; };
    for (const SheetFinding& finding : reading.findings) {
        ASSERT_GE(finding.line, 1);
        // A finding may name one line past the last, while model items must lie on a real line
        // (see `within`).
        ASSERT_LE(finding.line, reading.lineCount + 1);
        ASSERT_FALSE(finding.text.isEmpty());
        // Printed in a report: no NUL to cut it, no escape to garble the terminal.
        for (const QChar c : finding.text) {
            const char16_t u = c.unicode();
            // Allows tab, 0x20 to 0x7E and 0xA0 upward. It rejects the other C0 controls, DEL and
            // the C1 range 0x80 to 0x9F.
            ASSERT_TRUE((u >= 0x20 || u == u'\t') && (u < 0x7f || u >= 0xa0))
                << "control character " << int(u) << " in " << finding.text.toStdString();
        }
    }
    for (const SheetFile& file : reading.sheet.files) {
        ASSERT_TRUE(within(file.line));
        for (const SheetTrack& track : file.tracks) {
            ASSERT_TRUE(within(track.line));
            // Track numbers stay in 1..99 and index numbers in 0..99, and gaps and positions are
            // never negative.
            ASSERT_GE(track.number, 1);
            ASSERT_LE(track.number, 99);
            ASSERT_GE(track.pregap, 0);
            ASSERT_GE(track.postgap, 0);
            for (const SheetIndex& index : track.indexes) {
                ASSERT_TRUE(within(index.line));
                ASSERT_GE(index.number, 0);
                ASSERT_LE(index.number, 99);
                ASSERT_GE(index.position, 0);
            }
        }
    }
}

TEST(SheetFuzz, ReadsEveryMutantWithinBounds)
{
    // The watchdog's limit is twice the per-case limit. It is armed with each case's label and
    // disarmed after that case.
    Watchdog watchdog(CaseLimit * 2);
    const Clock::time_point start = Clock::now();
    int ran = 0;
    for (const Original& original : originals()) {
        std::uint32_t state = FirstState;
        // An FNV-1a style step mixes each name byte into the seed. Each original gets its own
        // repeatable stream, and reordering or adding originals leaves the others' mutants
        // unchanged.
        for (const char c : original.name)
            state = (state ^ static_cast<std::uint8_t>(c)) * 16777619u;
        std::mt19937 random(state);
        for (int i = 0; i < PerOriginal; ++i) {
            std::string what = original.name + ", random " + std::to_string(i) + ":";
            QByteArray bytes = original.bytes;
            // Stacks one to four mutations on a fresh copy of the original.
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int c = 0; c < changes; ++c)
                mutate(bytes, random, what);
            // Mutations run before this check, so a skipped case still draws the same numbers.
            // After the budget or a fatal failure, the remaining cases are drawn but not read or
            // counted.
            if (Clock::now() - start > Budget || ::testing::Test::HasFatalFailure())
                continue;
            SCOPED_TRACE(what);
            watchdog.arm(what);
            const Clock::time_point caseStart = Clock::now();
            const SheetReading reading = readSheet(bytes);
            checkLines(reading);
            // The round trip holds only for writable models: the written text must read back into
            // a model that writes the same text.
            const QString written = writeSheet(reading.sheet);
            if (writable(reading.sheet, written)) {
                const SheetReading again = readSheet(sheetFileBytes(written));
                ASSERT_EQ(writeSheet(again.sheet).toStdString(), written.toStdString());
                // The writer's output uses CRLF line ends, and an empty text reads back as having
                // none.
                ASSERT_EQ(again.lineEnds,
                          written.isEmpty() ? SheetLineEnds::None : SheetLineEnds::CrLf);
            }
            // Judged per case, apart from the 15-second budget for the whole run.
            EXPECT_LT(Clock::now() - caseStart, CaseLimit);
            watchdog.disarm();
            // Counts only cases actually read, so `ran` is at most 5 × 4000 = 20,000.
            ++ran;
        }
    }
    std::printf(
        "%d cases in %lld ms\n", ran,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
}

// The largest input a reader can be handed ends quickly and holds no more
// than the limits allow.
TEST(SheetFuzz, AbsurdInputsStayBounded)
{
    // Larger inputs get four times the case limit on the watchdog and twice it in the timing check
    // below.
    Watchdog watchdog(CaseLimit * 4);
    // The repeated tracks give 1 + 2 × 200,000 = 400,001 lines.
    const std::vector<std::pair<std::string, QByteArray>> inputs{
        {"one huge line", QByteArray(8 * 1024 * 1024, 'x')},
        {"only line breaks", QByteArray(8 * 1024 * 1024, '\n')},
        {"only quotes", QByteArray(4 * 1024 * 1024, '"')},
        {"tracks without end",
         QByteArray("FILE \"a\" BINARY\n") +
             QByteArray("TRACK 01 AUDIO\nINDEX 01 00:00:00\n").repeated(200000)},
        {"binary noise", [] {
             QByteArray noise(2 * 1024 * 1024, '\0');
             // Seeded with FirstState, so the noise is the same on every run.
             std::mt19937 random(FirstState);
             for (char& c : noise)
                 c = static_cast<char>(random());
             return noise;
         }()}};
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        watchdog.arm(name);
        const Clock::time_point caseStart = Clock::now();
        const SheetReading reading = readSheet(bytes);
        checkLines(reading);
        // The reading's count of lines may not exceed MaxLines, even for the 8 MiB of line breaks.
        EXPECT_LE(reading.lineCount, SheetLimits::MaxLines);
        qsizetype tracks = 0;
        // Tracks are summed over every file and held to the same MaxLines bound.
        for (const SheetFile& file : reading.sheet.files)
            tracks += file.tracks.size();
        EXPECT_LE(tracks, SheetLimits::MaxLines);
        EXPECT_LT(Clock::now() - caseStart, CaseLimit * 2);
        watchdog.disarm();
    }
}

} // namespace
