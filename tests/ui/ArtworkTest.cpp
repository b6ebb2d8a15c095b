// The pictures the forms show are really drawn, whether the build carries them
// as SVGs or as PNGs made from them at build time (PELLIDOR_SVG_ART=OFF, as on
// Windows): a resource under the wrong name would leave a blank, not a failure.

#include "forms/Artwork.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Share of the picture's pixels that are not fully transparent.
double coverage(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    qsizetype opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return static_cast<double>(opaque) / static_cast<double>(image.width() * image.height());
}

class ShippedPicture : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ShippedPicture, IsDrawnAtAnySizeAndPixelRatio)
{
    const QString name = QString::fromLatin1(GetParam());
    for (const QSize size : {QSize(16, 16), QSize(49, 33), QSize(416, 200)}) {
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = artwork(name, size, ratio);
            EXPECT_EQ(pixmap.size(), size * ratio) << GetParam();
            EXPECT_GT(coverage(pixmap), 0.02) << GetParam() << " at " << size.width() << "x"
                                              << size.height() << " ratio " << ratio;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Artwork, ShippedPicture,
                         ::testing::Values("icon", "picture", "about-back", "about-title", "ok",
                                           "flag-japan", "flag-taiwan", "flag-usa", "flag-brazil",
                                           "flag-korea", "folder-open", "folder-closed"));

TEST(Artwork, KeepingProportionsLeavesTheMarginsClear)
{
    // The 2:1 background centred in a square: the top and bottom quarters stay clear.
    const QPixmap pixmap =
        artwork(QStringLiteral("about-back"), QSize(100, 100), 1.0, Qt::KeepAspectRatio);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(50, 5)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 94)), 0);
    EXPECT_GT(qAlpha(image.pixel(50, 50)), 0);
}

TEST(Artwork, AnUnknownNameGivesAClearPictureOfTheSize)
{
    const QPixmap pixmap = artwork(QStringLiteral("no-such-picture"), QSize(30, 20));
    EXPECT_EQ(pixmap.size(), QSize(30, 20));
    EXPECT_EQ(coverage(pixmap), 0.0);
}

} // namespace
