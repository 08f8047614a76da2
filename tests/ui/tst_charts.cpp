/*
 * Tests the dashboard charts and their helpers, with the motion override set to true for each test
 * and cleared after it. AxisRule is checked for its top, grid lines and labels, built both with
 * headroom (forMax) and to the next step (covering). sampleCurve and smoothCurve are checked for
 * curves that stay between each segment's end values. BarChart, LineChart, DonutChart and
 * Sparkline are checked for data handling, tooltips, accessible descriptions and drawing. Tooltip
 * tests hover by mouse moves or direct hover calls, then compare the tip's geometry, lines and
 * colours with the grabbed picture.
 */
#include "support/wait.h"
#include "toolkit/motion.h"
#include "widgets/dashboard/charts.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace vornix::ui;
using vornix::toolkit::Motion;

class TestCharts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Colours compared below, such as the tooltip border and text, come from the applied theme.
    void initTestCase() { applyTheme(*qApp); }
    // Set before each test and cleared after it, so no test inherits another's motion setting.
    void init() { Motion::setOverride(true); }
    void cleanup() { Motion::setOverride(std::nullopt); }

    void axisSteps_data()
    {
        QTest::addColumn<double>("largest");
        QTest::addColumn<double>("top");
        QTest::addColumn<QList<double>>("lines");
        QTest::addColumn<QStringList>("labels");
        // With nothing above 0 the axis falls back to 0 to 1, and its half step is not labelled.
        QTest::newRow("nothing above 0: a 0 to 1 axis labelled 0 only")
            << 0.0 << 1.0 << QList<double>{0, 0.5, 1} << QStringList{"0"};
        // forMax multiplies the largest value by 1.15: 7 gives a top of 8.05, and the lines go in
        // steps of 2 up to 8, below the top.
        QTest::newRow("seven: steps of 2") << 7.0 << 8.05 << QList<double>{0, 2, 4, 6, 8} << QStringList{"0", "2", "4", "6", "8"};
        QTest::newRow("one: halves are not labelled") << 1.0 << 1.15 << QList<double>{0, 0.5, 1} << QStringList{"0", "1"};
        QTest::newRow("hundred: steps of 50") << 100.0 << 115.0 << QList<double>{0, 50, 100} << QStringList{"0", "50", "100"};
        // 12,000 × 1.15 = 13,800, with steps of 5,000. Under 10,000 a label keeps digit grouping,
        // and from 10,000 it reads in thousands.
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
        // At most five grid lines, whatever the value.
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
        // Below 1, the steps are fractions, which are not labelled, so only 0 is: 0.4 is itself
        // the top.
        QTest::newRow("steps below 1 label only 0") << 0.4 << 0.4 << QStringList{"0"};
        // The top line is left unlabelled: 7 rounds up to a top of 8, with steps of 2, and the
        // labels stop at 6.
        QTest::newRow("seven") << 7.0 << 8.0 << QStringList{"0", "2", "4", "6"};
        QTest::newRow("exactly on a step") << 8.0 << 8.0 << QStringList{"0", "2", "4", "6"};
        // 950 rounds up to the step at 1,000, which is not labelled.
        QTest::newRow("950") << 950.0 << 1000.0 << QStringList{"0", "500"};
        // compactThousands writes 5,000 as "5.0k", while the top of 15,000 gets no label.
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
        // A covering axis always ends its lines exactly at its top.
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
        // Two labels for three values: the third point has no label, and the first label's markup
        // is kept as literal text.
        chart.setData({QStringLiteral("<i>a</i>"), QStringLiteral("b")}, {line}, style);
        QCOMPARE(chart.tooltipText(0), QStringLiteral("<i>a</i>\nLKR 1.00"));
        // Without a label, the tooltip holds only the value line.
        QCOMPARE(chart.tooltipText(2), QStringLiteral("LKR 3.00"));
        // The description lists each point as its label and value, points separated by "; ", and a
        // point without a label gives only its value.
        QCOMPARE(chart.accessibleDescription(), QStringLiteral("<i>a</i>, LKR 1.00; b, LKR 2.00; LKR 3.00"));
        QCOMPARE(chart.tooltipLines(2).first().color, line.color);
        QVERIFY(chart.bottomLabel(2).isEmpty());
        // The plot's top-right corner falls on the last point.
        QCOMPARE(chart.indexAt(chart.plotRect().topRight()), 2);
    }

    void axisLabels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("9,999") << 9999.0 << "9,999";
        QTest::newRow("10k") << 10000.0 << "10k";
        // 12.5 thousand rounds up to 13k, not down to 12k.
        QTest::newRow("12,500 rounds half away from zero") << 12500.0 << "13k";
        QTest::newRow("25k") << 25000.0 << "25k";
        // Beyond a million the count stays in thousands, grouped: 2,500k.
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
        // Each of the n - 1 segments gives steps samples, sharing its end with the next segment,
        // plus the final point: 5 points at 24 steps give 97.
        const QList<QPointF> curve = sampleCurve(points, 0.35, 10, steps);
        QCOMPARE(curve.size(), (points.size() - 1) * steps + 1);
        for (qsizetype seg = 0; seg + 1 < points.size(); ++seg) {
            const double lo = std::min(points[seg].y(), points[seg + 1].y());
            const double hi = std::max(points[seg].y(), points[seg + 1].y());
            for (int s = 0; s <= steps; ++s) {
                // Samples seg × steps to seg × steps + steps belong to segment seg, both ends
                // included.
                const double y = curve[seg * steps + s].y();
                QVERIFY2(y >= lo - 1e-6 && y <= hi + 1e-6, qPrintable(QStringLiteral("segment %1 y %2").arg(seg).arg(y)));
            }
        }
        QCOMPARE(curve.last(), points.last());
        // The painter path goes through every point.
        const QPainterPath path = smoothCurve(points);
        // The path has one move and then one cubic per segment, each cubic counting three
        // elements: 5 points give 13.
        QCOMPARE(path.elementCount(), 1 + 3 * (points.size() - 1));
    }

    void curveBendsWhereStepsAreLarge()
    {
        // A steady rise of 40 px per step keeps a sloped tangent: the middle of a segment is not
        // on the straight line between its ends.
        const QList<QPointF> points{{0, 120}, {40, 80}, {80, 40}, {120, 0}, {160, 40}};
        // At 2 steps per segment the 9 samples put index 5 in the middle of the third segment,
        // where a straight line would be at y 20.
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
        // With a step of 4, labels fall on 0, 4, …, 28. Bar 29 has no name, so it has no label.
        QTest::newRow("30 counts, 29 labels: bar 29 has none") << 30 << 29 << 4 << QList<int>{0, 4, 8, 12, 16, 20, 24, 28};
        QTest::newRow("90 days: every tenth") << 90 << 90 << 10 << QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80};
        // Only 3 bars: the 4 extra names are never shown.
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
        // Probing two places past the last bar checks that no label appears beyond the bars.
        for (int i = 0; i < counts + 2; ++i)
            if (!chart.bottomLabel(i).isEmpty())
                shown << i;
        QCOMPARE(shown, labelled);
        const int last = counts - 1;
        // A bar with a name gets a name line over its count line; one without a name gets the
        // count line only.
        QCOMPARE(chart.tooltipLines(last).size(), last < labels ? 2 : 1);
        QCOMPARE(chart.tooltipLines(last).last().text, QStringLiteral("Messages Sent: %1").arg(last));
    }

    void barEdgeCases()
    {
        BarChart chart;
        chart.resize(400, 220);
        BarChart::Style style;
        style.barWidth = 6;
        chart.setData({"<b>Mon</b>", "Tue", "Wed"}, {-5, 0, 10}, style);
        // -5 draws as a bar of height 0 and is reported as 0 in the tooltip and the description.
        QCOMPARE(chart.barRect(0).height(), 0.0);  // negative draws as 0
        QCOMPARE(chart.barRect(1).height(), 0.0);
        QVERIFY(chart.barRect(2).height() > 0);
        QCOMPARE(chart.barRect(2).width(), 6.0);
        // The markup in the name is shown as typed, not rendered.
        QCOMPARE(chart.tooltipText(0), QStringLiteral("<b>Mon</b>\nMessages Sent: 0"));  // plain text
        // Readers get the bars as the tooltips tell them.
        QCOMPARE(chart.accessibleDescription(),
                 QStringLiteral("<b>Mon</b>, Messages Sent: 0; Tue, Messages Sent: 0; Wed, Messages Sent: 10"));
        QCOMPARE(chart.barAt(chart.barRect(2).center()), 2);
        // All zero: nothing drawn, 0 to 1 axis.
        chart.setData({"a", "b"}, {0, 0}, style);
        // With all values 0 the axis falls back to 0 to 1.
        QCOMPARE(chart.axis().top, 1.0);
    }

    // The tooltip is a white box with a light grey border: the label dark and bold over the
    // count in the bar's colour, both readable on the white.
    void tooltipLook()
    {
        BarChart chart;
        chart.resize(400, 220);
        chart.setData({"Tue", "Wed", "Thu"}, {3, 10, 5}, BarChart::Style{});
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        // Hovering the middle bar must bring the tooltip up for "Wed" with a count of 10.
        QTest::mouseMove(&chart, chart.barRect(1).center().toPoint());
        QVERIFY(vornix::test::waitUntil([&] { return chart.tooltip()->isVisible(); }));
        const QList<ChartTip::Line> lines = chart.tooltip()->lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].text, QStringLiteral("Wed"));
        QCOMPARE(lines[0].color, colors::nearBlack);
        QVERIFY(lines[0].bold);
        QCOMPARE(lines[1].text, QStringLiteral("Messages Sent: 10"));
        QCOMPARE(lines[1].color, BarChart::Style{}.color);

        const QRect box = chart.tooltip()->geometry();
        const QImage shot = chart.grab().toImage();
        // The box's top row is its border colour, while a point 3 px inside the left edge is
        // white.
        QCOMPARE(shot.pixelColor(box.center().x(), box.top()), QColor(0xE2, 0xE8, 0xF0));  // the border
        QCOMPARE(shot.pixelColor(box.left() + 3, box.center().y()), QColor(Qt::white));
        // The darkest pixel of each row is its text colour, on white.
        const int rowHeight = int(QFontMetricsF(pxFont(11, QFont::Bold)).height());
        auto darkest = [&](int top) {
            QColor most(Qt::white);
            for (int y = top; y < top + rowHeight; ++y)
                for (int x = box.left() + 1; x < box.right(); ++x)
                    if (shot.pixelColor(x, y).lightness() < most.lightness())
                        most = shot.pixelColor(x, y);
            return most;
        };
        const QColor label = darkest(box.top() + 6);
        QVERIFY2(label.lightness() < 80, qPrintable(label.name()));
        const QColor count = darkest(box.top() + 6 + rowHeight);
        // The count row's darkest pixel must carry the bar colour's hue and be clearly saturated,
        // not grey.
        QVERIFY2(std::abs(count.hueF() - lines[1].color.hueF()) < 0.05 && count.saturationF() > 0.4, qPrintable(count.name()));
        QTest::mouseMove(&chart, QPoint(2, 2));  // off the bars
        QVERIFY(vornix::test::waitUntil([&] { return !chart.tooltip()->isVisible(); }));
    }

    // Hovering anywhere keeps the tooltip inside the chart; a bar's tooltip is centred over the
    // bar unless that would take it out of the chart.
    void tooltipStaysInside_data()
    {
        QTest::addColumn<bool>("bars");
        // Shares of the plot, so 0.999 puts the pointer just inside the plot's right edge and 1.0
        // on its bottom.
        QTest::addColumn<QPointF>("where");  // share of the plot's width and height
        QTest::addColumn<QString>("label");
        // Each of the nine positions is run once for bars and once for lines: 18 rows.
        for (bool bars : {true, false}) {
            const char* kind = bars ? "bars" : "lines";
            auto row = [&](const char* name, QPointF where, const QString& label = QStringLiteral("05-17")) {
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(kind, name))) << bars << where << label;
            };
            row("left edge, tall", {0.0, 0.5});
            row("right edge, tall", {0.999, 0.5});
            row("top left corner", {0.0, 0.0});
            row("top right corner", {0.999, 0.0});
            row("bottom left corner", {0.0, 1.0});
            row("middle, low", {0.5, 1.0});
            row("second from the left", {0.2, 0.5});
            row("long label on the left", {0.0, 0.5}, QStringLiteral("A day label from the service that runs on and on"));
            row("long label in the middle", {0.5, 0.5}, QStringLiteral("Averyveryverylongwordwithoutanyspaceatall"));
        }
    }
    void tooltipStaysInside()
    {
        QFETCH(bool, bars);
        QFETCH(QPointF, where);
        QFETCH(QString, label);
        QWidget holder;
        holder.resize(320, 240);
        QStringList labels;
        for (int i = 0; i < 7; ++i)
            labels << label;
        // Tall and short values alternate, so the room above a bar differs from bar to bar.
        const QList<qint64> counts{100, 5, 50, 3, 50, 5, 100};
        BarChart* barChart = nullptr;
        LineChart* lineChart = nullptr;
        QWidget* chart;
        QRectF plot;
        if (bars) {
            barChart = new BarChart(&holder);
            barChart->resize(320, 220);
            barChart->setData(labels, counts, BarChart::Style{});
            chart = barChart;
            plot = barChart->plotRect();
        } else {
            lineChart = new LineChart(&holder);
            lineChart->resize(320, 220);
            LineChart::Line a;
            a.name = QStringLiteral("Delivered");
            a.color = QColor(0x05, 0x96, 0x69);
            LineChart::Line b;
            b.name = QStringLiteral("Undelivered");
            b.color = QColor(0xE0, 0x8E, 0x00);
            for (qint64 n : counts) {
                a.values << double(n);
                b.values << double(n) / 2;
            }
            lineChart->setData(labels, {a, b}, LineChart::Style{});
            chart = lineChart;
            plot = lineChart->plotRect();
        }
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        const QPointF pos(plot.left() + where.x() * plot.width(), plot.top() + where.y() * plot.height());
        ChartTip* tip = bars ? barChart->tooltip() : lineChart->tooltip();
        if (bars)
            barChart->hover(pos);
        else
            lineChart->hover(pos);
        QVERIFY(tip->isVisible());
        const QRect box = tip->geometry();
        // The tip must fit entirely inside the chart; the message gives its geometry on failure.
        QVERIFY2(chart->rect().contains(box), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        QCOMPARE(tip->lines().first().text, label);
        if (bars) {
            QVERIFY(box.width() <= BarChart::kTipMaxWidth);
            const QRectF bar = barChart->barRect(barChart->barAt(pos));
            const double centred = bar.center().x() - box.width() / 2.0;
            // A tip that fits when centred must be within 1 px of the bar's centre; one that does
            // not is pushed against the left or right edge.
            if (centred >= 0 && centred + box.width() <= chart->width())
                QVERIFY2(std::abs(box.x() + box.width() / 2.0 - bar.center().x()) <= 1, qPrintable(QString::number(box.x())));
            else
                QVERIFY(box.left() == 0 || box.right() == chart->width() - 1);
            // Above the bar where there is room, never over the axis labels below the plot.
            if (bar.top() - box.height() - 8 >= 0)
                QVERIFY(box.bottom() < bar.top());
        } else {
            QVERIFY(box.width() <= LineChart::kTipMaxWidth);
        }
    }

    // The tooltip goes when the pointer leaves the chart, when the chart changes size (what was
    // under the pointer has moved) and when the wheel scrolls the page under it; new data does
    // not bring it back at the pointer's old place, the next move does.
    void tooltipGoesWithThePointer_data()
    {
        QTest::addColumn<bool>("bars");
        QTest::addColumn<QString>("what");
        // Four ways to lose the tooltip for each chart kind: 8 rows.
        for (bool bars : {true, false})
            for (const char* what : {"leave", "wider", "narrower", "wheel"})
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(bars ? "bars" : "lines", what))) << bars << QString::fromLatin1(what);
    }
    void tooltipGoesWithThePointer()
    {
        QFETCH(bool, bars);
        QFETCH(QString, what);
        QWidget holder;
        holder.resize(640, 300);
        const QStringList labels{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        const QList<qint64> counts{10, 50, 30, 80, 20, 60, 40};
        HoverChart* chart;
        std::function<void()> newData;
        if (bars) {
            auto* b = new BarChart(&holder);
            b->setData(labels, counts, BarChart::Style{});
            newData = [b, labels] { b->setData(labels, {40, 10, 90, 20, 70, 30, 50}, BarChart::Style{}); };
            chart = b;
        } else {
            auto* l = new LineChart(&holder);
            LineChart::Line line;
            line.color = QColor(0x10, 0xB9, 0x81);
            for (qint64 n : counts)
                line.values << double(n);
            l->setData(labels, {line}, LineChart::Style{});
            newData = [l, labels, line]() mutable {
                std::reverse(line.values.begin(), line.values.end());
                l->setData(labels, {line}, LineChart::Style{});
            };
            chart = l;
        }
        chart->setGeometry(0, 0, 400, 220);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        // Over the fourth day, well inside the plot.
        const QPoint over(int(chart->width() * 0.55), 120);
        // Moving in from below the chart, at y 260, gives it a real move onto the plot rather than
        // a jump.
        QTest::mouseMove(&holder, QPoint(over.x(), 260));
        QTest::mouseMove(&holder, over);
        QVERIFY(vornix::test::waitUntil([&] { return chart->tooltip()->isVisible(); }));

        if (what == u"leave") {
            QTest::mouseMove(&holder, QPoint(over.x(), 260));  // below the chart
        } else if (what == u"wheel") {
            // One wheel notch downwards, delivered to the chart at the pointer.
            QWheelEvent wheel(QPointF(over), QPointF(chart->mapToGlobal(over)), {}, QPoint(0, -120), Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(chart, &wheel);
        } else {
            chart->resize(what == u"wider" ? 620 : 300, 220);
        }
        QVERIFY(!chart->tooltip()->isVisible());
        // New data right after the tooltip hides must not show it again at the old pointer
        // position.
        newData();
        vornix::test::spin(50);
        QVERIFY(!chart->tooltip()->isVisible());
        // Back on the chart, it shows again.
        chart->hover(QPointF(chart->width() * 0.55, 120));
        QVERIFY(chart->tooltip()->isVisible());
    }

    // After a resize the whole picture is drawn at the new size: the grid and the line both reach
    // the plot's new right end.
    void lineChartRedrawsAtANewWidth()
    {
        LineChart chart;
        chart.resize(300, 220);
        LineChart::Line line;
        line.values = {5, 20, 10, 40};
        line.color = QColor(0x10, 0xB9, 0x81);
        chart.setData({"a", "b", "c", "d"}, {line}, LineChart::Style{});
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        // Grabbing once draws the picture at 300 px before the resize, so the checks below show it
        // was drawn anew.
        chart.grab();  // the picture at the first size
        chart.resize(520, 220);
        QImage picture(chart.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        chart.render(&picture, {}, {}, QWidget::DrawChildren);
        const QRectF plot = chart.plotRect();
        // At 520 px wide the plot ends at x 512.
        QCOMPARE(plot.right(), 512.0);
        for (double v : chart.axis().lines()) {
            const int y = int(std::round(plot.bottom() - v / chart.axis().top * plot.height()));
            int lit = 0;
            // Each grid line must have at least one drawn pixel among the last 7 before the plot's
            // new right end.
            for (int x = 505; x < 512; ++x)
                lit += qAlpha(picture.pixel(x, y)) > 0;
            QVERIFY2(lit > 0, qPrintable(QString::number(v)));
        }
        const QPointF last = chart.pointAt(0, 3);
        QCOMPARE(last.x(), 512.0);
        // The pixel just left of the last point must be nearly opaque and in the line's hue.
        const QColor end = picture.pixelColor(int(last.x()) - 1, int(last.y()));
        QVERIFY2(end.alpha() > 200 && std::abs(end.hueF() - line.color.hueF()) < 0.03, qPrintable(end.name(QColor::HexArgb)));
    }

    void sparklineAxis_data()
    {
        QTest::addColumn<QList<qint64>>("counts");
        QTest::addColumn<bool>("drawable");
        QTest::addColumn<double>("top");
        // One count cannot be drawn as a trend, yet its axis top is still 5 plus a tenth: 5.5.
        QTest::newRow("one count: no trend") << QList<qint64>{5} << false << 5.5;
        QTest::newRow("all zero: flat on a 0 to 1 axis") << QList<qint64>{0, 0, 0} << true << 1.0;
        // The top is the largest count plus a tenth: 10 becomes 11.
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

    // Readers get what the donut and the sparkline show: the centre and each section with its
    // value (sections of 0 are not shown), the counts in order (the first 31 of a long series).
    void smallChartsDescribed_data()
    {
        QTest::addColumn<QString>("chart");
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<QString>("description");
        // The donut description gives the centre first, then each section with a value. Pending,
        // at 0, is left out.
        QTest::newRow("donut") << "donut" << QList<qint64>{1200, 0, 3}
                               << "1,203 Total; Delivered: 1,200; Failed: 3";
        QTest::newRow("sparkline") << "sparkline" << QList<qint64>{0, 1500, 7} << "0, 1,500, 7";
        QList<qint64> long40(40, 2);
        // Forty counts give the first 31, then an ellipsis.
        QTest::newRow("long sparkline") << "sparkline" << long40
                                        << QStringList(31, u"2"_qs).join(u", ") + u", …"_qs;
    }
    void smallChartsDescribed()
    {
        QFETCH(QString, chart);
        QFETCH(QList<qint64>, values);
        QFETCH(QString, description);
        if (chart == u"donut") {
            DonutChart donut(120, 40, 14, 2);
            const QStringList names{u"Delivered"_qs, u"Pending"_qs, u"Failed"_qs};
            QList<DonutChart::Slice> slices;
            for (int i = 0; i < values.size(); ++i)
                slices << DonutChart::Slice{names.at(i), double(values.at(i)), Qt::blue};
            donut.setSlices(slices);
            donut.setCentre(u"1,203"_qs, u"Total"_qs);
            QCOMPARE(donut.accessibleDescription(), description);
        } else {
            Sparkline line(Qt::blue);
            line.setCounts(values);
            QCOMPARE(line.accessibleDescription(), description);
        }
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
        // The same counts again must leave the picture unchanged.
        line.setCounts({1, 5, 2});
        QTest::qWait(50);
        QCOMPARE(line.grab().toImage(), first);
        // Different counts must change what is drawn, even though the picture is kept between
        // paints.
        line.setCounts({5, 1, 5});
        QTest::qWait(50);
        QVERIFY(line.grab().toImage() != first);
        QVERIFY(first != QImage(first.size(), first.format()));  // something was drawn
    }
};

QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
