/*
 * Checks how DiscReport puts a disc's length into words: the capacity sentence against an
 * 80-minute blank over a table of discs, the spans in disc order with their kinds, and how the
 * plain-text report ends and names its time unit. Each report comes from reportOfDisc, given the
 * data track's sectors and then the audio tracks' sectors, where an empty optional is a track of
 * unknown length.
 */
#include "core/DiscReport.h"

#include "tests/support/CaseName.h"
#include "tests/support/Reports.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// One capacity case: the report to put into words and the exact sentence expected for it.
struct SentenceCase
{
    const char* name;
    DiscReport report;
    const char* sentence;
};

class CapacitySentence : public ::testing::TestWithParam<SentenceCase>
{
};

TEST_P(CapacitySentence, SaysHowFullAnEightyMinuteBlankIs)
{
    // Both sides are compared as std::string, so a failure prints the two sentences in full.
    EXPECT_EQ(GetParam().report.capacityText().toStdString(), GetParam().sentence);
}

// The data track carries the postgap's 150 sectors less, so the totals come out round.
const SentenceCase SentenceCases[] = {
    {"Empty", DiscReport{}, "Disc 0% of an 80-minute blank: 0 s used, 80 min 00 s left."},
    // 01:08:57 in the table, easily read as an hour.
    {"SixtyNineSeconds", reportOfDisc(68 * 75 + 57 - 150),
     "Disc 1% of an 80-minute blank: 1 min 09 s used, 78 min 51 s left."},
    {"FiftyMinutes", reportOfDisc((50 * 60 + 12) * 75 - 150),
     "Disc 63% of an 80-minute blank: 50 min 12 s used, 29 min 48 s left."},
    {"Over74Minutes", reportOfDisc(40 * Minute - 300, {37 * Minute}),
     "Disc 96% of an 80-minute blank: 77 min 00 s used, 3 min 00 s left."},
    // A started second counts whole: what does not fit never reads as fitting.
    {"OneSectorShort", reportOfDisc(80 * Minute - 151),
     "Disc 99% of an 80-minute blank: 80 min 00 s used, 0 s left."},
    {"Full", reportOfDisc(80 * Minute - 150),
     "Disc 100% of an 80-minute blank: 80 min 00 s used, 0 s left."},
    {"OneSectorOver", reportOfDisc(80 * Minute - 149),
     "Disc 101% of an 80-minute blank: 80 min 01 s used, 1 s too long."},
    {"Over80Minutes", reportOfDisc(300000, {20 * Minute}),
     "Disc 108% of an 80-minute blank: 86 min 44 s used, 6 min 44 s too long."},
    {"LengthUnknown", reportOfDisc(307, {300, std::nullopt}),
     "Disc at least 0% of an 80-minute blank: at least 13 s used, at most 79 min 47 s left."},
    {"Over80MinutesLengthUnknown", reportOfDisc(360000, {std::nullopt}),
     "Disc at least 101% of an 80-minute blank: at least 80 min 04 s used, at least 4 s too "
     "long."},
};

// Each SentenceCases entry runs as its own test, named by CaseName.
INSTANTIATE_TEST_SUITE_P(Discs, CapacitySentence, ::testing::ValuesIn(SentenceCases), CaseName());

TEST(DiscSpans, TracksAndGapsInDiscOrderWithTheirLengthsInWords)
{
    // 185 * 75 sectors are 185 s, read as "3 min 05 s"; 4 * 75 + 1 sectors are 4 s and one frame,
    // read as "5 s".
    const DiscReport report = reportOfDisc(45 * Minute, {185 * 75, std::nullopt, 4 * 75 + 1});
    QStringList texts;
    QList<DiscReport::Span::Kind> kinds;
    for (const DiscReport::Span& span : report.spans()) {
        texts.append(span.text);
        kinds.append(span.kind);
    }
    EXPECT_EQ(texts, (QStringList{"Track 01, data, 45 min 00 s", "Postgap, 2 s", "Pregap, 2 s",
                                  "Track 02, audio, 3 min 05 s", "Track 03, audio, length unknown",
                                  "Track 04, audio, 5 s"}));
    using Span = DiscReport::Span;
    EXPECT_EQ(kinds, (QList<Span::Kind>{Span::Data, Span::Gap, Span::Gap, Span::Audio, Span::Audio,
                                        Span::Audio}));
    // The unknown-length track sits fifth, after the data track and both gaps; its sectors
    // optional is empty.
    EXPECT_FALSE(report.spans()[4].sectors);

    // Without audio there is no pregap.
    EXPECT_EQ(reportOfDisc(300).spans().size(), 2);
}

// pellidor-cue --check ends with the sentence the window's meter speaks.
TEST(DiscReportText, EndsWithTheCapacitySentence)
{
    // A report that fits and one past 80 minutes (400,000 sectors), so the capacity sentence ends
    // the text whether it says "left" or "too long".
    for (const DiscReport& report : {reportOfDisc(300, {300}), reportOfDisc(400000)}) {
        // toText ends with a newline, so the last split piece is empty, the sentence comes second
        // to last and a blank line sits before it.
        const QStringList lines = report.toText().split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.last(), QString());
        EXPECT_EQ(lines[lines.size() - 2], report.capacityText());
        EXPECT_EQ(lines[lines.size() - 3], QString());
    }
}

// mm:ss:ff reads as hours ("01:08:57" for 69 seconds): the report says once,
// before the first time outside the table, what its times count.
TEST(DiscReportText, SaysWhatItsTimesCount)
{
    // 4,800 audio sectors alone last 64 s, so the total's first field reads 01 though under two
    // minutes pass.
    const QStringList lines = reportOfDisc(300, {4800}).toText().split(QLatin1Char('\n'));
    // The unit note appears exactly once.
    EXPECT_EQ(lines.count(DiscReport::timeUnitText()), 1);
    EXPECT_TRUE(DiscReport::timeUnitText().contains(QStringLiteral("min:sec:frames")));
    const qsizetype unit = lines.indexOf(DiscReport::timeUnitText());
    ASSERT_GE(unit, 0);
    EXPECT_TRUE(lines[unit + 1].startsWith(QStringLiteral("Total: 01:")))
        << lines[unit + 1].toStdString();
}

} // namespace
