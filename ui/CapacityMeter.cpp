#include "ui/CapacityMeter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QPainter>
#include <QStringList>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {

// Logical pixels; twice as many device pixels at twice the scale.
constexpr double SeparatorWidth = 1;
constexpr int FrameWidth = 1;
constexpr int TickLength = 4;
// Room above and below the texts written on the bar.
constexpr int BarPadding = 3;
constexpr int LegendGap = 3;
constexpr qint64 MinuteSectors = 60 * DiscReport::SectorsPerSecond;
constexpr qint64 ScaleStep = 10 * MinuteSectors;

QString markLabel(qint64 sectors)
{
    return QStringLiteral("%1 min").arg(sectors / MinuteSectors);
}

// A progress bar to screen readers, which then say how full the disc is,
// where a plain widget is a nameless "filler".
class MeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit MeterAccessible(CapacityMeter* meter)
        : QAccessibleWidget(meter, QAccessible::ProgressBar)
    {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text text) const override
    {
        // The words on the bar, not a bare number of seconds.
        if (text == QAccessible::Value) {
            const QList<CapacityMeter::BarText> written = meter()->barTexts();
            QStringList words;
            for (const CapacityMeter::BarText& piece : written)
                words.append(piece.text);
            return words.join(QStringLiteral(", "));
        }
        return QAccessibleWidget::text(text);
    }

    QVariant currentValue() const override { return meter()->usedSeconds(); }
    void setCurrentValue(const QVariant&) override {} // it only shows
    QVariant maximumValue() const override { return CapacityMeter::blankSeconds(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    CapacityMeter* meter() const { return static_cast<CapacityMeter*>(widget()); }
};

QAccessibleInterface* meterAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("CapacityMeter") && object && object->isWidgetType())
        return new MeterAccessible(static_cast<CapacityMeter*>(object));
    return nullptr;
}

} // namespace

CapacityMeter::CapacityMeter(QWidget* parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(meterAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setReport(DiscReport{});
}

void CapacityMeter::setReport(const DiscReport& report)
{
    m_spans = report.spans();
    m_knownSectors = report.totalSectors;
    m_unknown =
        static_cast<int>(std::count_if(m_spans.begin(), m_spans.end(),
                                       [](const DiscReport::Span& span) { return !span.sectors; }));
    m_sentence = report.capacityText();
    // The bar writes the sentence's own words, "… blank: USED, ROOM.", so
    // that the two never tell different times.
    const qsizetype colon = m_sentence.indexOf(QStringLiteral(": "));
    QString times = colon < 0 ? QString() : m_sentence.mid(colon + 2);
    if (times.endsWith(QLatin1Char('.')))
        times.chop(1);
    const QStringList halves = times.split(QStringLiteral(", "));
    m_usedText = halves.size() == 2 ? halves[0] : QString();
    m_roomText = halves.size() == 2 ? halves[1] : QString();
    QStringList parts;
    for (const DiscReport::Span& span : m_spans)
        parts.append(span.text);
    setAccessibleName(m_sentence);
    setAccessibleDescription(parts.isEmpty() ? QString()
                                             : parts.join(QStringLiteral("; ")) + QLatin1Char('.'));
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, usedSeconds());
        QAccessible::updateAccessibility(&changed);
    }
    update();
}

qint64 CapacityMeter::usedSeconds() const
{
    return (m_knownSectors + DiscReport::SectorsPerSecond - 1) / DiscReport::SectorsPerSecond;
}

qint64 CapacityMeter::blankSeconds()
{
    return DiscReport::Blank80Sectors / DiscReport::SectorsPerSecond;
}

void CapacityMeter::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

QSize CapacityMeter::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    if (m_compact)
        return {metrics.averageCharWidth() * 12, std::max(6, metrics.height() / 2)};
    return {metrics.averageCharWidth() * 48,
            static_cast<int>(std::ceil(legendTop())) + metrics.height()};
}

QSize CapacityMeter::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    if (m_compact)
        return {metrics.averageCharWidth() * 4, sizeHint().height()};
    // Room for both marks' labels side by side, and for the legend.
    double legendWidth = 0;
    for (const auto& [colour, text] : legend())
        legendWidth +=
            metrics.height() + metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth();
    const int marks = 2 * metrics.horizontalAdvance(markLabel(DiscReport::Blank80Sectors)) +
                      2 * metrics.averageCharWidth();
    return {std::max(marks, static_cast<int>(std::ceil(legendWidth))), sizeHint().height()};
}

qint64 CapacityMeter::fullSectors() const
{
    return std::max(DiscReport::Blank80Sectors, m_knownSectors);
}

QColor CapacityMeter::dataColor()
{
    return QColor(0x2f, 0x6d, 0xb5);
}

QColor CapacityMeter::audioColor()
{
    return QColor(0x3f, 0x9b, 0x4a);
}

QColor CapacityMeter::overColor()
{
    return QColor(0xd0, 0x30, 0x30);
}

QColor CapacityMeter::warningColor()
{
    return QColor(0xe8, 0xa3, 0x17);
}

QColor CapacityMeter::textOnColour()
{
    return QColor(Qt::white);
}

QList<std::pair<QColor, QString>> CapacityMeter::legend()
{
    return {{dataColor(), QStringLiteral("Data")},
            {audioColor(), QStringLiteral("Audio")},
            {warningColor(), QStringLiteral("Needs an 80-minute blank")},
            {overColor(), QStringLiteral("Past 80 minutes")}};
}

QRectF CapacityMeter::barRect() const
{
    const int height =
        m_compact ? this->height() : fontMetrics().height() + 2 * BarPadding + 2 * FrameWidth;
    return QRectF(0, 0, width(), height).adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth);
}

double CapacityMeter::scaleTop() const
{
    return barRect().bottom() + FrameWidth + TickLength;
}

double CapacityMeter::legendTop() const
{
    return scaleTop() + fontMetrics().height() + LegendGap;
}

double CapacityMeter::unknownWidth(const QRectF& bar) const
{
    // As wide as the bar is high, but never more than half of it for them all.
    if (m_unknown == 0)
        return 0;
    return std::min(bar.height(), bar.width() / (2.0 * m_unknown));
}

double CapacityMeter::scale(const QRectF& bar) const
{
    return std::max(0.0, bar.width() - m_unknown * unknownWidth(bar)) /
           static_cast<double>(fullSectors());
}

QList<CapacityMeter::Piece> CapacityMeter::pieces() const
{
    const QRectF bar = barRect();
    const double perSector = scale(bar);
    const double unknown = unknownWidth(bar);
    QList<Piece> pieces;
    double x = bar.left();
    qint64 start = 0;
    for (const DiscReport::Span& span : m_spans) {
        const double width =
            span.sectors ? static_cast<double>(*span.sectors) * perSector : unknown;
        pieces.append({span, QRectF(x, bar.top(), width, bar.height()), start});
        x += width;
        start += span.sectors.value_or(0);
    }
    return pieces;
}

double CapacityMeter::xAt(const QList<Piece>& pieces, qint64 sector) const
{
    const QRectF bar = barRect();
    for (const Piece& piece : pieces) {
        // A mark falls before an unknown stretch that starts where it is.
        if (!piece.span.sectors ? sector <= piece.start
                                : sector <= piece.start + *piece.span.sectors)
            return piece.rect.left() + static_cast<double>(sector - piece.start) * scale(bar);
    }
    const double end = pieces.isEmpty() ? bar.left() : pieces.last().rect.right();
    return end + static_cast<double>(sector - m_knownSectors) * scale(bar);
}

QList<QRectF> CapacityMeter::separators(const QList<Piece>& pieces) const
{
    const auto line = [](const QRectF& rect, double x) {
        return QRectF(x - SeparatorWidth / 2, rect.top(), SeparatorWidth, rect.height());
    };
    QList<QRectF> found;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (piece.span.kind == DiscReport::Span::Gap) {
            found.append(piece.rect.width() >= SeparatorWidth
                             ? piece.rect
                             : line(piece.rect, piece.rect.center().x()));
        } else if (i > 0 && pieces[i - 1].span.kind != DiscReport::Span::Gap) {
            found.append(line(piece.rect, piece.rect.left()));
        }
    }
    return found;
}

QString CapacityMeter::toolTipAt(const QPoint& pos) const
{
    if (!rect().contains(pos))
        return {};
    const QPointF centre = QPointF(pos) + QPointF(0.5, 0.5);
    const QList<Piece> all = pieces();
    // Gaps first, drawn over the tracks' ends, and a pixel wider either side
    // than drawn so that a pointer finds them.
    for (const Piece& piece : all) {
        if (piece.span.kind != DiscReport::Span::Gap)
            continue;
        const double x = piece.rect.center().x();
        const double half = std::max(piece.rect.width(), SeparatorWidth) / 2 + 1;
        if (std::abs(centre.x() - x) < half && centre.y() < piece.rect.bottom())
            return piece.span.text;
    }
    for (const Piece& piece : all) {
        if (piece.span.kind != DiscReport::Span::Gap && piece.rect.contains(centre))
            return piece.span.text;
    }
    return m_sentence;
}

bool CapacityMeter::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void CapacityMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bar = barRect();
    const QColor base = palette().color(QPalette::Base);
    painter.fillRect(bar, base);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(bar.adjusted(-FrameWidth, -FrameWidth, 0, 0));

    const QList<Piece> all = pieces();
    const double end80 = xAt(all, DiscReport::Blank80Sectors);
    for (const Piece& piece : all) {
        if (piece.span.kind == DiscReport::Span::Gap)
            continue;
        const QColor colour =
            piece.span.kind == DiscReport::Span::Data ? dataColor() : audioColor();
        if (!piece.span.sectors) {
            const QColor hatch = piece.rect.left() >= end80 ? overColor() : colour;
            painter.fillRect(piece.rect, QBrush(hatch, Qt::BDiagPattern));
            continue;
        }
        const double split = std::clamp(end80, piece.rect.left(), piece.rect.right());
        painter.fillRect(QRectF(piece.rect.topLeft(), QPointF(split, piece.rect.bottom())), colour);
        if (split < piece.rect.right())
            painter.fillRect(QRectF(QPointF(split, piece.rect.top()), piece.rect.bottomRight()),
                             overColor());
    }
    for (const QRectF& separator : separators(all))
        painter.fillRect(separator, base);
    if (!m_compact)
        drawScale(painter, all);
    drawMarks(painter, all);
    for (const BarText& text : barTexts()) {
        painter.setPen(text.colour);
        painter.drawText(text.rect, Qt::AlignCenter, text.text);
    }
    if (!m_compact)
        drawLegend(painter);
}

QList<CapacityMeter::BarText> CapacityMeter::barTexts() const
{
    if (m_compact || m_usedText.isEmpty())
        return {};
    const QRectF bar = barRect();
    const QFontMetrics metrics = fontMetrics();
    const double pad = metrics.averageCharWidth();
    const QList<Piece> all = pieces();
    const double end = all.isEmpty() ? bar.left() : all.last().rect.right();
    const double end80 = std::min(xAt(all, DiscReport::Blank80Sectors), bar.right());
    const QColor ink = palette().color(QPalette::WindowText);
    const auto sized = [&](const QString& text) {
        return QRectF(0, bar.top() + BarPadding, metrics.horizontalAdvance(text) + 1.0,
                      metrics.height());
    };
    const auto fits = [&](const QRectF& rect, double from, double to) {
        return rect.width() + 2 * pad <= to - from;
    };
    const auto centred = [](QRectF rect, double from, double to) {
        rect.moveLeft((from + to - rect.width()) / 2);
        return rect;
    };

    // The used time on the disc's own stretch, else on the free part after it;
    // the rest in the free part (or the overrun), else just before the disc's end.
    QRectF used = sized(m_usedText);
    QRectF room = sized(m_roomText);
    QColor usedColour = textOnColour();
    QColor roomColour = end > end80 ? textOnColour() : ink;
    const double roomFrom = end > end80 ? end80 : end;
    const double roomTo = end > end80 ? end : end80;
    bool usedInside = fits(used, bar.left(), end);
    if (usedInside) {
        used = centred(used, bar.left(), end);
    } else {
        used.moveLeft(end + pad);
        usedColour = ink;
    }
    if (usedInside && fits(room, roomFrom, roomTo)) {
        room = centred(room, roomFrom, roomTo);
    } else if (usedInside || end > end80) {
        // Over the disc's last stretch, light on its colours.
        room.moveRight(end - pad);
        roomColour = textOnColour();
    } else {
        room.moveRight(end80 - pad);
    }
    QList<BarText> texts;
    const auto keep = [&](const QString& text, const QRectF& rect, const QColor& colour) {
        // Never over a hatched stretch, where no text reads.
        const bool overHatch = std::any_of(all.begin(), all.end(), [&](const Piece& piece) {
            return !piece.span.sectors && piece.rect.intersects(rect);
        });
        const bool clear = !overHatch && rect.left() >= bar.left() && rect.right() <= bar.right() &&
                           std::none_of(texts.begin(), texts.end(), [&](const BarText& other) {
                               return other.rect.adjusted(-pad, 0, pad, 0).intersects(rect);
                           });
        if (clear)
            texts.append({text, rect, colour});
    };
    keep(m_usedText, used, usedColour);
    keep(m_roomText, room, roomColour);
    return texts;
}

void CapacityMeter::drawScale(QPainter& painter, const QList<Piece>& pieces) const
{
    const QRectF bar = barRect();
    const double below = bar.bottom() + FrameWidth;
    // The stretch only an 80-minute blank holds, under the bar.
    const double from74 = xAt(pieces, DiscReport::Blank74Sectors);
    const double to80 = std::min(xAt(pieces, DiscReport::Blank80Sectors), bar.right());
    painter.fillRect(QRectF(from74, below, to80 - from74, TickLength), warningColor());

    const QColor ink = palette().color(QPalette::WindowText);
    const QFontMetrics metrics = fontMetrics();
    const double gap = metrics.averageCharWidth();
    QList<QRectF> taken;
    // The marks' labels first, the 80-minute one before the 74-minute one,
    // then the tens where they leave room.
    QList<std::pair<qint64, QString>> labels = {
        {DiscReport::Blank80Sectors, markLabel(DiscReport::Blank80Sectors)},
        {DiscReport::Blank74Sectors, markLabel(DiscReport::Blank74Sectors)}};
    for (qint64 at = 0; at <= fullSectors(); at += ScaleStep) {
        const double x = std::min(xAt(pieces, at), bar.right() - SeparatorWidth / 2);
        painter.fillRect(QRectF(x - SeparatorWidth / 2, below, SeparatorWidth, TickLength), ink);
        if (at != DiscReport::Blank80Sectors)
            labels.append({at, QString::number(at / MinuteSectors)});
    }
    painter.setPen(ink);
    double marksFrom = width(); // the left edge of the mark's label drawn last
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const auto& [at, text] = labels[i];
        const bool mark = i < 2;
        const double x = std::min(xAt(pieces, at), bar.right() - SeparatorWidth / 2);
        const double textWidth = metrics.horizontalAdvance(text);
        // The 74-minute label gives way to the 80-minute one, to its left.
        const double latest = mark ? marksFrom - textWidth : width() - textWidth;
        const double left = std::clamp(x - textWidth / 2, 0.0, std::max(0.0, latest));
        const QRectF rect(left, scaleTop(), textWidth, metrics.height());
        const bool clear =
            latest >= 0 && std::none_of(taken.begin(), taken.end(), [&](const QRectF& other) {
                return other.adjusted(-gap, 0, gap, 0).intersects(rect);
            });
        if (!clear)
            continue;
        if (mark)
            marksFrom = left - gap;
        taken.append(rect);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
    }
}

void CapacityMeter::drawLegend(QPainter& painter) const
{
    const QFontMetrics metrics = fontMetrics();
    const double side = std::round(metrics.height() * 0.6);
    const double top = legendTop();
    double x = 0;
    painter.setPen(palette().color(QPalette::WindowText));
    for (const auto& [colour, text] : legend()) {
        painter.fillRect(QRectF(x, top + (metrics.height() - side) / 2, side, side), colour);
        x += side + metrics.averageCharWidth() / 2.0;
        const double textWidth = metrics.horizontalAdvance(text);
        painter.drawText(QRectF(x, top, textWidth + 1, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop, text);
        x += textWidth + 2 * metrics.averageCharWidth();
    }
}

void CapacityMeter::drawMarks(QPainter& painter, const QList<Piece>& pieces) const
{
    const QRectF bar = barRect();
    const QColor ink = palette().color(QPalette::WindowText);
    // Through the bar and down to the scale, whose labels name them.
    for (const qint64 mark : {DiscReport::Blank80Sectors, DiscReport::Blank74Sectors}) {
        const double x = std::min(xAt(pieces, mark), bar.right() - SeparatorWidth / 2);
        const double tick = m_compact ? 0 : FrameWidth + TickLength;
        painter.fillRect(
            QRectF(x - SeparatorWidth / 2, bar.top(), SeparatorWidth, bar.height() + tick), ink);
    }
}
