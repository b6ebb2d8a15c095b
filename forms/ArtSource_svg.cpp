#include "forms/ArtSource.h"

#include <QSvgRenderer>

namespace {

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/art/%1.svg").arg(name);
}

} // namespace

QSize artSize(const QString& name)
{
    const QSvgRenderer renderer(resourcePath(name));
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

void drawArt(QPainter& painter, const QString& name, const QRectF& area)
{
    QSvgRenderer renderer(resourcePath(name));
    if (renderer.isValid())
        renderer.render(&painter, area);
}
