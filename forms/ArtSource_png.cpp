#include "forms/ArtSource.h"

#include <QImage>
#include <QPainter>

namespace {

// Drawn at least twice the size the forms show them, so only ever scaled down.
QImage picture(const QString& name)
{
    return QImage(QStringLiteral(":/art/%1.png").arg(name));
}

} // namespace

QSize artSize(const QString& name)
{
    return picture(name).size();
}

void drawArt(QPainter& painter, const QString& name, const QRectF& area)
{
    const QImage image = picture(name);
    if (image.isNull())
        return;
    const QSize pixels = (area.size() * painter.device()->devicePixelRatioF()).toSize();
    if (pixels.isEmpty())
        return;
    painter.drawImage(area, image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
