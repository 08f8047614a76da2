// The delivery-status charts and lists under the section's tiles: chips and filters of the daily
// chart, its labels and tooltips, the donut, the per-sender bars and the top references with
// their copy sheet.

#include "support/keyboard.h"
#include "support/recording_clipboard.h"
#include "support/wait.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "toolkit/page.h"
#include "widgets/dashboard/charts.h"
#include "widgets/dashboard/delivery_charts.h"
#include "widgets/dashboard/delivery_status.h"
#include "widgets/formats.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <numeric>

using namespace vornix::ui;
using vornix::data::DeliveryStatus;
using vornix::data::StatusCounts;
using vornix::data::TopReference;
using vornix::toolkit::Motion;

using Counts = std::array<qint64, 6>;
// Registers the six-count array with the meta-type system so donut_data can use it as a QTest
// column.
Q_DECLARE_METATYPE(Counts)

namespace {

// Builds one row from six status counts. The total defaults to their sum; an explicit total lets a
// test differ from it, as with sender A in senderBars, whose counts sum to 5 while its total is
// 10.
StatusCounts row(const QString& label, std::array<qint64, 6> counts, std::optional<qint64> total = std::nullopt)
{
    StatusCounts r;
    r.label = label;
    qint64 sum = 0;
    for (size_t i = 0; i < 6; ++i) {
        r.counts[i] = counts[i];
        sum += counts[i];
    }
    r.total = total.value_or(sum);
    return r;
}

// n days labelled with zero-padded day numbers. Delivered grows by one each day while the other
// counts stay fixed. The totals do not depend on n: 30 + 8 + 0 + 2 + 3 + 1 = 44, so the Delivered
// chip reads 30 for any length.
DeliveryStatus dailyReport(int n)
{
    DeliveryStatus s;
    for (int i = 0; i < n; ++i)
        s.daily << row(QStringLiteral("2024-05-%1").arg(i + 1, 2, 10, QLatin1Char('0')), {i + 1, 2, 0, 1, 1, 0});
    s.totals = {30, 8, 0, 2, 3, 1};
    s.total = 44;
    return s;
}

// The panel 448 px wide with `rows` days, on screen.
bool showDaily(DailyDeliveryChart& panel, int rows)
{
    // Every daily-panel test starts at the same 448 px width, so tooltip and grid positions are
    // comparable.
    panel.resize(448, 500);
    panel.setStatus(dailyReport(rows));
    panel.show();
    return QTest::qWaitForWindowExposed(&panel);
}

// Widens the panel to 800 px and waits until its chart has followed.
bool widen(DailyDeliveryChart& panel)
{
    // The panel grows by 352 px; waiting for the chart to gain more than 300 proves the chart
    // followed the resize, not just the panel.
    const int narrow = panel.chart()->width();
    panel.resize(800, 500);
    return vornix::test::waitUntil([&] { return panel.chart()->width() > narrow + 300; });
}

}

class TestDeliveryCharts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTheme(*qApp); }
    // Each test starts with the motion override set to true; cleanup clears it with nullopt.
    void init() { Motion::setOverride(true); }
    void cleanup()
    {
        Motion::setOverride(std::nullopt);
        // The openers of pages and overlays that went with a test's window continue from the
        // event loop; without a turn of it their coroutines are never freed.
        vornix::test::spin(10);
    }

    // Readers hear each chip as a toggle named with its status and count, checked while its line
    // shows; Tab reaches the chips and the filter, and Space or the arrows work them.
    void chipsForReadersAndKeys()
    {
        // The chart sits in a layout inside a plain window, so Tab order and focus behave as they
        // do on a real page.
        QWidget window;
        auto* chart = new DailyDeliveryChart;
        (new QVBoxLayout(&window))->addWidget(chart);
        window.resize(448, 500);
        chart->setStatus(dailyReport(7));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // All six chips start checked, and each chip's accessible name is its status, a comma and
        // the count shown on the chip.
        QCOMPARE(std::size(vornix::data::kDeliveryStatuses), size_t(6));
        for (QStringView s : vornix::data::kDeliveryStatuses) {
            const QString status = s.toString();
            QAccessibleInterface* chip = QAccessible::queryAccessibleInterface(chart->chip(status));
            QCOMPARE(chip->text(QAccessible::Name), status + u", "_qs + chart->chip(status)->countText());
            QVERIFY(chip->state().checkable);
            QVERIFY(chip->state().checked);
        }
        QVERIFY(vornix::test::tabTo(chart->chip("Sent")));
        vornix::test::keyToFocus(Qt::Key_Space);
        QVERIFY(chart->chip("Sent")->dimmed());
        QVERIFY(!QAccessible::queryAccessibleInterface(chart->chip("Sent"))->state().checked);
        QVERIFY(!chart->chart()->lineShown(1));
        // A mouse click keeps the checked state in step too.
        QTest::mouseClick(chart->chip("Sent"), Qt::LeftButton);
        QVERIFY(!chart->chip("Sent")->dimmed());
        QVERIFY(chart->chip("Sent")->isChecked());
        // The filter exposes its two options as accessible children; Right moves the choice from
        // the first option to problems-only.
        QVERIFY(vornix::test::tabTo(chart->filter()));
        QAccessibleInterface* filter = QAccessible::queryAccessibleInterface(chart->filter());
        QCOMPARE(filter->childCount(), 2);
        QVERIFY(filter->child(0)->state().checked);
        vornix::test::keyToFocus(Qt::Key_Right);
        QVERIFY(chart->problemsOnly());
        QVERIFY(filter->child(1)->state().checked);
        QVERIFY(!filter->child(0)->state().checked);
    }

    // Chips and "All" / "Problems only" drive one hidden set.
    void chipsAndProblemsOnly()
    {
        DailyDeliveryChart chart;
        chart.resize(448, 500);
        chart.setStatus(dailyReport(7));
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QCOMPARE(chart.chip("Delivered")->countText(), QStringLiteral("30"));
        QCOMPARE(chart.filter()->current(), QVariant(QStringLiteral("all")));
        // Hiding exactly Delivered and Sent matches the problems-only set, so the filter shows
        // that option without being clicked.
        QTest::mouseClick(chart.chip("Delivered"), Qt::LeftButton);
        QTest::mouseClick(chart.chip("Sent"), Qt::LeftButton);
        QVERIFY(chart.problemsOnly());
        QCOMPARE(chart.filter()->current(), QVariant(QStringLiteral("problems")));
        QVERIFY(chart.chip("Sent")->dimmed());
        // A hidden chip is drawn at 40 % opacity.
        QCOMPARE(chart.chip("Sent")->opacity(), 0.4);
        QVERIFY(!chart.chart()->lineShown(0));
        QVERIFY(chart.chart()->lineShown(2));
        // Hiding Expired as well matches neither preset, so the filter reports no current option.
        QTest::mouseClick(chart.chip("Expired"), Qt::LeftButton);
        QVERIFY(!chart.filter()->current().isValid());  // neither option
        // The hidden set survives a new report.
        chart.setStatus(dailyReport(30));
        QCOMPARE(chart.hidden().size(), 3);
        QVERIFY(!chart.chart()->lineShown(2));
        // Clicking each segment at its centre applies that preset, replacing the hidden set: the
        // first shows all six lines, the second hides Delivered and Sent again.
        QTest::mouseClick(chart.filter(), Qt::LeftButton, {}, chart.filter()->segmentRect(0).center().toPoint());
        QVERIFY(chart.showAll());
        for (int i = 0; i < 6; ++i)
            QVERIFY(chart.chart()->lineShown(i));
        QTest::mouseClick(chart.filter(), Qt::LeftButton, {}, chart.filter()->segmentRect(1).center().toPoint());
        QCOMPARE(chart.hidden(), (QSet<QString>{"Delivered", "Sent"}));
    }

    // With every line hidden the chart keeps its grid and axis.
    void allHiddenKeepsTheAxis()
    {
        DailyDeliveryChart chart;
        chart.setStatus(dailyReport(5));
        for (QStringView s : vornix::data::kDeliveryStatuses)
            chart.toggle(s.toString());
        // Hiding every line is not the empty state, since data is present; the axis falls back to
        // a top of 1 with labels 0 and 1.
        QVERIFY(!chart.showsEmpty());
        for (int i = 0; i < 6; ++i)
            QVERIFY(!chart.chart()->lineShown(i));
        QCOMPARE(chart.chart()->axis().top, 1.0);
        QCOMPARE(chart.chart()->leftLabels(), (QStringList{"0", "1"}));
        // The first day's bottom label drops the year from its label.
        QCOMPARE(chart.chart()->bottomLabel(0), QStringLiteral("05-01"));
    }

    // The label step in these rows equals the number of rows divided by five and rounded up: 7
    // rows give a step of 2, labelling 0, 2, 4 and 6.
    void dayLabelRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("labelled");
        QTest::newRow("5 rows: every one") << 5 << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("7 rows: every 2nd") << 7 << QList<int>{0, 2, 4, 6};
        QTest::newRow("30 rows: every 6th") << 30 << QList<int>{0, 6, 12, 18, 24};
        QTest::newRow("90 rows: every 18th") << 90 << QList<int>{0, 18, 36, 54, 72};
    }
    void dayLabelRows()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, labelled);
        DailyDeliveryChart chart;
        chart.setStatus(dailyReport(rows));
        QList<int> shown;
        // Indexes one before and two after the range are included, to check that they get no
        // label.
        for (int i = -1; i < rows + 2; ++i)
            if (!chart.chart()->bottomLabel(i).isEmpty())
                shown << i;
        QCOMPARE(shown, labelled);
    }

    // The axis shows 05-17, the tooltip the whole date; a short label stays whole; every line's
    // entry in the status colour, escaped.
    void labelsAndTooltip()
    {
        DeliveryStatus s;
        // The second row's label looks like markup, to check that it is shown as plain text and
        // not interpreted.
        s.daily << row(QStringLiteral("2024-05-17"), {12500, 1, 0, 0, 2, 0}) << row(QStringLiteral("<b>"), {3, 0, 0, 0, 0, 0});
        s.totals = {12503, 1, 0, 0, 2, 0};
        DailyDeliveryChart chart;
        chart.resize(448, 500);
        chart.setStatus(s);
        LineChart* c = chart.chart();
        QCOMPARE(c->bottomLabel(0), QStringLiteral("05-17"));
        QCOMPARE(c->bottomLabel(1), QStringLiteral("<b>"));
        // The tooltip starts with the day's full label in bold near-black, then one line per
        // status in the status colour.
        const QList<ChartTip::Line> tip = c->tooltipLines(0);
        QCOMPARE(tip.first().text, QStringLiteral("2024-05-17"));
        QVERIFY(tip.first().bold);
        QCOMPARE(tip.first().color, colors::nearBlack);
        QCOMPARE(tip.size(), 7);  // the day, then every line on show in order
        // Counts in the tooltip keep group separators; the Failed entry is at index 5 because
        // index 0 is the day.
        QCOMPARE(tip[1].text, QStringLiteral("Delivered: 12,500"));
        QCOMPARE(tip[5].text, QStringLiteral("Failed: 2"));
        for (int i = 1; i < 7; ++i) {
            QCOMPARE(tip[i].color, statusColor(vornix::data::kDeliveryStatuses[size_t(i - 1)]));
            QVERIFY(!tip[i].bold);
        }
        QCOMPARE(c->tooltipLines(1).first().text, QStringLiteral("<b>"));  // shown as plain text
        // An index past the last row gives no tooltip text.
        QVERIFY(c->tooltipText(2).isEmpty());
        // Whole-number labels through the section's short form: 12,500 reads 13k, 1,500 as counted.
        QCOMPARE(shortNumber(12500, false), QStringLiteral("13k"));
        QCOMPARE(shortNumber(1500, false), QStringLiteral("1,500"));
        // The top gridline is labelled, using the compact axis format.
        QVERIFY(c->axis().topLabelled);
        QCOMPARE(c->leftLabels().last(), axisNumber(c->axis().top, AxisNumbers::compact));
    }

    void sentLineIsDashedInPenWidths()
    {
        DailyDeliveryChart chart;
        chart.setStatus(dailyReport(7));
        const QPen sent = chart.chart()->linePen(vornix::data::deliveryStatusIndex(QStringLiteral("Sent")));
        QCOMPARE(sent.color(), statusColor(u"Sent"));
        QCOMPARE(sent.widthF(), 1.5);
        // Qt measures dash patterns in pen widths, so a 5 px dash and a 4 px gap at width 1.5
        // become 5/1.5 and 4/1.5.
        QCOMPARE(sent.dashPattern(), (QList<qreal>{5 / 1.5, 4 / 1.5}));
        QCOMPARE(chart.chart()->linePen(0).style(), Qt::SolidLine);
        QCOMPARE(chart.chart()->linePen(0).widthF(), 2.0);
    }

    // Each chip is as wide as its text, whatever counts it showed before; chips never overlap.
    void chipsFollowTheirCounts_data()
    {
        // Counts that only grow, and counts that only shrink, so that each step changes the chip's
        // width.
        QTest::addColumn<QList<qint64>>("counts");
        QTest::newRow("growing") << QList<qint64>{3, 97, 110, 12'345, 1'234'567};
        QTest::newRow("shrinking") << QList<qint64>{1'234'567, 110, 11, 0};
    }
    void chipsFollowTheirCounts()
    {
        QFETCH(QList<qint64>, counts);
        DailyDeliveryChart chart;
        chart.resize(448, 500);
        chart.setStatus(dailyReport(7));
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        int lastWidth = 0;
        for (qint64 n : counts) {
            DeliveryStatus s = dailyReport(7);
            s.totals = {n, n, n, 0, n, 1};
            chart.setStatus(s);
            for (QStringView status : vornix::data::kDeliveryStatuses) {
                Chip* chip = chart.chip(status.toString());
                // The layout applies the new size hint asynchronously, so the test waits for each
                // chip's size to match it.
                QVERIFY(vornix::test::waitUntil([&] { return chip->size() == chip->sizeHint(); }));
                const QFontMetricsF name(pxFont(11, QFont::DemiBold));
                const QFontMetricsF count(pxFont(11));
                // The chip must fit fixed spacings of 35 px in total, plus its 11 px demibold name
                // and 11 px count.
                QVERIFY(chip->width() >= 10 + 14 + 6 + name.horizontalAdvance(chip->status()) + 5 +
                                             count.horizontalAdvance(chip->countText()));
            }
            const int width = chart.chip("Delivered")->width();
            // Every step must change Delivered's width; a chip that kept its old size would fail
            // here.
            QVERIFY(width != lastWidth);
            lastWidth = width;
            for (int i = 0; i + 1 < 6; ++i) {
                const QRect a = chart.chip(vornix::data::kDeliveryStatuses[size_t(i)].toString())->geometry();
                const QRect b = chart.chip(vornix::data::kDeliveryStatuses[size_t(i + 1)].toString())->geometry();
                // Each neighbour is either on a lower row or starts at least 6 px past the
                // previous chip's last pixel (right() + 1).
                QVERIFY(b.top() > a.top() || b.left() >= a.right() + 1 + 6);
            }
        }
    }

    // The day's tooltip goes when the pointer leaves the chart (up to the chips) or when the panel
    // is widened under it; it never stays over the axis labels.
    void tooltipGoesWithThePointer_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("pointer up to the chips") << "leave";
        QTest::newRow("panel widened") << "wider";
    }
    void tooltipGoesWithThePointer()
    {
        QFETCH(QString, what);
        DailyDeliveryChart panel;
        QVERIFY(showDaily(panel, 7));
        LineChart* chart = panel.chart();
        // A point 4 px below the first line at the fourth day, so the tooltip opens with that
        // day's label and a newline.
        const QPoint over = chart->pointAt(0, 3).toPoint() + QPoint(0, 4);
        QTest::mouseMove(chart, over);
        QVERIFY(vornix::test::waitUntil([&] { return chart->tooltip()->isVisible(); }));
        QVERIFY(chart->tooltip()->text().startsWith(QStringLiteral("2024-05-04\n")));
        if (what == u"leave") {
            Chip* chip = panel.chip("Delivered");
            // Moves the pointer to the centre of a chip, mapped into the panel's coordinates,
            // which takes it out of the chart.
            QTest::mouseMove(&panel, chip->mapTo(&panel, chip->rect().center()));
        } else {
            QVERIFY(widen(panel));
        }
        QVERIFY(!chart->tooltip()->isVisible());
        // A new report after the tooltip has closed must not bring it back.
        panel.setStatus(dailyReport(30));
        vornix::test::spin(50);
        QVERIFY(!chart->tooltip()->isVisible());
    }

    // After the panel is widened the chart is drawn anew at its new width: the grid reaches the
    // new right end of the plot.
    void gridFollowsAWiderPanel()
    {
        DailyDeliveryChart panel;
        QVERIFY(showDaily(panel, 30));
        LineChart* chart = panel.chart();
        // Paints once at the narrow width first, so a drawing cached from before the resize would
        // show up in the render.
        chart->grab();
        QVERIFY(widen(panel));
        QImage picture(chart->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        chart->render(&picture, {}, {}, QWidget::DrawChildren);
        const QRectF plot = chart->plotRect();
        const AxisRule& axis = chart->axis();
        // Each gridline's y is measured up from the plot's bottom in proportion to v over the axis
        // top; at least one of the last 7 px before the plot's right edge must be drawn.
        for (double v : axis.lines()) {
            const int y = int(std::round(plot.bottom() - v / axis.top * plot.height()));
            int lit = 0;
            for (int x = int(plot.right()) - 7; x < int(plot.right()); ++x)
                lit += qAlpha(picture.pixel(x, y)) > 0;
            QVERIFY2(lit > 0, qPrintable(QStringLiteral("grid line %1 ends short of %2").arg(v).arg(plot.right())));
        }
    }

    // One whole ring for a single status; straight gaps between two, the first from twelve o'clock.
    void donut_data()
    {
        QTest::addColumn<Counts>("counts");
        QTest::addColumn<int>("slices");
        QTest::newRow("only Failed: one whole ring") << Counts{0, 0, 0, 0, 3, 0} << 1;
        QTest::newRow("two statuses: gaps between them") << Counts{5, 0, 0, 0, 3, 0} << 2;
    }
    void donut()
    {
        QFETCH(Counts, counts);
        QFETCH(int, slices);
        DeliveryStatus s;
        s.totals = counts;
        s.total = std::accumulate(counts.begin(), counts.end(), qint64(0));
        Distribution d;
        d.setStatus(s);
        QVERIFY(!d.showsEmpty());
        DonutChart* donut = d.donut();
        QCOMPARE(donut->shownSlices().size(), slices);
        // The donut is fixed at 190 px, so its centre is at (95, 95).
        QCOMPARE(donut->size(), QSize(190, 190));
        QImage picture(donut->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        donut->render(&picture, {}, {}, QWidget::DrawChildren);
        // The ring runs from radius 60 to 88; angles clockwise from twelve o'clock.
        auto at = [&](double degrees, double radius) {
            const double a = qDegreesToRadians(degrees);
            return picture.pixelColor(int(95 + radius * std::sin(a)), int(95 - radius * std::cos(a)));
        };
        const QColor failed = statusColor(u"Failed");
        const QColor delivered = statusColor(u"Delivered");
        // Radius 50 lies inside the hole, since the ring runs from 60 to 88.
        QCOMPARE(at(45, 50).alpha(), 0);  // the hole
        if (slices == 1) {
            QCOMPARE(at(0, 74), failed);
            QCOMPARE(at(180, 74), failed);
        } else {
            QCOMPARE(at(0, 74).alpha(), 0);  // the gap at twelve o'clock
            // Delivered has 5 of 8, so its slice ends at 5/8 × 360 = 225°, where a gap must be;
            // Failed fills the arc from there back to twelve o'clock.
            QCOMPARE(at(225, 74).alpha(), 0);  // Delivered's 5 of 8 end here
            QCOMPARE(at(10, 74), delivered);
            QCOMPARE(at(200, 74), delivered);
            QCOMPARE(at(250, 74), failed);
            QCOMPARE(at(350, 74), failed);
        }
        QCOMPARE(d.donut()->centreFigure(), fmtCount(s.total));
        // A status with no messages still gets a legend entry: 0 and 0.0 %.
        QCOMPARE(d.legendCount("Expired"), QStringLiteral("0"));
        QCOMPARE(d.legendShare("Expired"), QStringLiteral("0.0%"));
        if (slices == 1)
            QCOMPARE(d.legendShare("Failed"), QStringLiteral("100.0%"));
        // An empty report switches the distribution to its empty state.
        d.setStatus({});
        QVERIFY(d.showsEmpty());
    }

    void senderBars()
    {
        DeliveryStatus s;
        // A sender whose counts and total are all 0 gives a fraction of 0 and no parts at all.
        s.bySender << row(QStringLiteral("NOTIFY"), {0, 0, 0, 0, 0, 0}, 0);
        BySender b;
        b.resize(400, 300);
        b.setStatus(s);
        QCOMPARE(b.rowTotal(0), QStringLiteral("0"));
        QCOMPARE(b.rowFraction(0), 0.0);
        QVERIFY(b.rowParts(0, 400).isEmpty());
        // Gaps come off the parts and never make a width negative; negative counts count 0.
        s.bySender = {row(QStringLiteral("A"), {6, 2, 0, 0, 0, -3}, 10), row(QStringLiteral("B"), {1, 1, 1, 1, 1, 0}, 1)};
        b.setStatus(s);
        const auto parts = b.rowParts(0, 400);
        QCOMPARE(parts.size(), 2);
        // The first part is (400 − 2) × 6 / 8 = 298.5 px wide, and the second starts 1 px after
        // it.
        QCOMPARE(parts[0].width, (400 - 2) * 6 / 8.0);
        QCOMPARE(parts[1].x, parts[0].width + 1);
        // B has five parts at a fraction of 0.1 of a 3 px track, only 0.3 px in all, less than its
        // gaps; no width may go negative.
        for (const auto& part : b.rowParts(1, 3))  // 0.1 of a 3 px track for five parts
            QVERIFY(part.width >= 0);
        // B's total of 1, set against A's total of 10, gives 0.1.
        QCOMPARE(b.rowFraction(1), 0.1);
    }

    void referenceShares_data()
    {
        // The share is each total over the sum of all totals, and the bar is each total over the
        // largest: 2,000 of 2,001 shows 100.0 %, 1 of 2,001 shows <0.1 %, and its bar is 1/2,000 =
        // 0.0005.
        QTest::addColumn<QList<qint64>>("totals");
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<QList<double>>("bars");
        QTest::newRow("one of 5") << QList<qint64>{5} << QStringList{"5 · 100.0%"} << QList<double>{1};
        // All-zero totals give 0.0 % and empty bars, not a division by zero.
        QTest::newRow("all 0") << QList<qint64>{0, 0} << QStringList{"0 · 0.0%", "0 · 0.0%"} << QList<double>{0, 0};
        QTest::newRow("a sliver") << QList<qint64>{2000, 1} << QStringList{"2,000 · 100.0%", "1 · <0.1%"}
                                  << QList<double>{1, 0.0005};
    }
    void referenceShares()
    {
        QFETCH(QList<qint64>, totals);
        QFETCH(QStringList, figures);
        QFETCH(QList<double>, bars);
        DeliveryStatus s;
        for (qint64 t : totals)
            s.topReferences << TopReference{QStringLiteral("DELIVRD"), t};
        TopReferences refs;
        refs.setStatus(s);
        QCOMPARE(refs.rowCount(), totals.size());
        for (int i = 0; i < refs.rowCount(); ++i) {
            // Ranks follow list position, starting at 1.
            QCOMPARE(refs.rank(i), i + 1);
            QCOMPARE(refs.figuresText(i), figures[i]);
            QCOMPARE(refs.barFraction(i), bars[i]);
        }
    }

    // However many rows the service sends, each list is one widget that draws the rows on screen.
    void longListsCostWhatTheyShow()
    {
        constexpr int n = 20'000;
        DeliveryStatus s;
        for (int i = 0; i < n; ++i) {
            s.topReferences << TopReference{QStringLiteral("REF-%1").arg(i), n - i};
            s.bySender << row(QStringLiteral("SENDER%1").arg(i), {n - i, 1, 0, 0, 0, 0});
        }
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* refs = new TopReferences;
        auto* senders = new BySender;
        column->addWidget(refs);
        column->addWidget(senders);
        window.resize(480, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Rows must not become child widgets: the widget count before and after 20,000 rows of
        // each kind must match.
        const qsizetype before = window.findChildren<QWidget*>().size();
        refs->setStatus(s);
        senders->setStatus(s);
        QCOMPARE(refs->rowCount(), n);
        QCOMPARE(senders->rowCount(), n);
        QCOMPARE(window.findChildren<QWidget*>().size(), before);
        QCOMPARE(refs->rank(n - 1), n);
        // The last reference has 1 against a huge sum, so it shows <0.1 %.
        QCOMPARE(refs->figuresText(n - 1), QStringLiteral("1 · <0.1%"));
        QCOMPARE(senders->rowLabel(n - 1), QStringLiteral("SENDER%1").arg(n - 1));
        QCOMPARE(senders->rowFraction(0), 1.0);
    }

    // A reference is drawn in at most two lines within its row, however long its words.
    void referenceLines_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("lines");
        QTest::newRow("short") << QStringLiteral("DELIVRD") << 1;
        // 20,000 letters with no break, and a phrase repeated a thousand times; both must be cut
        // to two lines.
        QTest::newRow("one unbroken word") << QString(20'000, u'W') << 2;
        QTest::newRow("many words") << QStringLiteral("absent subscriber ").repeated(1000) << 2;
    }
    void referenceLines()
    {
        QFETCH(QString, reference);
        QFETCH(int, lines);
        TopReferences refs;
        refs.resize(400, 600);
        refs.show();
        DeliveryStatus s;
        s.topReferences << TopReference{reference, 3};
        refs.setStatus(s);
        const QStringList shown = refs.shownReference(0);
        QCOMPARE(shown.size(), lines);
        const QFontMetrics fm(pxFont(12.5, QFont::DemiBold));
        // Every drawn line fits the viewport at the 12.5 px demibold font, and a cut line ends
        // with the horizontal ellipsis.
        for (const QString& line : shown)
            QVERIFY(fm.horizontalAdvance(line) <= refs.list()->viewport()->width());
        if (lines > 1)
            QVERIFY(shown.last().endsWith(QChar(0x2026)));
        // Cutting affects only what is drawn; reference() still returns the full text.
        QCOMPARE(refs.reference(0), reference);
    }

    // The sheet shows the whole reference and copies it; the message tells it on the page below.
    void copyReference_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::newRow("a long network text") << QStringLiteral("Absent subscriber <SM> & the network gave up after 3 tries");
        // The reference of a default-constructed TopReference, to check that the sheet and copy
        // work for it as well.
        QTest::newRow("sent without its text") << TopReference{}.reference;
    }
    void copyReference()
    {
        QFETCH(QString, reference);
        vornix::test::RecordingClipboard board;
        // Copies go to a recording clipboard installed into the shared services; it is removed at
        // the end of the test.
        services().clipboard = &board;
        QWidget window;
        window.resize(480, 860);
        // A navigator hosts the page, so the sheet and the message have an overlay host to appear
        // in.
        auto* nav = new vornix::toolkit::Navigator(&window);
        nav->resize(480, 860);
        auto* page = new vornix::toolkit::Page;
        auto* refs = new TopReferences(page);
        (new QVBoxLayout(page))->addWidget(refs);
        nav->resetTo(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DeliveryStatus s;
        // The totals are 5 and 15, so the first row's share is 5/20 = 25.0 %, and its rank is #1
        // because rank follows list order, not size.
        s.topReferences << TopReference{reference, 5} << TopReference{QStringLiteral("EXPIRED"), 15};
        refs->setStatus(s);
        QCOMPARE(refs->reference(0), reference);
        QTest::mouseClick(refs->list()->viewport(), Qt::LeftButton, {}, refs->list()->rowRect(0).center());
        QVERIFY(vornix::test::waitUntil([&] { return nav->overlays()->hasModal(); }));
        // Asking for a second sheet while one is open leaves a single modal.
        refs->openDetails(1);  // one sheet at a time
        QCOMPARE(nav->overlays()->modals().size(), 1);
        QWidget* sheet = nav->overlays()->topModal()->content();
        auto* text = sheet->findChild<QLabel*>(QStringLiteral("referenceText"));
        QCOMPARE(text->text(), reference);
        // Plain text format, so markup-like characters in the reference show as they are.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        QStringList facts;
        for (auto* v : sheet->findChildren<QLabel*>(QStringLiteral("factValue")))
            facts << v->text();
        QCOMPARE(facts, (QStringList{"5", "25.0%", "#1"}));
        sheet->findChild<QPushButton*>(QStringLiteral("copyReference"))->click();
        // Copying closes the sheet and shows a message on the page underneath.
        QVERIFY(vornix::test::waitUntil([&] { return !nav->overlays()->hasModal() && nav->overlays()->message(); }));
        QCOMPARE(board.copied, QStringList{reference});
        QCOMPARE(nav->overlays()->message()->findChild<QLabel*>(QStringLiteral("messageText"))->text(),
                 QStringLiteral("Reference copied"));
        QVERIFY(!refs->detailsOpen());
        services().clipboard = nullptr;
    }

    // A reference opens from the keyboard (Tab to the list, arrows, Enter) or by a screen
    // reader's press on its row, which it reads with its figures.
    void referenceByKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("reader");
        QTest::addColumn<QString>("opened");
        QTest::newRow("Enter on the first") << QList<int>{Qt::Key_Return} << false << "EXPIRED";
        QTest::newRow("Down, Enter") << QList<int>{Qt::Key_Down, Qt::Key_Return} << false << "UNDELIV";
        // Page Down twice reaches the last of the three rows.
        QTest::newRow("Page Down, Enter: the last") << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Return}
                                                    << false << "REJECTD";
        QTest::newRow("reader presses the second") << QList<int>{} << true << "UNDELIV";
    }
    void referenceByKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, reader);
        QFETCH(QString, opened);
        QWidget window;
        window.resize(480, 860);
        auto* nav = new vornix::toolkit::Navigator(&window);
        nav->resize(480, 860);
        auto* page = new vornix::toolkit::Page;
        auto* refs = new TopReferences(page);
        (new QVBoxLayout(page))->addWidget(refs);
        nav->resetTo(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DeliveryStatus s;
        s.topReferences << TopReference{QStringLiteral("EXPIRED"), 15} << TopReference{QStringLiteral("UNDELIV"), 5}
                        << TopReference{QStringLiteral("REJECTD"), 1};
        refs->setStatus(s);
        // The list exposes one accessible child per row, named with the reference, a comma and its
        // figures.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(refs->list());
        QCOMPARE(iface->childCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(vornix::test::accessibleName(iface->child(i)), refs->reference(i) + u", "_qs + refs->figuresText(i));
        if (reader) {
            // A screen reader's press on the second row opens that row's sheet.
            QVERIFY(vornix::test::readerPress(iface->child(1)));
        } else {
            QVERIFY(vornix::test::tabTo(refs->list()));
            for (int key : keys)
                vornix::test::keyToFocus(Qt::Key(key));
        }
        QVERIFY(vornix::test::waitUntil([&] { return nav->overlays()->hasModal(); }));
        QWidget* sheet = nav->overlays()->topModal()->content();
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("referenceText"))->text(), opened);
    }

    // Under the tiles the section stacks the four panels, each given the section's report.
    void sectionStacksThePanels()
    {
        DeliveryStatusSection section;
        // With no report, all four panels show their empty state.
        section.setStatus(std::nullopt, 30);
        QVERIFY(section.dailyChart()->showsEmpty());
        QVERIFY(section.distribution()->showsEmpty());
        QVERIFY(section.bySender()->showsEmpty());
        QVERIFY(section.topReferences()->showsEmpty());
        // Failed is hidden before any data arrives, and stays hidden after the report comes.
        section.dailyChart()->toggle(QStringLiteral("Failed"));
        section.setStatus(dailyReport(7), 7);
        QVERIFY(!section.dailyChart()->showsEmpty());
        QVERIFY(section.dailyChart()->hidden().contains(QStringLiteral("Failed")));
        // The distribution received the same report, whose Delivered total is 30.
        QCOMPARE(section.distribution()->legendCount("Delivered"), QStringLiteral("30"));
    }
};

QTEST_MAIN(TestDeliveryCharts)
#include "tst_delivery_charts.moc"
