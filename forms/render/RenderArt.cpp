// pellidor_render_art SVG PNG: draws one of the program's SVG pictures as a
// PNG, for builds whose Qt has no SVG support. Run by the build, on the build
// host. The PNG is drawn large enough (twice the SVG's own size, and at least
// 256 pixels along its longer side) that the program only ever scales it down.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pellidor_render_art SVG PNG\n");
        return 2;
    }
    // Text in a picture needs the fonts of a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QString png = QString::fromLocal8Bit(argv[2]);
    QSvgRenderer renderer(svg);
    const QSize own = renderer.defaultSize();
    if (!renderer.isValid() || own.isEmpty()) {
        std::fprintf(stderr, "pellidor_render_art: cannot read %s\n", argv[1]);
        return 1;
    }
    const int longer = std::max(own.width(), own.height());
    const int scale = std::max(2, static_cast<int>(std::ceil(256.0 / longer)));

    QImage image(own * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (!image.save(png, "PNG")) {
        std::fprintf(stderr, "pellidor_render_art: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
