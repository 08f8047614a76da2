// The sign-in card at a fractional pixel ratio (150 %, as 144 DPI gives): a repaint of part of
// the card draws exactly what a repaint of all of it draws there.

#include "toolkit/motion.h"
#include "widgets/auth_card.h"

#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using namespace vornix;

class TestAuthCardScaled : public QObject {
    Q_OBJECT

    // The window's pixels, as the last repaints left them.
    static QImage pixels(QWidget* window)
    {
        return static_cast<QImage*>(window->backingStore()->paintDevice())->copy();
    }

private Q_SLOTS:
    void initTestCase() { toolkit::Motion::setOverride(true); }

    void partialRepaintMatchesFull_data()
    {
        QTest::addColumn<int>("windowWidth");
        // The card's left edge on a whole and on a half device pixel.
        QTest::newRow("card at an even x") << 480;
        QTest::newRow("card at an odd x") << 482;
    }
    void partialRepaintMatchesFull()
    {
        QFETCH(int, windowWidth);
        QCOMPARE(qApp->devicePixelRatio(), 1.5);
        QWidget window;
        window.resize(windowWidth, 760);
        auto* scaffold = new ui::AuthScaffold(QStringLiteral("Welcome back"), QStringLiteral("Sign in"), &window);
        scaffold->resize(window.size());
        scaffold->addChild(new QLabel(QStringLiteral("Username")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* card = scaffold->card();
        window.repaint();
        const QImage full = pixels(&window);
        QRandomGenerator random(11);
        for (int i = 0; i < 200; ++i) {
            // Anywhere on the card, with edges on whole and half device pixels alike.
            const QRect dirty(random.bounded(card->width()), random.bounded(card->height()), random.bounded(2, 40),
                              random.bounded(2, 40));
            card->repaint(dirty);
            const QImage now = pixels(&window);
            // Only the device pixels wholly inside the repaint: a pixel cut by its edge is Qt's
            // to round either way.
            const QRectF exact(QPointF(card->mapTo(&window, dirty.topLeft())) * 1.5, QSizeF(dirty.size()) * 1.5);
            const QRect inside = QRect(QPoint(int(std::ceil(exact.left())), int(std::ceil(exact.top()))),
                                       QPoint(int(std::floor(exact.right())) - 1, int(std::floor(exact.bottom())) - 1))
                & full.rect();
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    if (now.pixel(x, y) != full.pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("repaint of (%1,%2 %3x%4): pixel %5,%6 is %7, not %8")
                                             .arg(dirty.x()).arg(dirty.y()).arg(dirty.width()).arg(dirty.height())
                                             .arg(x).arg(y).arg(QColor(now.pixel(x, y)).name(),
                                                                QColor(full.pixel(x, y)).name())));
        }
    }

    // The same with the update dialog's dimmed layer over the page: a repaint of part of the card
    // changes no pixel of the window that a repaint of all of it would not (the backdrop under
    // the card once wrote past the repaint's edge, where nothing was drawn over it again: a
    // light seam through the dimmed layer along the card's edge).
    void partialRepaintLeavesTheRestAlone_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("card at an even x") << 480;
        QTest::newRow("card at an odd x") << 482;
    }
    void partialRepaintLeavesTheRestAlone()
    {
        QFETCH(int, windowWidth);
        QWidget window;
        window.resize(windowWidth, 760);
        auto* scaffold = new ui::AuthScaffold(QStringLiteral("Welcome back"), QStringLiteral("Sign in"), &window);
        scaffold->resize(window.size());
        scaffold->addChild(new QLabel(QStringLiteral("Username")));
        auto* dim = new QWidget(&window);
        dim->setAutoFillBackground(true);
        QPalette palette = dim->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0, 115));
        dim->setPalette(palette);
        dim->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* card = scaffold->card();
        window.repaint();
        const QImage full = pixels(&window);
        QRandomGenerator random(7);
        for (int i = 0; i < 200; ++i) {
            // Along the card's edges as well as inside.
            const int w = random.bounded(2, 40), h = random.bounded(2, 40);
            const QRect dirty(random.bounded(-w / 2, card->width() - w / 2), random.bounded(-h / 2, card->height() - h / 2), w, h);
            card->repaint(dirty);
            const QImage now = pixels(&window);
            for (int y = 0; y < now.height(); ++y)
                for (int x = 0; x < now.width(); ++x)
                    if (now.pixel(x, y) != full.pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("repaint of (%1,%2 %3x%4): pixel %5,%6 is %7, not %8")
                                             .arg(dirty.x()).arg(dirty.y()).arg(dirty.width()).arg(dirty.height())
                                             .arg(x).arg(y).arg(QColor(now.pixel(x, y)).name(),
                                                                QColor(full.pixel(x, y)).name())));
        }
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    TestAuthCardScaled test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_auth_card_scaled.moc"
