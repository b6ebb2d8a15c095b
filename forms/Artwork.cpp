#include "forms/Artwork.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap artwork(const QString& name, const QSize& size, qreal pixelRatio, Qt::AspectRatioMode mode)
{
    QSvgRenderer renderer(QStringLiteral(":/art/%1.svg").arg(name));
    QPixmap pixmap(size * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        QSizeF drawn = QSizeF(size);
        if (mode != Qt::IgnoreAspectRatio)
            drawn = QSizeF(renderer.defaultSize()).scaled(drawn, mode);
        const QPointF corner((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2);
        renderer.render(&painter, QRectF(corner, drawn));
    }
    return pixmap;
}

QIcon programIcon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(artwork(QStringLiteral("icon"), QSize(side, side)));
    return icon;
}
