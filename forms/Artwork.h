#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's own pictures, drawn from the vector images in its resources
// at whatever size and pixel ratio they are shown. Each picture is read once;
// drawing belongs to the window's thread.
// KeepAspectRatio centres the picture in `size`; IgnoreAspectRatio stretches it.
QPixmap artwork(const QString& name, const QSize& size, qreal pixelRatio = 1.0,
                Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio);

// An icon of the picture that draws each size only when it is first asked for
// (painted, or handed to the window system), and keeps it.
QIcon artIcon(const QString& name);
QIcon programIcon();
