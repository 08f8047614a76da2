#include "widgets/theme.h"
#include "toolkit/motion.h"
#include "widgets/comm_network.h"
#include "widgets/dashboard/common.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace vornix::ui;
using vornix::toolkit::Motion;

namespace {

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
    void initTestCase() { applyTheme(*qApp); }
    void init() { Motion::setOverride(true); }
    void cleanup() { Motion::setOverride(std::nullopt); }

    void panelOpacityFollowsNearestGlass_data()
    {
        QTest::addColumn<int>("glassLevels");
        QTest::addColumn<int>("alpha");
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
        toggle.resize(toggle.sizeHint());
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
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
        QTest::newRow("over one is full") << 1.7 << 1.0;
        QTest::newRow("negative is empty") << -0.2 << 0.0;
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("nan is empty") << std::nan("") << 0.0;
    }
    void growBarClampsItsFraction()
    {
        QFETCH(double, value);
        QFETCH(double, shown);
        GrowBar bar(0.3, 10);
        bar.setColor(QColor(0x16, 0xA3, 0x4A));
        bar.resize(200, 10);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.setValue(value);
        QCOMPARE(bar.shownFraction(), shown);
        const QImage image = ownPaint(&bar);
        const QColor nearEnd = image.pixelColor(190, 5);
        QCOMPARE(nearEnd, shown == 1.0 ? QColor(0x16, 0xA3, 0x4A) : colors::track);
    }

    void growBarGrowsInThenMovesFromShown()
    {
        Motion::setOverride(false);
        GrowBar bar(0.8, 8);
        QCOMPARE(bar.shownFraction(), 0.0);
        bar.resize(200, 8);
        bar.show();
        QTest::qWait(200);
        QVERIFY(bar.shownFraction() > 0.0 && bar.shownFraction() < 0.8);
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
        QCOMPARE(count.displayedValue(), 100.0);
        QTest::qWait(300);
        const double mid = count.displayedValue();
        QVERIFY2(mid > 100 && mid < 200, qPrintable(QString::number(mid)));
        QCOMPARE(count.text(), fmtLkr(mid));  // intermediate values go through the formatter
        // A change in the middle continues from what is on screen.
        count.setValue(50);
        QVERIFY(std::abs(count.displayedValue() - mid) < 30);
        QTest::qWait(150);
        QVERIFY(count.displayedValue() < mid && count.displayedValue() > 50);
        QTRY_COMPARE(count.displayedValue(), 50.0);
        QCOMPARE(count.text(), QStringLiteral("LKR 50.00"));
    }

    void countUpReducedMotionIsInstant()
    {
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
        NetworkBackground background;
        QWidget plain;
        QWidget* holder = &plain;
        if (backdrop) {
            holder = new QWidget;
            background.setContent(holder);
        }
        auto* dot = new PingDot(8, Qt::red, holder);
        QWidget* window = backdrop ? static_cast<QWidget*>(&background) : &plain;
        window->resize(200, 120);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (hidden)
            dot->hide();
        QCOMPARE(dot->isPinging(), pinging);
        QVERIFY(dot->sizeHint().width() >= int(8 * 2.2));
        if (backdrop && pinging) {
            // It moves with the backdrop's frames: 1.2 s a ping.
            Q_EMIT background.network()->timeChanged(2.4 + 0.6);
            QVERIFY(std::abs(dot->phase() - 0.5) < 1e-9);
        }
    }

    void captionsAreCapitals()
    {
        GroupTitle title(QStringLiteral("Delivery status"));
        QCOMPARE(title.label()->text(), QStringLiteral("DELIVERY STATUS"));
        QCOMPARE(title.label()->textFormat(), Qt::PlainText);
        PanelHeader header(QStringLiteral("Senders"));
        header.show();
        QVERIFY(!header.subtitleLabel()->isVisible());
        header.setSubtitle(QStringLiteral("<b>Top 5</b>"));
        QVERIFY(header.subtitleLabel()->isVisible());
        QCOMPARE(header.subtitleLabel()->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TestPanelKit)
#include "tst_panel_kit.moc"
