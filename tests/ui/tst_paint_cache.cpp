// Labels and buttons that keep their picture between paints must look exactly like the Qt
// widgets they stand in for, and follow every change of what they show.
#include "widgets/paint_cache.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

#include <functional>

using namespace vornix::ui;

// Lets QTest use a std::function as a column type.
Q_DECLARE_METATYPE(std::function<void(QWidget*)>)

namespace {

using Change = std::function<void(QWidget*)>;

// The widget's own picture over white, as the screen shows it.
QImage shown(QWidget* w)
{
    // Rendering into a white-filled image compares each widget as the screen shows it.
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    w->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The largest difference of a channel, and whether `image` has anything on it but white.
int worstDifference(const QImage& a, const QImage& b)
{
    // Different sizes start at 255, so they always exceed the tolerance; only the shared area is
    // compared, and alpha is ignored.
    int worst = a.size() == b.size() ? 0 : 255;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

bool inked(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

// A cached widget and the plain Qt one side by side, set up alike, shown; `change` is applied
// to both after the cached one has painted once.
void compareAfter(QWidget* cached, QWidget* plain, const Change& setUp, const Change& change)
{
    // The layout reparents both widgets to the window, so they are destroyed with it.
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->addWidget(cached);
    row->addWidget(plain);
    for (QWidget* w : {cached, plain}) {
        setUp(w);
        w->setFixedSize(220, 60);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Checking the rendered image makes the cached widget paint once before the change.
    QVERIFY(inked(shown(cached)));  // its picture is now kept
    if (change) {
        change(cached);
        change(plain);
    }
    const QImage got = shown(cached);
    const QImage expected = shown(plain);
    QVERIFY(inked(expected));
    // Text blended over white directly or through a kept transparent picture: a hair apart.
    const int worst = worstDifference(got, expected);
    // A tolerance of 3 per channel; anything more counts as a real difference.
    QVERIFY2(worst <= 3, qPrintable(QStringLiteral("differs by %1").arg(worst)));
}

QIcon dot(const QColor& color)
{
    // A 24 by 24 transparent pixmap holding an antialiased 20 pixel disc.
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(2, 2, 20, 20));
    p.end();
    return QIcon(pm);
}

// Unchecked casts: each caller passes only labels or buttons.
QLabel* asLabel(QWidget* w) { return static_cast<QLabel*>(w); }
QAbstractButton* asButton(QWidget* w) { return static_cast<QAbstractButton*>(w); }

}

class TestPaintCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTheme(*qApp); }

    void labelLooksLikeQLabel_data()
    {
        QTest::addColumn<Change>("setUp");
        QTest::addColumn<Change>("change");
        // Word wrap plus centring make the wrapped layout depend on the widget's width, which the
        // resize row uses.
        const Change wrapped = [](QWidget* w) {
            asLabel(w)->setWordWrap(true);
            asLabel(w)->setAlignment(Qt::AlignCenter);
            asLabel(w)->setFont(pxFont(13));
            asLabel(w)->setText(QStringLiteral("Next time, sign in with this PIN instead of your password"));
        };
        const Change line = [](QWidget* w) {
            asLabel(w)->setFont(pxFont(20, QFont::Bold));
            asLabel(w)->setText(QStringLiteral("VORNIX"));
        };
        QTest::newRow("wrapped, centred") << wrapped << Change();
        QTest::newRow("one line, left") << line << Change();
        QTest::newRow("with a margin") << Change([line](QWidget* w) {
            line(w);
            asLabel(w)->setMargin(9);
        }) << Change();
        QTest::newRow("text changes") << wrapped << Change([](QWidget* w) { asLabel(w)->setText(QStringLiteral("PINs didn't match.")); });
        QTest::newRow("colour changes") << line << Change([](QWidget* w) { setTextColor(asLabel(w), colors::secondary); });
        QTest::newRow("font changes") << line << Change([](QWidget* w) { asLabel(w)->setFont(pxFont(12)); });
        QTest::newRow("alignment changes") << line << Change([](QWidget* w) { asLabel(w)->setAlignment(Qt::AlignRight | Qt::AlignBottom); });
        QTest::newRow("disabled") << line << Change([](QWidget* w) { w->setEnabled(false); });
        // Rich text should leave CachedLabel drawing the way QLabel does.
        QTest::newRow("rich text is QLabel's own") << line << Change([](QWidget* w) {
            asLabel(w)->setTextFormat(Qt::RichText);
            asLabel(w)->setText(QStringLiteral("<b>bold</b> and plain"));
        });
        QTest::newRow("resized: wraps anew") << wrapped << Change([](QWidget* w) { w->setFixedSize(140, 60); });
    }
    void labelLooksLikeQLabel()
    {
        QFETCH(Change, setUp);
        QFETCH(Change, change);
        // Both labels get the same setup and change; only the painting path differs.
        compareAfter(new CachedLabel, new QLabel, setUp, change);
    }

    void buttonLooksLikeQtButton_data()
    {
        QTest::addColumn<bool>("tool");
        QTest::addColumn<Change>("change");
        QTest::newRow("push button") << false << Change();
        QTest::newRow("push button, text changes") << false << Change([](QWidget* w) { asButton(w)->setText(QStringLiteral("Cancel")); });
        QTest::newRow("push button, disabled") << false << Change([](QWidget* w) { w->setEnabled(false); });
        QTest::newRow("push button, held down") << false << Change([](QWidget* w) { asButton(w)->setDown(true); });
        QTest::newRow("push button, own style sheet") << false << Change([](QWidget* w) {
            w->setStyleSheet(QStringLiteral("QPushButton { color: #B91C1C; border: none; background: #FEE2E2; }"));
        });
        QTest::newRow("tool button") << true << Change();
        QTest::newRow("tool button, held down") << true << Change([](QWidget* w) { asButton(w)->setDown(true); });
        QTest::newRow("tool button, icon changes") << true << Change([](QWidget* w) { asButton(w)->setIcon(dot(colors::secondary)); });
        QTest::newRow("tool button, disabled") << true << Change([](QWidget* w) { w->setEnabled(false); });
        QTest::newRow("tool button with text is its own") << true << Change([](QWidget* w) {
            static_cast<QToolButton*>(w)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        });
    }
    void buttonLooksLikeQtButton()
    {
        QFETCH(bool, tool);
        QFETCH(Change, change);
        // Shared setup: text, font, icon and icon size, so the comparison covers the icon and
        // label together.
        const Change setUp = [](QWidget* w) {
            asButton(w)->setText(QStringLiteral("Skip for now"));
            w->setFont(pxFont(14, QFont::DemiBold));
            asButton(w)->setIcon(dot(colors::primary));
            asButton(w)->setIconSize(QSize(24, 24));
        };
        if (tool)
            compareAfter(new CachedToolButton, new QToolButton, setUp, change);
        else
            compareAfter(new CachedPushButton, new QPushButton, setUp, change);
    }

    // A repaint of several rectangles draws the kept picture part by part: at any ratio, and
    // wherever the widget and the rectangles' edges fall, exactly what the picture drawn once
    // under that region draws (a part on its own once left a device row unpainted).
    void partsDrawWhatTheWholeDoes_data()
    {
        QTest::addColumn<qreal>("dpr");
        // Fractional ratios make logical edges fall between device pixels.
        for (qreal dpr : {1.0, 1.25, 1.5, 1.75})
            QTest::newRow(qPrintable(QString::number(dpr))) << dpr;
    }
    void partsDrawWhatTheWholeDoes()
    {
        QFETCH(qreal, dpr);
        // A pattern scaled by the ratio, e.g. 75 by 50 at 1.25; every pixel's colour depends on
        // its position, so any shifted or skipped row changes the result.
        QImage pattern(QSize(60, 40) * dpr, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < pattern.height(); ++y)
            for (int x = 0; x < pattern.width(); ++x)
                pattern.setPixel(x, y, qRgba((x * 7) % 256, (y * 11) % 256, (x * y) % 256, 255));
        QPixmap picture = QPixmap::fromImage(pattern);
        picture.setDevicePixelRatio(dpr);
        // Draws the picture into the region either part by part with drawPictureParts or whole
        // under a clip, on a transparent image with the same ratio.
        auto drawn = [&](QPoint at, const QRegion& region, bool parts) {
            QImage image(QSize(80, 60) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(0);
            QPainter painter(&image);
            painter.translate(at);
            if (parts) {
                drawPictureParts(painter, picture, region);
            } else {
                painter.setClipRegion(region);
                painter.drawPixmap(QPointF(0, 0), picture);
            }
            return image;
        };
        // Offsets 0 to 7 and seams 1 to 11 rows down move the rectangles' edges across
        // device-pixel boundaries.
        for (int at = 0; at < 8; ++at)
            for (int edge = 1; edge < 12; ++edge) {
                // Two bands meeting `edge` rows down, the lower narrower, and a box beside them.
                const QRegion region = QRegion(3, 2, 40, edge) + QRegion(3, 2 + edge, 25, 9) + QRegion(48, edge, 8, 20);
                QCOMPARE(region.rectCount() > 1, true);
                // The vertical offset also moves with the seam: at 2 and edge 4 place the picture
                // at (2,3).
                const QPoint place(at, at + edge % 3);
                const QImage parts = drawn(place, region, true);
                const QImage whole = drawn(place, region, false);
                // Images must be identical: the parts must match the whole exactly.
                QVERIFY2(parts == whole, qPrintable(QStringLiteral("widget at %1, edge at %2").arg(at).arg(edge)));
            }
    }
};

QTEST_MAIN(TestPaintCache)
#include "tst_paint_cache.moc"
