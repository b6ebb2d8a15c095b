#include "ui/CapacityMeter.h"

#include "core/DiscReport.h"
#include "tests/support/CaseName.h"
#include "tests/support/Reports.h"
#include "ui/DiscReportDialog.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// The bar inside its one-pixel frame is 800 pixels wide.
constexpr int BarWidth = 800;

enum Paint
{
    Data,
    Audio,
    Over,
    Empty, // the blank's unused part, and the separators
    Ink,   // the marks
    Warning,
    Other,
};

const char* paintName(Paint paint)
{
    static const char* const names[] = {"data", "audio",   "over", "empty",
                                        "ink",  "warning", "other"};
    return names[paint];
}

struct Picture
{
    QImage image;
    QColor base;
    QColor ink;
    qint64 fullSectors;
    int y; // a row near the bar's top, above the times written on it
    int scale = 1;

    QColor pixel(double x, double down) const
    {
        return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(down * scale));
    }
    Paint at(double x) const { return paintAt(x, y); }
    Paint paintAt(double x, double down) const
    {
        const QColor colour = pixel(x, down);
        if (colour == CapacityMeter::warningColor())
            return Warning;
        if (colour == CapacityMeter::dataColor())
            return Data;
        if (colour == CapacityMeter::audioColor())
            return Audio;
        if (colour == CapacityMeter::overColor())
            return Over;
        if (colour == base)
            return Empty;
        return colour == ink ? Ink : Other;
    }
    // The pixel column where the disc reaches `sectors`, at the middle of its pixel.
    double xOf(qint64 sectors) const
    {
        return 1 + static_cast<double>(sectors) * BarWidth / static_cast<double>(fullSectors);
    }
    Paint atSector(qint64 sectors) const { return at(xOf(sectors)); }
    // Whether `paint` shows within a pixel of `x`.
    bool near(double x, Paint paint) const
    {
        return at(x - 1) == paint || at(x) == paint || at(x + 1) == paint;
    }
    // How many pixels wide the run of one paint through `x` is.
    int runThrough(double x) const
    {
        const Paint paint = at(x);
        int left = static_cast<int>(x);
        int right = left;
        while (left > 0 && at(left - 1) == paint)
            --left;
        while (right + 1 < image.width() / scale && at(right + 1) == paint)
            ++right;
        return right - left + 1;
    }
};

// Renders the meter offscreen at a fixed size, at `scale` device pixels a pixel.
Picture render(CapacityMeter& meter, int scale = 1)
{
    meter.resize(BarWidth + 2, meter.sizeHint().height());
    QImage image(meter.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::magenta);
    meter.render(&image);
    return {image,
            meter.palette().color(QPalette::Base),
            meter.palette().color(QPalette::WindowText),
            meter.fullSectors(),
            static_cast<int>(meter.barRect().top()) + 1,
            scale};
}

struct MeterCase
{
    const char* name;
    DiscReport report;
    qint64 fullSectors;
    // Sectors into the disc and the paint there.
    std::vector<std::pair<qint64, Paint>> paints;
    // Sectors into the disc where a separator lies between two tracks.
    std::vector<qint64> separators;
    // A track's segment: a sector inside it and its length in pixels.
    std::vector<std::pair<qint64, int>> widths;
    const char* sentence;
    const char* description;
};

void PrintTo(const MeterCase& row, std::ostream* out)
{
    *out << row.name;
}

class MeterPicture : public ::testing::TestWithParam<MeterCase>
{
};

TEST_P(MeterPicture, SegmentsInTrackOrderAgainstTheBlank)
{
    const MeterCase& c = GetParam();
    CapacityMeter meter;
    meter.setReport(c.report);
    ASSERT_EQ(meter.fullSectors(), c.fullSectors);

    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale == 1 ? "at the normal scale" : "at twice the scale");
        const Picture picture = render(meter, scale);
        for (const auto& [sectors, paint] : c.paints) {
            EXPECT_EQ(paintName(picture.atSector(sectors)), paintName(paint))
                << "at " << sectors << " sectors, x " << picture.xOf(sectors);
        }
        for (const qint64 sectors : c.separators) {
            const double x = picture.xOf(sectors);
            EXPECT_TRUE(picture.near(x, Empty)) << "no separator at " << sectors << " sectors";
            // Thin: the tracks' own colours two pixels either side.
            EXPECT_NE(picture.at(x - 2), Empty) << sectors;
            EXPECT_NE(picture.at(x + 2), Empty) << sectors;
        }
        for (const auto& [sectors, pixels] : c.widths)
            EXPECT_NEAR(picture.runThrough(picture.xOf(sectors)), pixels, 2) << sectors;
        // Both marks, at 74 and 80 minutes.
        for (const qint64 mark : {74 * Minute, 80 * Minute})
            EXPECT_TRUE(picture.near(std::min(picture.xOf(mark), BarWidth + 0.5), Ink)) << mark;
    }

    EXPECT_EQ(meter.accessibleName().toStdString(), c.sentence);
    EXPECT_EQ(meter.accessibleName(), c.report.capacityText());
    EXPECT_EQ(meter.accessibleDescription().toStdString(), c.description);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&meter);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), meter.accessibleName());
    EXPECT_EQ(accessible->text(QAccessible::Description), meter.accessibleDescription());
}

// The bar is 80 minutes long, or the disc's length when longer: 800 pixels.
// Every disc has the 2-second postgap and pregap between its data track and
// its audio.
const MeterCase MeterCases[] = {
    {"ShortDisc",
     reportOfDisc(30 * Minute, {10 * Minute, 5 * Minute}),
     80 * Minute,
     {{15 * Minute, Data},
      {35 * Minute, Audio},
      {43 * Minute, Audio},
      {50 * Minute, Empty},
      {77 * Minute, Empty}},
     {30 * Minute + 150, 40 * Minute + 300},
     {{15 * Minute, 300}, {35 * Minute, 100}, {43 * Minute, 50}},
     "Disc 56% of an 80-minute blank: 45 min 04 s used, 34 min 56 s left.",
     "Track 01, data, 30 min 00 s; Postgap, 2 s; Pregap, 2 s; Track 02, audio, 10 min 00 s; "
     "Track 03, audio, 5 min 00 s."},
    // Past the 74-minute mark, short of the 80-minute one: nothing in red.
    {"Between74And80Minutes",
     reportOfDisc(40 * Minute, {37 * Minute}),
     80 * Minute,
     {{20 * Minute, Data}, {60 * Minute, Audio}, {76 * Minute, Audio}, {79 * Minute, Empty}},
     {40 * Minute + 150},
     {{20 * Minute, 400}},
     "Disc 96% of an 80-minute blank: 77 min 04 s used, 2 min 56 s left.",
     "Track 01, data, 40 min 00 s; Postgap, 2 s; Pregap, 2 s; Track 02, audio, 37 min 00 s."},
    // 90 min 04 s: the bar is the disc's length and its last 10 min 04 s are red.
    {"Past80Minutes",
     reportOfDisc(60 * Minute, {20 * Minute, 10 * Minute}),
     90 * Minute + 300,
     {{30 * Minute, Data},
      {70 * Minute, Audio},
      {78 * Minute, Audio},
      {85 * Minute, Over},
      {90 * Minute, Over}},
     {60 * Minute + 150},
     // The audio track's red part ends the run that starts at 80 minutes.
     {{30 * Minute, 533}, {87 * Minute, 89}},
     "Disc 113% of an 80-minute blank: 90 min 04 s used, 10 min 04 s too long.",
     "Track 01, data, 60 min 00 s; Postgap, 2 s; Pregap, 2 s; Track 02, audio, 20 min 00 s; "
     "Track 03, audio, 10 min 00 s."},
    // A data track alone past 80 minutes turns red at the mark; the
    // 74-minute mark cuts its run short.
    {"DataTrackPast80Minutes",
     reportOfDisc(90 * Minute - 150),
     90 * Minute,
     {{40 * Minute, Data}, {79 * Minute, Data}, {81 * Minute, Over}},
     {},
     {{40 * Minute, 657}, {85 * Minute, 88}},
     "Disc 113% of an 80-minute blank: 90 min 00 s used, 10 min 00 s too long.",
     "Track 01, data, 89 min 58 s; Postgap, 2 s."},
};

INSTANTIATE_TEST_SUITE_P(Discs, MeterPicture, ::testing::ValuesIn(MeterCases), CaseName());

// Says what lies under the pointer, through the real tooltip.
QString toolTipAt(CapacityMeter& meter, const QPoint& pos)
{
    QHelpEvent help(QEvent::ToolTip, pos, meter.mapToGlobal(pos));
    QCoreApplication::sendEvent(&meter, &help);
    const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return shown;
}

TEST(MeterToolTip, NamesTheSegmentUnderThePointer)
{
    CapacityMeter meter;
    meter.setReport(reportOfDisc(30 * Minute, {185 * 75, std::nullopt}));
    meter.show();
    const Picture picture = render(meter);
    const auto point = [&](int x) { return QPoint(x, picture.y); };
    // The unknown track takes room of its own: find the segments by their paint.
    int x = 2;
    while (picture.at(x) == Data)
        ++x;
    const int dataEnd = x;
    while (picture.at(x) != Audio)
        ++x;
    const int audioFrom = x;
    while (picture.at(x) == Audio)
        ++x;
    const int audioEnd = x;
    ASSERT_GT(dataEnd, 250);
    ASSERT_GT(audioEnd - audioFrom, 20);

    EXPECT_EQ(toolTipAt(meter, point(dataEnd / 2)), "Track 01, data, 30 min 00 s");
    EXPECT_EQ(toolTipAt(meter, point(dataEnd)), "Postgap, 2 s");
    EXPECT_EQ(toolTipAt(meter, point((audioFrom + audioEnd) / 2)), "Track 02, audio, 3 min 05 s");
    // The blank's unused part: the disc as a whole.
    EXPECT_EQ(toolTipAt(meter, point(700)), meter.accessibleName());

    // The unknown track: a hatched stretch right after track 02, its tooltip
    // saying so; the sentence says "at least".
    EXPECT_EQ(toolTipAt(meter, point(audioEnd + 3)), "Track 03, audio, length unknown");
    int hatched = 0;
    int empty = 0;
    // Across the bar's height (it once was a row through its middle, before
    // the bar grew room for its texts).
    const int barBottom = static_cast<int>(meter.barRect().bottom());
    for (int across = audioEnd + 2; across < audioEnd + 8; ++across) {
        for (int down = 2; down < barBottom - 1; ++down) {
            const QColor colour = picture.image.pixelColor(across, down);
            hatched += colour == CapacityMeter::audioColor();
            empty += colour == picture.base;
        }
    }
    EXPECT_GT(hatched, 0);
    EXPECT_GT(empty, 0);
    EXPECT_TRUE(meter.accessibleName().startsWith("Disc at least "))
        << meter.accessibleName().toStdString();
    EXPECT_TRUE(meter.accessibleDescription().contains("Track 03, audio, length unknown"));
}

// Light or dark enough to be a glyph's stroke, not a blend at its edge.
bool dark(const QColor& colour)
{
    return colour.lightness() < 110;
}

// How many pixels of the box at `scale` are dark.
int darkPixels(const Picture& picture, const QRectF& box)
{
    int count = 0;
    for (double x = box.left(); x < box.right(); x += 1.0 / picture.scale) {
        for (double y = box.top(); y < box.bottom(); y += 1.0 / picture.scale)
            count += dark(picture.pixel(x, y));
    }
    return count;
}

struct ScaleCase
{
    const char* name;
    DiscReport report;
    int tens; // the last ten-minute tick
};

void PrintTo(const ScaleCase& row, std::ostream* out)
{
    *out << row.name;
}

class MeterScale : public ::testing::TestWithParam<ScaleCase>
{
};

// Ticks every ten minutes under the bar, numbered from 0; the stretch from
// 74 to 80 minutes in the warning colour; a legend of the four colours.
TEST_P(MeterScale, TicksWarningStretchAndLegend)
{
    CapacityMeter meter;
    meter.setReport(GetParam().report);
    const QFontMetrics metrics = meter.fontMetrics();
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale == 1 ? "at the normal scale" : "at twice the scale");
        const Picture picture = render(meter, scale);
        // A row in the ticks' stretch, under the bar's frame.
        const double tickRow = meter.barRect().bottom() + 2;
        for (int ten = 0; ten <= GetParam().tens; ++ten) {
            const double x =
                std::max(1.0, std::min(picture.xOf(ten * 10 * Minute), BarWidth + 0.5));
            EXPECT_TRUE(picture.paintAt(x - 1, tickRow) == Ink ||
                        picture.paintAt(x, tickRow) == Ink ||
                        picture.paintAt(x + 1, tickRow) == Ink)
                << "no tick at " << ten * 10 << " minutes";
        }
        // No tick between them, and no warning outside 74 to 80 minutes.
        for (const int minute : {5, 35, 65, 72}) {
            const double x = picture.xOf(minute * Minute);
            EXPECT_NE(paintName(picture.paintAt(x, tickRow)), paintName(Ink)) << minute;
            EXPECT_NE(paintName(picture.paintAt(x, tickRow)), paintName(Warning)) << minute;
        }
        for (const int minute : {75, 77, 79})
            EXPECT_EQ(paintName(picture.paintAt(picture.xOf(minute * Minute), tickRow)),
                      paintName(Warning))
                << minute;
        if (GetParam().tens > 8) {
            EXPECT_NE(paintName(picture.paintAt(picture.xOf(85 * Minute), tickRow)),
                      paintName(Warning));
        }

        // The numbers under the ticks, 0 first, and none between two.
        const QRectF labels(0, meter.scaleTop(), BarWidth, metrics.height());
        const auto under = [&](double minutes) {
            const double x = picture.xOf(static_cast<qint64>(minutes * Minute));
            return labels.intersected(QRectF(x - 6, labels.top(), 12, labels.height()));
        };
        for (int ten = 0; ten <= 6; ++ten)
            EXPECT_GT(darkPixels(picture, under(ten * 10)), 0) << "no label at " << ten * 10;
        EXPECT_EQ(darkPixels(picture, under(35)), 0);

        // The legend: the four colours in their order, each before its words.
        const int legendRow = static_cast<int>(meter.legendTop()) + metrics.height() / 2;
        std::vector<int> found;
        for (const auto& [colour, text] : CapacityMeter::legend()) {
            int x = 0;
            while (x < meter.width() && picture.pixel(x, legendRow) != colour)
                ++x;
            EXPECT_LT(x, meter.width()) << text.toStdString() << " is not in the legend";
            found.push_back(x);
            const QRectF words(x + metrics.height(), meter.legendTop(),
                               metrics.horizontalAdvance(text), metrics.height());
            EXPECT_GT(darkPixels(picture, words), 0) << text.toStdString();
        }
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    }
}

const ScaleCase ScaleCases[] = {
    {"EightyMinutes", reportOfDisc(30 * Minute, {10 * Minute}), 8},
    {"NinetyMinutes", reportOfDisc(60 * Minute, {20 * Minute, 10 * Minute}), 9},
};

INSTANTIATE_TEST_SUITE_P(Discs, MeterScale, ::testing::ValuesIn(ScaleCases), CaseName());

// At its narrowest the meter still shows the whole legend.
TEST(MeterLegend, WholeAtTheSmallestWidth)
{
    CapacityMeter meter;
    meter.setReport(reportOfDisc(30 * Minute));
    meter.resize(meter.minimumSizeHint().width(), meter.sizeHint().height());
    const QImage image = meter.grab().toImage();
    const int row = static_cast<int>(meter.legendTop()) + meter.fontMetrics().height() / 2;
    int x = 0;
    while (x < image.width() && image.pixelColor(x, row) != CapacityMeter::overColor())
        ++x;
    ASSERT_LT(x, image.width());
    const QString last = CapacityMeter::legend().last().second;
    EXPECT_LE(x + meter.fontMetrics().height() + meter.fontMetrics().horizontalAdvance(last),
              meter.width());
}

enum Where
{
    OnTheDisc, // over the tracks, light
    OnFree,    // on the blank's unused part, dark
    OnOverrun, // over the stretch past 80 minutes, light
};

struct TextCase
{
    const char* name;
    DiscReport report;
    QStringList texts;
    std::vector<Where> where;
};

void PrintTo(const TextCase& row, std::ostream* out)
{
    *out << row.name;
}

class MeterTexts : public ::testing::TestWithParam<TextCase>
{
};

// The used and the free time, in the capacity sentence's words, each where it
// reads: and nothing else in the bar but the segments.
TEST_P(MeterTexts, UsedAndFreeTimeOnTheBar)
{
    const TextCase& c = GetParam();
    CapacityMeter meter;
    meter.setReport(c.report);
    meter.resize(BarWidth + 2, meter.sizeHint().height());
    const QList<CapacityMeter::BarText> texts = meter.barTexts();
    QStringList words;
    for (const CapacityMeter::BarText& text : texts)
        words.append(text.text);
    EXPECT_EQ(words, c.texts);
    EXPECT_TRUE(c.report.capacityText().contains(words.join(QStringLiteral(", ")) + '.'))
        << c.report.capacityText().toStdString();
    ASSERT_EQ(texts.size(), static_cast<qsizetype>(c.where.size()));

    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale == 1 ? "at the normal scale" : "at twice the scale");
        const Picture picture = render(meter, scale);
        const double end = picture.xOf(c.report.totalSectors);
        const double end80 = std::min(picture.xOf(DiscReport::Blank80Sectors), BarWidth + 1.0);
        const QRectF bar = meter.barRect();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QRectF rect = texts[i].rect;
            SCOPED_TRACE(texts[i].text.toStdString());
            EXPECT_TRUE(bar.contains(rect));
            switch (c.where[static_cast<std::size_t>(i)]) {
            case OnTheDisc:
                EXPECT_LE(rect.right(), end + 1);
                break;
            case OnFree:
                EXPECT_GE(rect.left(), end);
                EXPECT_LE(rect.right(), end80);
                break;
            case OnOverrun:
                EXPECT_GE(rect.left(), end80 - 1);
                break;
            }
        }
        // Whatever differs from the bar's top row is a text's glyph, and
        // every text shows: light ones light, dark ones dark.
        std::vector<int> changed(static_cast<std::size_t>(texts.size()), 0);
        std::vector<int> lightest(changed.size(), 0);
        std::vector<int> darkest(changed.size(), 255);
        for (double x = bar.left() + 1; x < bar.right() - 1; x += 1.0 / scale) {
            for (double y = picture.y; y < bar.bottom() - 1; y += 1.0 / scale) {
                const QColor colour = picture.pixel(x, y);
                if (colour == picture.pixel(x, picture.y))
                    continue;
                qsizetype in = -1;
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    if (texts[i].rect.adjusted(-1, -1, 1, 1).contains(x, y))
                        in = i;
                }
                ASSERT_GE(in, 0) << "stray paint at " << x << "," << y;
                const auto at = static_cast<std::size_t>(in);
                ++changed[at];
                lightest[at] = std::max(lightest[at], colour.lightness());
                darkest[at] = std::min(darkest[at], colour.lightness());
            }
        }
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const auto at = static_cast<std::size_t>(i);
            SCOPED_TRACE(texts[i].text.toStdString());
            EXPECT_GT(changed[at], 20 * scale * scale);
            if (c.where[at] == OnFree)
                EXPECT_LT(darkest[at], 80);
            else
                EXPECT_GT(lightest[at], 230);
        }
    }
}

const TextCase TextCases[] = {
    {"Room",
     reportOfDisc(30 * Minute, {10 * Minute, 5 * Minute}),
     {"45 min 04 s used", "34 min 56 s left"},
     {OnTheDisc, OnFree}},
    // Too short to hold its own time: the used time goes after it.
    {"ShortDisc",
     reportOfDisc(2 * Minute),
     {"2 min 02 s used", "77 min 58 s left"},
     {OnFree, OnFree}},
    // Too little free room for its time: it goes over the disc's end.
    {"NearlyFull",
     reportOfDisc(40 * Minute, {38 * Minute}),
     {"78 min 04 s used", "1 min 56 s left"},
     {OnTheDisc, OnTheDisc}},
    {"TooLong",
     reportOfDisc(60 * Minute, {40 * Minute}),
     {"100 min 04 s used", "20 min 04 s too long"},
     {OnTheDisc, OnOverrun}},
    // An overrun too short for its time: that goes before the disc's end.
    {"LittleTooLong",
     reportOfDisc(60 * Minute, {30 * Minute}),
     {"90 min 04 s used", "10 min 04 s too long"},
     {OnTheDisc, OnTheDisc}},
};

INSTANTIATE_TEST_SUITE_P(Discs, MeterTexts, ::testing::ValuesIn(TextCases), CaseName());

struct LevelCase
{
    const char* name;
    DiscReport report;
    int seconds;
    const char* value;
};

void PrintTo(const LevelCase& row, std::ostream* out)
{
    *out << row.name;
}

class MeterLevel : public ::testing::TestWithParam<LevelCase>
{
};

// Screen readers meet a progress bar of the used seconds out of the blank's,
// not a nameless "filler".
TEST_P(MeterLevel, ReadAsAProgressBarOfTheBlank)
{
    CapacityMeter meter;
    meter.setReport(GetParam().report);
    meter.resize(BarWidth + 2, meter.sizeHint().height());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&meter);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    EXPECT_EQ(accessible->text(QAccessible::Name), GetParam().report.capacityText());
    EXPECT_EQ(accessible->text(QAccessible::Value).toStdString(), GetParam().value);
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), GetParam().seconds);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 80 * 60);
}

const LevelCase LevelCases[] = {
    {"Room", reportOfDisc(30 * Minute, {10 * Minute}), 40 * 60 + 4,
     "40 min 04 s used, 39 min 56 s left"},
    // A started second counts whole, as in the sentence.
    {"PartSecond", reportOfDisc(30 * Minute + 1), 30 * 60 + 3,
     "30 min 03 s used, 49 min 57 s left"},
    {"TooLong", reportOfDisc(60 * Minute, {30 * Minute}), 90 * 60 + 4,
     "90 min 04 s used, 10 min 04 s too long"},
};

INSTANTIATE_TEST_SUITE_P(Discs, MeterLevel, ::testing::ValuesIn(LevelCases), CaseName());

TEST(MeterCompact, SmallWithTheSegmentsStillInProportion)
{
    CapacityMeter meter;
    meter.setReport(reportOfDisc(40 * Minute, {20 * Minute}));
    const QSize full = meter.sizeHint();
    meter.setCompact(true);
    EXPECT_TRUE(meter.isCompact());
    EXPECT_LT(meter.sizeHint().height(), meter.fontMetrics().height());
    EXPECT_LT(meter.sizeHint().width(), full.width());
    EXPECT_LE(meter.minimumSizeHint().width(), meter.sizeHint().width());

    meter.resize(162, meter.sizeHint().height());
    const QImage image = meter.grab().toImage();
    const int y = meter.height() / 2;
    // 160 pixels for 80 minutes: 2 pixels a minute.
    EXPECT_EQ(image.pixelColor(1 + 40, y), CapacityMeter::dataColor());
    EXPECT_EQ(image.pixelColor(1 + 100, y), CapacityMeter::audioColor());
    EXPECT_EQ(image.pixelColor(1 + 140, y), meter.palette().color(QPalette::Base));
}

template <typename Widget> Widget* child(const QWidget& parent, const char* name)
{
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

TEST(ReportMeter, UnderTheTrackTableGrowingWithTheDialog)
{
    const DiscReport report = reportOfDisc(40 * Minute, {37 * Minute});
    DiscReportDialog dialog(report);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* meter = child<CapacityMeter>(dialog, "capacityMeter");
    ASSERT_NE(meter, nullptr);
    auto* table = child<QTableWidget>(dialog, "trackTable");
    auto* total = child<QLabel>(dialog, "totalLength");
    EXPECT_GE(meter->y(), table->geometry().bottom());
    EXPECT_LE(meter->geometry().bottom(), total->y());
    EXPECT_EQ(meter->width(), table->width());
    EXPECT_EQ(meter->accessibleName(), report.capacityText());

    const int before = meter->width();
    dialog.resize(dialog.width() + 200, dialog.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(meter->width(), before + 200);
}

} // namespace
