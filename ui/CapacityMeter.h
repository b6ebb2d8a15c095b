#pragma once

#include "core/DiscReport.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

class QPainter;

// How full a blank a disc makes, as a picture: a bar along the disc's minutes
// with one segment per track in track order (data and audio in their own
// colours, the gaps as thin separators), the 74- and 80-minute marks, and
// what lies past 80 minutes in the error colour. The bar is 80 minutes long,
// or as long as the disc when it is longer, so an overrun shows. A track of
// unknown length takes a hatched stretch of a fixed width. Its accessible name
// is the report's capacity sentence.
class CapacityMeter : public QWidget
{
    Q_OBJECT

public:
    explicit CapacityMeter(QWidget* parent = nullptr);

    void setReport(const DiscReport& report);
    // The bar alone, without the marks' labels, small enough for a row of a list.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The bar's full length in sectors: 80 minutes, or the disc's length when longer.
    qint64 fullSectors() const;
    // What the tooltip says at `pos`: the segment there, else the capacity sentence.
    QString toolTipAt(const QPoint& pos) const;

    static QColor dataColor();
    static QColor audioColor();
    // Whatever lies past the end of an 80-minute blank.
    static QColor overColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Piece
    {
        DiscReport::Span span;
        QRectF rect;
        qint64 start = 0; // known sectors before it
    };

    QRectF barRect() const;
    QList<Piece> pieces() const;
    // Where the disc reaches `sector`, unknown stretches before it included.
    double xAt(const QList<Piece>& pieces, qint64 sector) const;
    double scale(const QRectF& bar) const;
    double unknownWidth(const QRectF& bar) const;
    // The separators' rectangles: every gap, and every border of two tracks.
    QList<QRectF> separators(const QList<Piece>& pieces) const;
    void drawMarks(QPainter& painter, const QList<Piece>& pieces) const;

    QList<DiscReport::Span> m_spans;
    qint64 m_knownSectors = 0;
    int m_unknown = 0;
    QString m_sentence;
    bool m_compact = false;
};
