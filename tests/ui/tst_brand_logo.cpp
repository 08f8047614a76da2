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

    // The window icon is drawn when asked for; each size must still hold the whole logo.
    void iconHoldsTheLogoAtEverySize_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("side");
        QTest::newRow("smallest") << 16 << 16;
        QTest::newRow("between two drawn sizes") << 40 << 40;
        QTest::newRow("largest") << 256 << 256;
        QTest::newRow("above the largest") << 512 << 256;
    }
    void iconHoldsTheLogoAtEverySize()
    {
        QFETCH(int, asked);
        QFETCH(int, side);
        const QIcon icon = BrandLogo::icon();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes().size(), 7);
        const QImage image = icon.pixmap(QSize(asked, asked), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(side / 2, side / 2)), 255);
        // The same pixels on every request: nothing of it is left to a cache.
        QCOMPARE(icon.pixmap(QSize(asked, asked), 1.0).toImage().convertToFormat(QImage::Format_ARGB32), image);
    }
};

QTEST_MAIN(TestBrandLogo)
#include "tst_brand_logo.moc"
