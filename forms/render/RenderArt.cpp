// pellidor_render_art SVG OUT: draws one of the program's SVG pictures, for
// builds whose Qt has no SVG support. Run by the build, on the build host.
// OUT.png: one picture, large enough (twice the SVG's own size, and at least
// 256 pixels along its longer side) that the program only ever scales it down.
// OUT.ico: the sizes Windows shows a program's icon at, each drawn from the
// SVG itself so that the small ones stay sharp.

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QImage draw(QSvgRenderer& renderer, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

void append16(QByteArray& bytes, quint16 value)
{
    char le[2];
    qToLittleEndian(value, le);
    bytes.append(le, 2);
}

void append32(QByteArray& bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

// An icon file whose images are PNGs, as Windows reads them since Vista:
// a header, one 16-byte entry per image, then the images.
bool writeIcon(QSvgRenderer& renderer, const QString& path)
{
    const int sizes[] = {16, 24, 32, 48, 64, 256};
    std::vector<QByteArray> pngs;
    for (int side : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!draw(renderer, QSize(side, side)).save(&buffer, "PNG"))
            return false;
        pngs.push_back(png);
    }
    QByteArray icon;
    append16(icon, 0); // reserved
    append16(icon, 1); // an icon, not a cursor
    append16(icon, static_cast<quint16>(pngs.size()));
    quint32 offset = static_cast<quint32>(6 + 16 * pngs.size());
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const int side = sizes[i];
        icon.append(static_cast<char>(side == 256 ? 0 : side)); // 0 stands for 256
        icon.append(static_cast<char>(side == 256 ? 0 : side));
        icon.append('\0');  // no palette
        icon.append('\0');  // reserved
        append16(icon, 1);  // colour planes
        append16(icon, 32); // bits per pixel
        append32(icon, static_cast<quint32>(pngs[i].size()));
        append32(icon, offset);
        offset += static_cast<quint32>(pngs[i].size());
    }
    for (const QByteArray& png : pngs)
        icon += png;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(icon) == icon.size();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pellidor_render_art SVG OUT.png|OUT.ico\n");
        return 2;
    }
    // Text in a picture needs the fonts of a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QSvgRenderer renderer(svg);
    const QSize own = renderer.defaultSize();
    if (!renderer.isValid() || own.isEmpty()) {
        std::fprintf(stderr, "pellidor_render_art: cannot read %s\n", argv[1]);
        return 1;
    }
    bool written = false;
    if (out.endsWith(QLatin1String(".ico"))) {
        written = writeIcon(renderer, out);
    } else {
        const int longer = std::max(own.width(), own.height());
        const int scale = std::max(2, static_cast<int>(std::ceil(256.0 / longer)));
        written = draw(renderer, own * scale).save(out, "PNG");
    }
    if (!written) {
        std::fprintf(stderr, "pellidor_render_art: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
