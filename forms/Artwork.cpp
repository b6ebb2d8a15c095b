/*
 * Draws resource pictures into pixmaps and wraps them as icons. artwork renders one picture at a
 * logical size and pixel ratio through ArtSource. ArtIconEngine calls artwork lazily for each size
 * and mode Qt asks for, and caches each result per engine.
 */
#include "forms/Artwork.h"

#include "forms/ArtSource.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// Scalable: it lists no sizes, so the window system asks for the ones it
// needs and a view for the one it shows, and only those are drawn.
class ArtIconEngine : public QIconEngine
{
public:
    explicit ArtIconEngine(QString name) : m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // A 16×16 rect on a device of ratio 2 asks for a 32×32 pixmap, which the ratio set next
        // maps back onto 16×16.
        QPixmap drawn = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(state);
        // State is not part of the key, so On and Off share one drawn pixmap per size and mode.
        const QString key =
            QStringLiteral("%1x%2/%3").arg(size.width()).arg(size.height()).arg(mode);
        if (const auto found = m_drawn.constFind(key); found != m_drawn.constEnd())
            return *found;
        QPixmap drawn = artwork(m_name, size);
        // Disabled and selected as the style shows any other icon.
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            // This runs only under a QApplication, whose style gives the disabled or selected
            // look; without one, every mode keeps the normal drawing.
            QStyleOption option;
            option.palette = QApplication::palette();
            drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        }
        m_drawn.insert(key, drawn);
        return drawn;
    }

    // `size` is in device pixels here.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        Q_UNUSED(scale);
        return pixmap(size, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }
    QString key() const override { return QStringLiteral("pellidor-art"); }
    QIconEngine* clone() const override { return new ArtIconEngine(*this); }
    // Never null, even for a name with no picture; such an icon draws transparent pixmaps.
    bool isNull() override { return false; }

private:
    QString m_name;
    QHash<QString, QPixmap> m_drawn;
};

} // namespace

QPixmap artwork(const QString& name, const QSize& size, qreal pixelRatio, Qt::AspectRatioMode mode)
{
    // The pixmap has size × pixelRatio device pixels, and the ratio lets the painter below work in
    // logical units of `size`.
    QPixmap pixmap(size * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    const QSize own = artSize(name);
    if (own.isEmpty())
        return pixmap;
    QPainter painter(&pixmap);
    QSizeF drawn = QSizeF(size);
    // Keeping aspect, a 200×100 picture in 64×64 draws at 64×32 with its corner at (0, 16).
    if (mode != Qt::IgnoreAspectRatio)
        drawn = QSizeF(own).scaled(drawn, mode);
    const QPointF corner((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2);
    drawArt(painter, name, QRectF(corner, drawn));
    return pixmap;
}

QIcon artIcon(const QString& name)
{
    return QIcon(new ArtIconEngine(name));
}

QIcon programIcon()
{
    return artIcon(QStringLiteral("icon"));
}
