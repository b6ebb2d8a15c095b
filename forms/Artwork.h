#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's own pictures, drawn from the vector images in its resources
// at whatever size and pixel ratio they are shown.
// KeepAspectRatio centres the picture in `size`; IgnoreAspectRatio stretches it.
QPixmap artwork(const QString& name, const QSize& size, qreal pixelRatio = 1.0,
                Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio);
QIcon programIcon();
