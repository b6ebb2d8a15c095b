#pragma once

#include "core/DiscReport.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <utility>

class QPainter;

// How full a blank a disc makes, as a picture: a bar along the disc's minutes
// with one segment per track in track order (data and audio in their own
// colours, the gaps as thin separators), the used and the free time written
// on it, the 74- and 80-minute marks, and what lies past 80 minutes in the
// error colour. Under the bar, a minute scale with the stretch from 74 to 80
// minutes in the warning colour, and a legend of the colours. The bar is 80
// minutes long, or as long as the disc when it is longer, so an overrun shows.
// A track of unknown length takes a hatched stretch of a fixed width. Screen
// readers meet a progress bar: named by the report's capacity sentence, its
// value the used seconds out of the 80-minute blank's.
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
    // The bar inside its frame, in the widget's pixels.
    QRectF barRect() const;
    // The tops of the scale's labels and of the legend, a line of text each.
    double scaleTop() const;
    double legendTop() const;

    // A text written on the bar, and where.
    struct BarText
    {
        QString text;
        QRectF rect;
        QColor colour;
    };
    // The used time, then the free time or the overrun, each where it fits
    // (none in the compact bar).
    QList<BarText> barTexts() const;

    // Seconds the disc takes, a started one counted whole, and the blank's.
    qint64 usedSeconds() const;
    static qint64 blankSeconds();

    static QColor dataColor();
    static QColor audioColor();
    // Whatever lies past the end of an 80-minute blank.
    static QColor overColor();
    // The stretch from 74 to 80 minutes, which only an 80-minute blank holds.
    static QColor warningColor();
    // Text on the data, audio and overrun colours.
    static QColor textOnColour();
    // The legend's entries in their order: each colour and what it stands for.
    static QList<std::pair<QColor, QString>> legend();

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

    QList<Piece> pieces() const;
    // Where the disc reaches `sector`, unknown stretches before it included.
    double xAt(const QList<Piece>& pieces, qint64 sector) const;
    double scale(const QRectF& bar) const;
    double unknownWidth(const QRectF& bar) const;
    // The separators' rectangles: every gap, and every border of two tracks.
    QList<QRectF> separators(const QList<Piece>& pieces) const;
    void drawMarks(QPainter& painter, const QList<Piece>& pieces) const;
    void drawScale(QPainter& painter, const QList<Piece>& pieces) const;
    void drawLegend(QPainter& painter) const;

    QList<DiscReport::Span> m_spans;
    qint64 m_knownSectors = 0;
    int m_unknown = 0;
    QString m_sentence;
    // The sentence's halves: "45 min 04 s used", "34 min 56 s left".
    QString m_usedText;
    QString m_roomText;
    bool m_compact = false;
};
