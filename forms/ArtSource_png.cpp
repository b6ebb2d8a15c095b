#include "forms/ArtSource.h"

#include <QHash>
#include <QImage>
#include <QPainter>

namespace {

// Drawn at least twice the size the forms show them, so only ever scaled down.
// Each read once and kept; pictures are drawn on the window's thread only.
const QImage& picture(const QString& name)
{
    static auto* const pictures = new QHash<QString, QImage>;
    auto found = pictures->find(name);
    if (found == pictures->end())
        found = pictures->insert(name, QImage(QStringLiteral(":/art/%1.png").arg(name)));
    return *found;
}

} // namespace

QSize artSize(const QString& name)
{
    return picture(name).size();
}

void drawArt(QPainter& painter, const QString& name, const QRectF& area)
{
    const QImage& image = picture(name);
    if (image.isNull())
        return;
    const QSize pixels = (area.size() * painter.device()->devicePixelRatioF()).toSize();
    if (pixels.isEmpty())
        return;
    painter.drawImage(area, image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
