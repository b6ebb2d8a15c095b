#include "forms/ArtSource.h"

#include <QHash>
#include <QSvgRenderer>
#include <memory>

namespace {

// Each picture parsed once, at its first use, and kept: an icon asked for at
// several sizes draws them all from the one parse. Pictures are drawn on the
// window's thread only.
QSvgRenderer* parsed(const QString& name)
{
    static auto* const pictures = new QHash<QString, std::shared_ptr<QSvgRenderer>>;
    auto found = pictures->find(name);
    if (found == pictures->end()) {
        auto renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/art/%1.svg").arg(name));
        found = pictures->insert(name, renderer->isValid() ? renderer : nullptr);
    }
    return found->get();
}

} // namespace

QSize artSize(const QString& name)
{
    const QSvgRenderer* renderer = parsed(name);
    return renderer ? renderer->defaultSize() : QSize();
}

void drawArt(QPainter& painter, const QString& name, const QRectF& area)
{
    if (QSvgRenderer* renderer = parsed(name))
        renderer->render(&painter, area);
}
