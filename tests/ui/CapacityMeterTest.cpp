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
    Other,
};

const char* paintName(Paint paint)
{
    static const char* const names[] = {"data", "audio", "over", "empty", "ink", "other"};
    return names[paint];
}

struct Picture
{
    QImage image;
    QColor base;
    QColor ink;
    qint64 fullSectors;
    int y; // a row through the middle of the bar
    int scale = 1;

    Paint at(double x) const
    {
        const QColor colour = image.pixelColor(static_cast<int>(x * scale), y * scale);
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
            1 + meter.fontMetrics().height() / 2,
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
    for (int across = audioEnd + 2; across < audioEnd + 8; ++across) {
        for (int down = 2; down < picture.y * 2 - 2; ++down) {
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
