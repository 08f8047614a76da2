/*
 * Checks the dashboard panel widgets after the application theme is applied: how a panel's opacity
 * follows the nearest PanelGlass ancestor, how Segmented and DaysToggle report taps and size their
 * segments, how GrowBar and CountUp animate, when PingDot runs and how its frames reach the
 * window, and how captions are cased. init forces the Motion override on, which the rows of the
 * ping test name reduced motion, and cleanup clears it. Tests that need to watch an animation set
 * the override to false themselves. Most pixel checks go through ownPaint. The PingDot frame test
 * instead reads the window's backing store, so it compares what actually reached the window.
 */
#include "widgets/theme.h"
#include "toolkit/motion.h"
#include "widgets/comm_network.h"
#include "widgets/dashboard/common.h"

#include <QApplication>
#include <QBackingStore>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace vornix::ui;
using vornix::toolkit::Motion;

namespace {

// Renders the widget and its children into an image of its size that starts fully transparent, so
// any pixel the widget does not paint keeps alpha 0. No parent background is drawn, because only
// DrawChildren is passed, so the alpha read back is the widget's own.
QImage ownPaint(QWidget* w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}

class TestPanelKit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The theme is applied once for the whole run, so colours such as colors::track match what the
    // widgets paint.
    void initTestCase() { applyTheme(*qApp); }
    // Each test starts in reduced motion, so value changes land at once unless the test turns the
    // override off.
    void init() { Motion::setOverride(true); }
    // nullopt drops the override so one test's setting never leaks into the next.
    void cleanup() { Motion::setOverride(std::nullopt); }

    void panelOpacityFollowsNearestGlass_data()
    {
        QTest::addColumn<int>("glassLevels");
        QTest::addColumn<int>("alpha");
        // The expected alpha is 255 times the opacity of the nearest glass. With one level that is
        // 0.86 × 255 = 219.3, giving 219. With two levels the panel sits under the inner 0.5
        // glass, giving 127.5, so 128; the check allows ±1 for rounding.
        QTest::newRow("no glass: dialog or sheet") << 0 << 255;
        QTest::newRow("page background glass") << 1 << 219;
        QTest::newRow("nearest glass wins") << 2 << 128;
    }
    void panelOpacityFollowsNearestGlass()
    {
        QFETCH(int, glassLevels);
        QFETCH(int, alpha);
        QWidget root;
        QWidget* parent = &root;
        // The outer glass comes first; each new glass becomes the parent of the next, so the last
        // one made is the panel's direct parent.
        const double opacities[] = {0.86, 0.5};
        for (int i = 0; i < glassLevels; ++i) {
            auto* glass = new PanelGlass(opacities[i], parent);
            parent = glass;
        }
        auto* panel = new DashPanel(20, std::nullopt, parent);
        panel->resize(200, 120);
        const QImage image = ownPaint(panel);
        const QColor centre = image.pixelColor(100, 60);
        QVERIFY2(std::abs(centre.alpha() - alpha) <= 1, qPrintable(QString::number(centre.alpha())));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);  // rounded corner
    }

    void segmentedReportsEveryTap_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("tapIndex");
        QTest::addColumn<int>("reported");
        // The toggle's options are 7, 30 and 90 days in that order. A tap reports the tapped
        // segment's value, even when that segment is already the current one.
        QTest::newRow("other segment") << 7 << 2 << 90;
        QTest::newRow("selected segment still reports") << 30 << 1 << 30;
        QTest::newRow("first") << 90 << 0 << 7;
    }
    void segmentedReportsEveryTap()
    {
        QFETCH(int, current);
        QFETCH(int, tapIndex);
        QFETCH(int, reported);
        DaysToggle toggle(current);
        QCOMPARE(toggle.options().size(), 3);
        QCOMPARE(toggle.options().at(0).label, QStringLiteral("7D"));
        QCOMPARE(toggle.options().at(2).label, QStringLiteral("90D"));
        // The toggle is sized and exposed before the click so that segmentRect returns laid-out
        // geometry.
        toggle.resize(toggle.sizeHint());
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        // Both the DaysToggle signal and the base Segmented signal are spied, and both must carry
        // the tapped value.
        QSignalSpy days(&toggle, &DaysToggle::daysChanged);
        QSignalSpy values(&toggle, &Segmented::changed);
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.segmentRect(tapIndex).center().toPoint());
        QCOMPARE(days.count(), 1);
        QCOMPARE(days.at(0).at(0).toInt(), reported);
        QCOMPARE(values.at(0).at(0).toInt(), reported);
        QCOMPARE(toggle.days(), current);  // the owner decides what is selected
    }

    void segmentedExpandSharesWidth()
    {
        // The third argument turns on expanding. With it, both segments get equal width however
        // long their labels are; the natural-width copy below must give the longer label the wider
        // segment.
        Segmented seg({{QStringLiteral("a"), QStringLiteral("Sent")}, {QStringLiteral("b"), QStringLiteral("A much longer label")}},
                      QStringLiteral("a"), true);
        seg.resize(400, 40);
        QCOMPARE(seg.segmentRect(0).width(), seg.segmentRect(1).width());
        Segmented natural(seg.options(), QStringLiteral("a"), false);
        natural.resize(natural.sizeHint());
        QVERIFY(natural.segmentRect(1).width() > natural.segmentRect(0).width());
    }

    void growBarClampsItsFraction_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("shown");
        // Values are clamped into 0..1, and NaN counts as empty rather than propagating into the
        // painted width.
        QTest::newRow("over one is full") << 1.7 << 1.0;
        QTest::newRow("negative is empty") << -0.2 << 0.0;
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("nan is empty") << std::nan("") << 0.0;
    }
    void growBarClampsItsFraction()
    {
        QFETCH(double, value);
        QFETCH(double, shown);
        // Under the reduced motion set by init, setValue applies at once, so shownFraction can be
        // compared straight after it.
        GrowBar bar(0.3, 10);
        bar.setColor(QColor(0x16, 0xA3, 0x4A));
        bar.resize(200, 10);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.setValue(value);
        QCOMPARE(bar.shownFraction(), shown);
        const QImage image = ownPaint(&bar);
        // x = 190 of a 200 px bar is filled only when the fraction exceeds 0.95. Of these rows
        // only the 1.0 row shows the bar colour; the others show the track.
        const QColor nearEnd = image.pixelColor(190, 5);
        QCOMPARE(nearEnd, shown == 1.0 ? QColor(0x16, 0xA3, 0x4A) : colors::track);
    }

    void growBarGrowsInThenMovesFromShown()
    {
        // Motion is on here so the growth can be observed mid-way.
        Motion::setOverride(false);
        GrowBar bar(0.8, 8);
        // A new bar shows nothing until it is shown, and its growth starts from 0.
        QCOMPARE(bar.shownFraction(), 0.0);
        bar.resize(200, 8);
        bar.show();
        // 200 ms in, the bar must be partway toward 0.8.
        QTest::qWait(200);
        QVERIFY(bar.shownFraction() > 0.0 && bar.shownFraction() < 0.8);
        // QTRY_COMPARE polls until the animation reaches its target or the default timeout passes.
        QTRY_COMPARE(bar.shownFraction(), 0.8);
        bar.setValue(0.2);
        QTest::qWait(200);
        QVERIFY(bar.shownFraction() < 0.8 && bar.shownFraction() > 0.2);  // from 0.8 down, not from 0
        QTRY_COMPARE(bar.shownFraction(), 0.2);
    }

    void countUpFirstValueIsInstant_data()
    {
        QTest::addColumn<bool>("setBeforeShow");
        QTest::newRow("set before it is shown") << true;
        QTest::newRow("first value while shown") << false;
    }
    // Whether the first value arrives before or after showing, it is displayed at once: exactly
    // one displayedValueChanged, carrying 1500 and no intermediate steps.
    void countUpFirstValueIsInstant()
    {
        QFETCH(bool, setBeforeShow);
        Motion::setOverride(false);
        CountUp count;
        QSignalSpy steps(&count, &CountUp::displayedValueChanged);
        if (setBeforeShow)
            count.setValue(1500);
        count.show();
        QVERIFY(QTest::qWaitForWindowExposed(&count));
        if (!setBeforeShow)
            count.setValue(1500);
        // The default formatter groups thousands with commas.
        QCOMPARE(count.text(), QStringLiteral("1,500"));
        QTest::qWait(100);
        QCOMPARE(steps.count(), 1);  // no run up from 0
        QCOMPARE(steps.at(0).at(0).toDouble(), 1500.0);
    }

    void countUpAnimatesFromShownValue()
    {
        Motion::setOverride(false);
        CountUp count([](double v) { return fmtLkr(v); });
        count.setValue(100);
        count.show();
        QVERIFY(QTest::qWaitForWindowExposed(&count));
        count.setValue(200);
        // Right after the new value, the display still reads the old one; the animation starts
        // from what is shown.
        QCOMPARE(count.displayedValue(), 100.0);
        QTest::qWait(300);
        const double mid = count.displayedValue();
        QVERIFY2(mid > 100 && mid < 200, qPrintable(QString::number(mid)));
        QCOMPARE(count.text(), fmtLkr(mid));  // intermediate values go through the formatter
        // A change in the middle continues from what is on screen.
        count.setValue(50);
        // A retarget mid-run continues from the current displayed value instead of jumping, so
        // after the call it stays within 30 of mid.
        QVERIFY(std::abs(count.displayedValue() - mid) < 30);
        QTest::qWait(150);
        QVERIFY(count.displayedValue() < mid && count.displayedValue() > 50);
        QTRY_COMPARE(count.displayedValue(), 50.0);
        // The final text comes from fmtLkr as well, so 50 is shown as LKR 50.00.
        QCOMPARE(count.text(), QStringLiteral("LKR 50.00"));
    }

    void countUpReducedMotionIsInstant()
    {
        // No override change here, so the reduced motion from init applies and the second value
        // appears at once.
        CountUp count;
        count.setValue(10);
        count.show();
        QVERIFY(QTest::qWaitForWindowExposed(&count));
        count.setValue(2500000);
        QCOMPARE(count.text(), QStringLiteral("2,500,000"));
    }

    void pingDotRunsOnlyWhenItShould_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("backdrop");
        QTest::addColumn<bool>("pinging");
        // A dot pings only while motion is not reduced and the dot is visible; sitting in front of
        // the backdrop does not stop it.
        QTest::newRow("shown") << false << false << false << true;
        QTest::newRow("reduced motion") << true << false << false << false;
        QTest::newRow("hidden") << false << true << false << false;
        QTest::newRow("in front of the backdrop") << false << false << true << true;
        QTest::newRow("in front of the backdrop, reduced motion") << true << false << true << false;
    }
    void pingDotRunsOnlyWhenItShould()
    {
        QFETCH(bool, reduced);
        QFETCH(bool, hidden);
        QFETCH(bool, backdrop);
        QFETCH(bool, pinging);
        Motion::setOverride(reduced);
        // The backdrop is always built but becomes the window only in the backdrop rows; otherwise
        // the dot lives in a plain widget.
        NetworkBackground background;
        QWidget plain;
        QWidget* holder = &plain;
        if (backdrop) {
            // The holder is handed to the backdrop as its content, which parents it there.
            holder = new QWidget;
            background.setContent(holder);
        }
        auto* dot = new PingDot(8, Qt::red, holder);
        QWidget* window = backdrop ? static_cast<QWidget*>(&background) : &plain;
        window->resize(200, 120);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The dot is hidden after exposure, so the test checks that hiding stops a ping that had
        // been running.
        if (hidden)
            dot->hide();
        QCOMPARE(dot->isPinging(), pinging);
        // The size hint must leave room for the ping ring: at least 8 × 2.2 = 17.6, so 17 px.
        QVERIFY(dot->sizeHint().width() >= int(8 * 2.2));
        if (backdrop && pinging) {
            // It moves with the backdrop's frames: 1.2 s a ping.
            Q_EMIT background.network()->timeChanged(2.4 + 0.6);
            // At 3.0 s with 1.2 s per ping, 3.0 / 1.2 = 2.5 pings have run, so the phase is the
            // fractional part, 0.5.
            QVERIFY(std::abs(dot->phase() - 0.5) < 1e-9);
        }
    }

    // A ping dot on an opaque card paints its frames straight onto the window over what it keeps
    // of the card; elsewhere (on a translucent panel, with something over it) the window repaints
    // it. Either way the window shows what a repaint of all of it shows.
    void pingDotFramesLookAsARepaint_data()
    {
        QTest::addColumn<bool>("opaqueCard");
        QTest::addColumn<bool>("covered");
        QTest::addColumn<bool>("straight");
        QTest::newRow("on an opaque card") << true << false << true;
        QTest::newRow("on a translucent panel") << false << false << false;
        QTest::newRow("on a card, under a dimmed layer") << true << true << false;
    }
    void pingDotFramesLookAsARepaint()
    {
        QFETCH(bool, opaqueCard);
        QFETCH(bool, covered);
        QFETCH(bool, straight);
        Motion::setOverride(false);
        // The card counts its paints so the test can tell whether the dot's frames caused the card
        // underneath to repaint.
        struct Card : QWidget {
            bool opaque = true;
            int paints = 0;
            void paintEvent(QPaintEvent*) override
            {
                ++paints;
                QPainter p(this);
                // An opaque card fills solid, while a translucent one fills white at alpha 200, so
                // whatever lies below shows through.
                p.fillRect(rect(), opaque ? QColor(0x1A, 0x56, 0xDB) : QColor(255, 255, 255, 200));
            }
        };
        NetworkBackground background;
        auto* content = new QWidget;
        background.setContent(content);
        auto* card = new Card;
        card->opaque = opaqueCard;
        card->setParent(content);
        card->setGeometry(20, 30, 160, 90);
        // Only a card marked opaque over its whole rect lets the dot paint straight onto the
        // window.
        if (opaqueCard)
            card->setProperty(kOpaqueRectProperty, QRect(0, 0, 160, 90));
        auto* dot = new PingDot(7, QColor(0x34, 0xD3, 0x99), card);
        dot->setGeometry(101, 37, 16, 16);
        if (covered) {
            // The dim layer is created after the card as a sibling over the whole content, so it
            // stacks above the card and dot.
            auto* dim = new QWidget(content);
            dim->setAutoFillBackground(true);
            QPalette palette = dim->palette();
            palette.setColor(QPalette::Window, QColor(0, 0, 0, 110));
            dim->setPalette(palette);
            dim->setGeometry(0, 0, 240, 200);
        }
        background.resize(240, 200);
        background.show();
        QVERIFY(QTest::qWaitForWindowExposed(&background));
        // Wait until the backdrop's clock has advanced, so frames are running before paints are
        // counted.
        QTRY_VERIFY(background.network()->time() > 0.1);
        // Paints from showing and start-up are discarded; only paints during the next 300 ms
        // count.
        card->paints = 0;
        QTest::qWait(300);
        QVERIFY(dot->phase() > 0);
        // Straight painting means the card was never repainted while the dot animated; every other
        // case repaints through the window.
        QCOMPARE(card->paints == 0, straight);
        background.network()->setAnimate(false);  // no more frames: the dot keeps its phase
        QTest::qWait(50);
        auto pixels = [&] {
            const QRect box(dot->mapTo(&background, QPoint()), dot->size());
            // The dot's box is copied out of the window's backing store. The static_cast relies on
            // that store painting into a QImage.
            return static_cast<QImage*>(background.backingStore()->paintDevice())->copy(box);
        };
        const QImage shown = pixels();
        dot->repaint();  // the window's own repaint of its box
        // The pixels after a full repaint must equal what the frames left, so both paths end in
        // the same image.
        QCOMPARE(shown, pixels());
    }

    void captionsAreCapitals()
    {
        GroupTitle title(QStringLiteral("Delivery status"));
        // The title is upper-cased and set as plain text, so any markup in a title would show
        // literally.
        QCOMPARE(title.label()->text(), QStringLiteral("DELIVERY STATUS"));
        QCOMPARE(title.label()->textFormat(), Qt::PlainText);
        PanelHeader header(QStringLiteral("Senders"));
        header.show();
        // The subtitle label stays hidden until a subtitle is set.
        QVERIFY(!header.subtitleLabel()->isVisible());
        // The tags here must not render as bold, since the label is plain text.
        header.setSubtitle(QStringLiteral("<b>Top 5</b>"));
        QVERIFY(header.subtitleLabel()->isVisible());
        QCOMPARE(header.subtitleLabel()->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TestPanelKit)
#include "tst_panel_kit.moc"
