// Renders the logo to the Windows program's icon: one 256 x 256 image, 32 bits per pixel with
// alpha, in an .ico file. Runs in the Linux build, since the Windows build has no Qt.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr int side = 256;

void put16(QByteArray& out, quint16 value)
{
    value = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&value), 2);
}

void put32(QByteArray& out, quint32 value)
{
    value = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&value), 4);
}

QByteArray icoOf(const QImage& image)
{
    const int maskRow = side / 8;  // one bit a pixel, rows already a multiple of 4 bytes
    const quint32 pixelBytes = side * side * 4;
    const quint32 imageBytes = 40 + pixelBytes + maskRow * side;

    QByteArray out;
    put16(out, 0);  // icon directory
    put16(out, 1);
    put16(out, 1);
    out.append(char(0)).append(char(0)).append(char(0)).append(char(0));  // 256 x 256, no palette
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, imageBytes);
    put32(out, 6 + 16);

    put32(out, 40);  // bitmap header: the height counts the colour and the mask rows
    put32(out, side);
    put32(out, side * 2);
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, pixelBytes + maskRow * side);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = side - 1; y >= 0; --y) {  // bottom-up, BGRA with straight alpha
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            out.append(char(qBlue(row[x]))).append(char(qGreen(row[x]))).append(char(qRed(row[x]))).append(char(qAlpha(row[x])));
        }
    }
    out.append(QByteArray(maskRow * side, '\0'));  // the alpha channel decides; the mask shows all
    return out;
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_icon LOGO.svg OUT.ico\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(icoOf(image.convertToFormat(QImage::Format_ARGB32))) < 0) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
