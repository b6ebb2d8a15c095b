#pragma once

#include <QFont>
#include <QString>

// The font of a form: the host's face at 8 pt, or an Arial-metric one, small
// enough that `tightestCaption`, the form's tightest button caption, reads
// whole on its button `buttonWidthTwips` wide at 96 DPI.
QFont formFont(const QString& tightestCaption, int buttonWidthTwips);

// "Courier New" 9 pt; where that face is missing, the first installed fixed-pitch
// face of its metrics or of Windows' consoles, and last the host's fixed font.
QFont sheetFont();

// "Arial" 14.25 pt for the About box's large lines; fontconfig and Windows
// both stand in a metric-compatible face where Arial itself is missing.
QFont largeFont();
