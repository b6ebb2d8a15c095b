#include "ui/CapacityMeter.h"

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
constexpr int TickLength = 3;

QString markLabel(qint64 sectors)
{
    return QStringLiteral("%1 min").arg(sectors / (60 * DiscReport::SectorsPerSecond));
}

} // namespace

CapacityMeter::CapacityMeter(QWidget* parent) : QWidget(parent)
{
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
    QStringList parts;
    for (const DiscReport::Span& span : m_spans)
        parts.append(span.text);
    setAccessibleName(m_sentence);
    setAccessibleDescription(parts.isEmpty() ? QString()
                                             : parts.join(QStringLiteral("; ")) + QLatin1Char('.'));
    update();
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
            metrics.height() + 2 * FrameWidth + TickLength + metrics.height()};
}

QSize CapacityMeter::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    if (m_compact)
        return {metrics.averageCharWidth() * 4, sizeHint().height()};
    // Room for both marks' labels side by side.
    return {2 * metrics.horizontalAdvance(markLabel(DiscReport::Blank80Sectors)) +
                2 * metrics.averageCharWidth(),
            sizeHint().height()};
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

QRectF CapacityMeter::barRect() const
{
    const int height = m_compact ? this->height() : fontMetrics().height() + 2 * FrameWidth;
    return QRectF(0, 0, width(), height).adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth);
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
    drawMarks(painter, all);
}

void CapacityMeter::drawMarks(QPainter& painter, const QList<Piece>& pieces) const
{
    const QRectF bar = barRect();
    const QColor ink = palette().color(QPalette::WindowText);
    const QFontMetrics metrics = fontMetrics();
    const double gap = metrics.averageCharWidth();
    double labelsFrom = width(); // the left edge of the label drawn last
    // The 80-minute mark first, so the 74-minute one gives way to it.
    for (const qint64 mark : {DiscReport::Blank80Sectors, DiscReport::Blank74Sectors}) {
        const double x = std::min(xAt(pieces, mark), bar.right() - SeparatorWidth / 2);
        const double tick = m_compact ? 0 : FrameWidth + TickLength;
        painter.fillRect(
            QRectF(x - SeparatorWidth / 2, bar.top(), SeparatorWidth, bar.height() + tick), ink);
        if (m_compact)
            continue;
        const QString text = markLabel(mark);
        const double textWidth = metrics.horizontalAdvance(text);
        const double latest = labelsFrom - textWidth;
        if (latest < 0)
            break; // no room left for it
        const double left = std::clamp(x - textWidth / 2, 0.0, latest);
        painter.setPen(ink);
        painter.drawText(QRectF(left, bar.bottom() + tick, textWidth, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop, text);
        labelsFrom = left - gap;
    }
}
