#pragma once

#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

// Where the pictures under ":/art/" come from: SVGs drawn at run time where Qt
// has SVG support, PNGs drawn from the same SVGs at build time elsewhere. Each
// build links one of ArtSource_svg.cpp and ArtSource_png.cpp.

// The picture's own size (only its proportions matter); empty where the
// resources hold no picture of that name.
QSize artSize(const QString& name);

// Draws the picture stretched over `area`; nothing where there is none.
void drawArt(QPainter& painter, const QString& name, const QRectF& area);
