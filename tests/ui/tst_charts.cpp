#include "toolkit/motion.h"
#include "widgets/dashboard/charts.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QTest>

#include <cmath>

using namespace vornix::ui;
using vornix::toolkit::Motion;

class TestCharts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTheme(*qApp); }
    void init() { Motion::setOverride(true); }
    void cleanup() { Motion::setOverride(std::nullopt); }

    void axisSteps_data()
    {
        QTest::addColumn<double>("largest");
        QTest::addColumn<double>("top");
        QTest::addColumn<QList<double>>("lines");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("nothing above 0: a 0 to 1 axis labelled 0 only")
            << 0.0 << 1.0 << QList<double>{0, 0.5, 1} << QStringList{"0"};
        QTest::newRow("seven: steps of 2") << 7.0 << 8.05 << QList<double>{0, 2, 4, 6, 8} << QStringList{"0", "2", "4", "6", "8"};
        QTest::newRow("one: halves are not labelled") << 1.0 << 1.15 << QList<double>{0, 0.5, 1} << QStringList{"0", "1"};
        QTest::newRow("hundred: steps of 50") << 100.0 << 115.0 << QList<double>{0, 50, 100} << QStringList{"0", "50", "100"};
        QTest::newRow("twelve thousand reads k")
            << 12000.0 << 13800.0 << QList<double>{0, 5000, 10000} << QStringList{"0", "5,000", "10k"};
    }
    void axisSteps()
    {
        QFETCH(double, largest);
        QFETCH(double, top);
        QFETCH(QList<double>, lines);
        QFETCH(QStringList, labels);
        const AxisRule rule = AxisRule::forMax(largest, 1.15);
        QVERIFY(std::abs(rule.top - top) < 1e-9);
        QCOMPARE(rule.lines(), lines);
        QVERIFY(rule.lines().size() <= 5);
        QStringList shown;
        for (double v : rule.lines())
            if (rule.labelled(v))
                shown << AxisRule::label(v);
        QCOMPARE(shown, labels);
    }

    // The top is the first step at or above the largest value; only whole numbers are labelled.
    void coveringAxis_data()
    {
        QTest::addColumn<double>("largest");
        QTest::addColumn<double>("top");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("nothing above 0: 0 to 1, only 0") << 0.0 << 1.0 << QStringList{"0"};
        QTest::newRow("steps below 1 label only 0") << 0.4 << 0.4 << QStringList{"0"};
        QTest::newRow("seven") << 7.0 << 8.0 << QStringList{"0", "2", "4", "6"};
        QTest::newRow("exactly on a step") << 8.0 << 8.0 << QStringList{"0", "2", "4", "6"};
        QTest::newRow("950") << 950.0 << 1000.0 << QStringList{"0", "500"};
        QTest::newRow("12,000 reads k") << 12000.0 << 15000.0 << QStringList{"0", "5.0k", "10k"};
    }
    void coveringAxis()
    {
        QFETCH(double, largest);
        QFETCH(double, top);
        QFETCH(QStringList, labels);
        const AxisRule rule = AxisRule::covering(largest);
        QVERIFY2(std::abs(rule.top - top) < 1e-9, qPrintable(QString::number(rule.top)));
        QVERIFY(rule.lines().size() <= 5);
        QVERIFY(std::abs(rule.lines().last() - rule.top) < 1e-9);
        QStringList shown;
        for (double v : rule.lines())
            if (rule.labelled(v))
                shown << axisNumber(v, AxisNumbers::compactThousands);
        QCOMPARE(shown, labels);
    }

    // A point past the labels gets no label line; service text is escaped.
    void lineTooltips()
    {
        LineChart chart;
        chart.resize(300, 220);
        LineChart::Line line;
        line.values = {1, 2, 3};
        line.color = QColor(0xF5, 0x9E, 0x0B);
        LineChart::Style style;
        style.value = LineChart::Value::money;
        chart.setData({QStringLiteral("<i>a</i>"), QStringLiteral("b")}, {line}, style);
        QVERIFY(chart.tooltipText(0).contains(QStringLiteral("&lt;i&gt;a&lt;/i&gt;</b><br/>")));
        QVERIFY(chart.tooltipText(0).contains(QStringLiteral("LKR 1.00")));
        QVERIFY(!chart.tooltipText(2).contains(QStringLiteral("<b")));
        QVERIFY(chart.tooltipText(2).contains(QStringLiteral("LKR 3.00")));
        QVERIFY(chart.bottomLabel(2).isEmpty());
        QCOMPARE(chart.indexAt(chart.plotRect().topRight()), 2);
    }

    void axisLabels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("9,999") << 9999.0 << "9,999";
        QTest::newRow("10k") << 10000.0 << "10k";
        QTest::newRow("12,500 rounds half away from zero") << 12500.0 << "13k";
        QTest::newRow("25k") << 25000.0 << "25k";
        QTest::newRow("millions keep grouping") << 2500000.0 << "2,500k";
    }
    void axisLabels()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(AxisRule::label(value), text);
    }

    // No segment swings above or below its two end points, and small steps stay flat.
    void curveNeverOvershoots_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::newRow("zigzag") << QList<QPointF>{{0, 100}, {30, 0}, {60, 100}, {90, 0}, {120, 100}};
        QTest::newRow("small step next to a jump") << QList<QPointF>{{0, 100}, {40, 95}, {80, 0}, {120, 5}};
        QTest::newRow("plateau") << QList<QPointF>{{0, 50}, {40, 50}, {80, 50}, {120, 10}};
    }
    void curveNeverOvershoots()
    {
        QFETCH(QList<QPointF>, points);
        const int steps = 24;
        const QList<QPointF> curve = sampleCurve(points, 0.35, 10, steps);
        QCOMPARE(curve.size(), (points.size() - 1) * steps + 1);
        for (qsizetype seg = 0; seg + 1 < points.size(); ++seg) {
            const double lo = std::min(points[seg].y(), points[seg + 1].y());
            const double hi = std::max(points[seg].y(), points[seg + 1].y());
            for (int s = 0; s <= steps; ++s) {
                const double y = curve[seg * steps + s].y();
                QVERIFY2(y >= lo - 1e-6 && y <= hi + 1e-6, qPrintable(QStringLiteral("segment %1 y %2").arg(seg).arg(y)));
            }
        }
        QCOMPARE(curve.last(), points.last());
        // The painter path goes through every point.
        const QPainterPath path = smoothCurve(points);
        QCOMPARE(path.elementCount(), 1 + 3 * (points.size() - 1));
    }

    void curveBendsWhereStepsAreLarge()
    {
        // A steady rise of 40 px per step keeps a sloped tangent: the middle of a segment is not
        // on the straight line between its ends.
        const QList<QPointF> points{{0, 120}, {40, 80}, {80, 40}, {120, 0}, {160, 40}};
        const QList<QPointF> curve = sampleCurve(points, 0.35, 10, 2);
        QVERIFY(std::abs(curve[5].y() - 20) > 0.5);  // middle of the segment from (80,40) to (120,0)
    }

    void barsAndLabels_data()
    {
        QTest::addColumn<int>("counts");
        QTest::addColumn<int>("labels");
        QTest::addColumn<int>("step");
        QTest::addColumn<QList<int>>("labelled");
        QTest::newRow("7 days: every bar") << 7 << 7 << 1 << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("30 counts, 29 labels: bar 29 has none") << 30 << 29 << 4 << QList<int>{0, 4, 8, 12, 16, 20, 24, 28};
        QTest::newRow("90 days: every tenth") << 90 << 90 << 10 << QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80};
        QTest::newRow("fewer counts than labels") << 3 << 7 << 1 << QList<int>{0, 1, 2};
    }
    void barsAndLabels()
    {
        QFETCH(int, counts);
        QFETCH(int, labels);
        QFETCH(int, step);
        QFETCH(QList<int>, labelled);
        QStringList names;
        for (int i = 0; i < labels; ++i)
            names << QStringLiteral("D%1").arg(i);
        QList<qint64> values;
        for (int i = 0; i < counts; ++i)
            values << i;
        BarChart chart;
        chart.resize(400, 220);
        BarChart::Style style;
        style.labelStep = step;
        chart.setData(names, values, style);
        QList<int> shown;
        for (int i = 0; i < counts + 2; ++i)
            if (!chart.bottomLabel(i).isEmpty())
                shown << i;
        QCOMPARE(shown, labelled);
        const int last = counts - 1;
        QCOMPARE(chart.tooltipText(last).contains(QStringLiteral("<b")), last < labels);
        QVERIFY(chart.tooltipText(last).contains(QStringLiteral("Messages Sent: %1").arg(last)));
    }

    void barEdgeCases()
    {
        BarChart chart;
        chart.resize(400, 220);
        BarChart::Style style;
        style.barWidth = 6;
        chart.setData({"<b>Mon</b>", "Tue", "Wed"}, {-5, 0, 10}, style);
        QCOMPARE(chart.barRect(0).height(), 0.0);  // negative draws as 0
        QCOMPARE(chart.barRect(1).height(), 0.0);
        QVERIFY(chart.barRect(2).height() > 0);
        QCOMPARE(chart.barRect(2).width(), 6.0);
        QVERIFY(chart.tooltipText(0).contains(QStringLiteral("&lt;b&gt;Mon&lt;/b&gt;")));
        QVERIFY(chart.tooltipText(0).contains(QStringLiteral("Messages Sent: 0")));
        QCOMPARE(chart.barAt(chart.barRect(2).center()), 2);
        // All zero: nothing drawn, 0 to 1 axis.
        chart.setData({"a", "b"}, {0, 0}, style);
        QCOMPARE(chart.axis().top, 1.0);
    }

    void sparklineAxis_data()
    {
        QTest::addColumn<QList<qint64>>("counts");
        QTest::addColumn<bool>("drawable");
        QTest::addColumn<double>("top");
        QTest::newRow("one count: no trend") << QList<qint64>{5} << false << 5.5;
        QTest::newRow("all zero: flat on a 0 to 1 axis") << QList<qint64>{0, 0, 0} << true << 1.0;
        QTest::newRow("largest plus a tenth") << QList<qint64>{3, 10, 4} << true << 11.0;
    }
    void sparklineAxis()
    {
        QFETCH(QList<qint64>, counts);
        QFETCH(bool, drawable);
        QFETCH(double, top);
        Sparkline line(Qt::blue);
        line.resize(200, 30);
        line.setCounts(counts);
        QCOMPARE(Sparkline::drawable(counts), drawable);
        QVERIFY(std::abs(line.axisTop() - top) < 1e-9);
    }

    // The sparkline keeps its chart's picture between paints: new counts must draw anew.
    void sparklineDrawsNewCounts()
    {
        Sparkline line(Qt::blue);
        line.resize(200, 30);
        line.setCounts({1, 5, 2});
        line.show();
        QVERIFY(QTest::qWaitForWindowExposed(&line));
        QTest::qWait(50);
        const QImage first = line.grab().toImage();
        line.setCounts({1, 5, 2});
        QTest::qWait(50);
        QCOMPARE(line.grab().toImage(), first);
        line.setCounts({5, 1, 5});
        QTest::qWait(50);
        QVERIFY(line.grab().toImage() != first);
        QVERIFY(first != QImage(first.size(), first.format()));  // something was drawn
    }
};

QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
