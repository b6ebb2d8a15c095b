#include "forms/Artwork.h"

#include "forms/ArtSource.h"

#include <QPainter>

QPixmap artwork(const QString& name, const QSize& size, qreal pixelRatio, Qt::AspectRatioMode mode)
{
    QPixmap pixmap(size * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    const QSize own = artSize(name);
    if (own.isEmpty())
        return pixmap;
    QPainter painter(&pixmap);
    QSizeF drawn = QSizeF(size);
    if (mode != Qt::IgnoreAspectRatio)
        drawn = QSizeF(own).scaled(drawn, mode);
    const QPointF corner((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2);
    drawArt(painter, name, QRectF(corner, drawn));
    return pixmap;
}

QIcon programIcon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(artwork(QStringLiteral("icon"), QSize(side, side)));
    return icon;
}
