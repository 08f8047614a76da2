// Renders the logo to a PNG for builds of the app without Qt Svg, which draw the logo from this
// picture instead. Runs in the Linux build.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    const int side = argc == 4 ? QByteArray(argv[3]).toInt() : 0;
    if (argc != 4 || side < 16 || side > 4096) {
        std::fprintf(stderr, "usage: render_png LOGO.svg OUT.png SIDE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_png: cannot read %s\n", argv[1]);
        return 1;
    }
    // The logo's own aspect, `side` pixels along its longer edge.
    const QSizeF logo = renderer.defaultSize().isEmpty() ? QSizeF(1, 1) : QSizeF(renderer.defaultSize());
    const QSize px = (logo * (side / std::max(logo.width(), logo.height()))).toSize();
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(px)));
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG", 9)) {
        std::fprintf(stderr, "render_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
