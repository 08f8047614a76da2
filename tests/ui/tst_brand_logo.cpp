// The logo drawn from the PNG rendered at build time, which builds without Qt Svg show: the same
// picture as the SVG's, at the logo's aspect.

#include "widgets/brand_logo.h"

#include <QApplication>
#include <QTest>

using vornix::ui::BrandLogo;

class TestBrandLogo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pictureMatchesTheSvg_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("dpr");
        QTest::newRow("drawer") << 26.0 << 1.0;
        QTest::newRow("balance card at 2x: the largest use") << 210.0 << 2.0;
    }
    void pictureMatchesTheSvg()
    {
        QFETCH(double, height);
        QFETCH(double, dpr);
        const QImage picture = BrandLogo::picturePixmap(height, dpr).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage svg = BrandLogo::pixmap(height, dpr).toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), svg.size());  // the same aspect and size
        QCOMPARE(picture.height(), int(std::ceil(height * dpr)));
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);  // rounded corner
        QCOMPARE(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 255);
        // Pixel for pixel close to the SVG's rendering.
        double difference = 0;
        for (int y = 0; y < svg.height(); ++y)
            for (int x = 0; x < svg.width(); ++x) {
                const QRgb a = picture.pixel(x, y), b = svg.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
                              std::abs(qAlpha(a) - qAlpha(b));
            }
        difference /= 4.0 * svg.width() * svg.height();
        QVERIFY2(difference < 4, qPrintable(QString::number(difference)));
    }
};

QTEST_MAIN(TestBrandLogo)
#include "tst_brand_logo.moc"
