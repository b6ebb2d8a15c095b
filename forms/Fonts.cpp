#include "forms/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

namespace {

// Measured against its button at 96 DPI (15 twips a pixel), less the room a
// push button's frame and margins take.
bool captionFits(const QFont& font, const QString& caption, int buttonWidthTwips)
{
    constexpr int frameAndMargins = 12;
    return QFontMetrics(font).horizontalAdvance(caption) + frameAndMargins <= buttonWidthTwips / 15;
}

} // namespace

QFont formFont(const QString& tightestCaption, int buttonWidthTwips)
{
    QFont font = QApplication::font();
    font.setPointSizeF(8.0);
    if (captionFits(font, tightestCaption, buttonWidthTwips))
        return font;
    // A wide default face (DejaVu Sans) does not fit at 8 pt; an Arial-metric
    // face does, and is what the forms were drawn with.
    for (const char* family : {"Arial", "Liberation Sans", "Helvetica"}) {
        const QFont candidate(QString::fromLatin1(family), 8);
        if (captionFits(candidate, tightestCaption, buttonWidthTwips))
            return candidate;
    }
    while (!captionFits(font, tightestCaption, buttonWidthTwips) && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

QFont sheetFont()
{
    // Asking for a missing face does not give a fixed-pitch one everywhere: on
    // Windows (and under Wine, which has no "Courier New") Qt's substitute and
    // even its system fixed font can come out as a proportional serif face.
    // So take the first fixed-pitch face the font database really holds:
    // Courier New, or one drawn to its metrics, or Windows' own console faces.
    const QStringList installed = QFontDatabase::families();
    for (const char* name : {"Courier New", "Liberation Mono", "Cousine", "Consolas",
                             "Lucida Console", "DejaVu Sans Mono"}) {
        const QString family = QString::fromLatin1(name);
        if (installed.contains(family, Qt::CaseInsensitive) &&
            QFontDatabase::isFixedPitch(family)) {
            QFont font(family, 9);
            font.setStyleHint(QFont::TypeWriter);
            return font;
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    return font;
}

QFont largeFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(14.25);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
