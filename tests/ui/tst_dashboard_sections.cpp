// The overview and message panels of the dashboard, fed straight with records.

#include "support/keyboard.h"
#include "support/wait.h"
#include "toolkit/accessibility.h"
#include "toolkit/clock.h"
#include "toolkit/motion.h"
#include "widgets/dashboard/charts.h"
#include "widgets/dashboard/message_sections.h"
#include "widgets/dashboard/overview_section.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vornix::ui;
using vornix::toolkit::Clock;
using vornix::toolkit::Motion;
using vornix::data::ActivityRow;
using vornix::data::DashboardOverview;
using vornix::data::SendChart;
using vornix::data::SenderIdUsage;

namespace {

// Counts the layout requests of the widgets it is installed on.
struct LayoutCount : QObject {
    // Number of LayoutRequest events seen on the watched objects since the filter was installed.
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The bool converts to 0 or 1, so each layout request adds exactly one; returning false
        // lets every event go on to its target, so the filter only observes.
        count += e->type() == QEvent::LayoutRequest;
        return false;
    }
};

}

// QTEST_MAIN runs each private slot as a test; init and cleanup wrap every test function,
// including those declared above them, and initTestCase runs once before all of them.
class TestDashboardSections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Theme and accessibility are installed once for the whole run, before any test queries an
        // accessible interface.
        applyTheme(*qApp);
        vornix::toolkit::Accessibility::install();
    }

    // A segmented control is a group of radio buttons for readers: each named with its label,
    // the chosen one checked, each pressable; Tab reaches it and the arrows choose.
    void segmentsForReaders_data()
    {
        // With days set the control is DaysToggle(30), whose three segments put 30D at index 1;
        // otherwise a two-segment control whose current key "t" puts Transactional at index 0.
        QTest::addColumn<bool>("days");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("checked");
        QTest::newRow("7D / 30D / 90D") << true << QStringList{"7D", "30D", "90D"} << 1;
        QTest::newRow("Transactional / Promotional") << false << QStringList{"Transactional", "Promotional"} << 0;
    }
    void segmentsForReaders()
    {
        QFETCH(bool, days);
        QFETCH(QStringList, labels);
        QFETCH(int, checked);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Both branches are used through the Segmented interface, so the checks below cannot tell
        // the two controls apart except by their labels.
        Segmented* control = days ? new DaysToggle(30)
                                  : new Segmented({{u"t"_qs, u"Transactional"_qs}, {u"p"_qs, u"Promotional"_qs}}, u"t"_qs);
        layout->addWidget(control);
        // It follows what the page makes of a choice.
        connect(control, &Segmented::changed, control, [control](const QVariant& v) { control->setCurrent(v); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        // Each segment is exposed as one accessible child, in the order of its label.
        QCOMPARE(iface->childCount(), labels.size());
        for (int i = 0; i < labels.size(); ++i) {
            QAccessibleInterface* segment = iface->child(i);
            QCOMPARE(segment->text(QAccessible::Name), labels[i]);
            QCOMPARE(segment->role(), QAccessible::RadioButton);
            // state().checked is a one-bit field, so it is converted to bool before the
            // comparison.
            QCOMPARE(bool(segment->state().checked), i == checked);
            QCOMPARE(iface->indexOfChild(segment), i);
        }
        // Index of the last segment: 2 for the days row and 1 for the two-segment row.
        const int last = int(labels.size()) - 1;
        QVERIFY(vornix::test::readerPress(iface->child(last)));
        QCOMPARE(control->currentIndex(), last);
        QVERIFY(iface->child(last)->state().checked);
        // The segment checked at first must be cleared once another is pressed; in the days row 1
        // is cleared when 2 is chosen, and in the other row 0 is cleared when 1 is chosen.
        QVERIFY(!iface->child(checked)->state().checked || checked == last);
        QVERIFY(vornix::test::tabTo(control));
        // Left from the last segment chooses the one before it (2 to 1, or 1 to 0) and moves focus
        // there too.
        vornix::test::keyToFocus(Qt::Key_Left);
        QCOMPARE(control->currentIndex(), last - 1);
        QVERIFY(iface->child(last - 1)->state().focused);
    }

    // A counting number is read as the value it goes to, not a step on its way.
    void countUpReadsItsValue()
    {
        // init set the override to true; these tests set false and then expect the figure to move
        // through in-between values.
        Motion::setOverride(false);
        QWidget window;
        auto* count = new CountUp;
        (new QVBoxLayout(&window))->addWidget(count);
        // Set before the window is shown, so the count later starts from 10.
        count->setValue(10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        count->setValue(2500);
        // The accessible name already holds the target with grouping, while the visible text is
        // still an in-between number.
        QCOMPARE(QAccessible::queryAccessibleInterface(count)->text(QAccessible::Name), u"2,500"_qs);
        QVERIFY(count->text() != u"2,500"_qs);  // still counting on screen
        // Polls until the visible text reaches the same grouped value.
        QVERIFY(vornix::test::waitUntil([&] { return count->text() == u"2,500"_qs; }));
    }
    // Every test starts with the motion override at true unless it sets its own value.
    void init() { Motion::setOverride(true); }
    void cleanup()
    {
        // All three globals are reset after each test, so a fixed clock, motion setting or German
        // locale does not carry into the next test even when the current test fails.
        Motion::setOverride(std::nullopt);
        Clock::setOverride({});
        QLocale::setDefault(QLocale::c());
    }

    void dailyAverage_data()
    {
        // perDayText divides the month's count by the day of the month and rounds: 100 on day 3
        // gives 33.33, shown as 33; 50 on day 20 gives 2.5, shown as 3; 93000 on day 31 gives
        // 3,000 with grouping.
        QTest::addColumn<qint64>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("text");
        QTest::newRow("first of the month: the month's count") << qint64(42) << 1 << "\u2248 42/day";
        QTest::newRow("100 on the 3rd") << qint64(100) << 3 << "\u2248 33/day";
        QTest::newRow("half rounds away from zero") << qint64(50) << 20 << "\u2248 3/day";
        QTest::newRow("nothing sent") << qint64(0) << 17 << "\u2248 0/day";
        QTest::newRow("thousands grouped") << qint64(93000) << 31 << "\u2248 3,000/day";
    }
    void dailyAverage()
    {
        QFETCH(qint64, month);
        QFETCH(int, day);
        QFETCH(QString, text);
        // A static function, so no widget is built for this check.
        QCOMPARE(OverviewSection::perDayText(month, day), text);
    }

    void overviewFigures_data()
    {
        // The average cost keeps at least two decimals and at most four: 0.35 stays 0.35, 0.35129
        // rounds to 0.3513, and 0.0 shows 0.00.
        QTest::addColumn<double>("average");
        QTest::addColumn<QString>("averageText");
        QTest::addColumn<QList<qint64>>("counts");
        // The expected trend follows the number of chart points: two or more show it even when all
        // are zero, while one or none hide it.
        QTest::addColumn<bool>("trend");
        QTest::newRow("two decimals") << 0.35 << "LKR 0.35" << QList<qint64>{1, 2} << true;
        QTest::newRow("four decimals") << 0.3512 << "LKR 0.3512" << QList<qint64>{0, 0, 0} << true;
        QTest::newRow("rounded to four") << 0.35129 << "LKR 0.3513" << QList<qint64>{7} << false;
        QTest::newRow("no chart") << 0.0 << "LKR 0.00" << QList<qint64>{} << false;
    }
    void overviewFigures()
    {
        QFETCH(double, average);
        QFETCH(QString, averageText);
        QFETCH(QList<qint64>, counts);
        QFETCH(bool, trend);
        // A German default locale changes nothing: names and digits are en-US.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Fixing the clock at Thursday 4 June 09:30 sets the captions "June" and "Thu, Jun 4", and
        // day 4 turns the month's 100 messages into 100 / 4 = 25 per day.
        Clock::setOverride([] { return QDateTime(QDate(2026, 6, 4), QTime(9, 30)); });
        DashboardOverview o;
        // The balance is shown with grouping and two decimals but no currency prefix, unlike the
        // spent figures.
        o.balance = 1234567.5;
        o.totalSmsCount = 1234567;
        o.totalMonthSmsCount = 100;
        o.totalDaySmsCount = 12;
        // Today's cost appears twice: as "LKR 9.60" in the hero and without the prefix in the
        // today footer.
        o.totalDaySmsCost = 9.6;
        o.totalSpent = 2500.5;
        o.avgCostPerSms = average;
        SendChart chart;
        chart.counts = counts;
        OverviewSection section;
        section.resize(448, 1000);
        section.setData(o, chart);
        QCOMPARE(section.hero()->balanceText(), QStringLiteral("1,234,567.50"));
        QCOMPARE(section.hero()->spentText(), QStringLiteral("LKR 9.60"));
        QCOMPARE(section.hero()->sentText(), QStringLiteral("12"));
        QCOMPARE(section.totalSent()->value(), QStringLiteral("1,234,567"));
        QCOMPARE(section.thisMonth()->caption(), QStringLiteral("June"));
        QCOMPARE(section.monthFooter(), QStringLiteral("\u2248 25/day"));
        QCOMPARE(section.today()->caption(), QStringLiteral("Thu, Jun 4"));
        QCOMPARE(section.todayFooter(), QStringLiteral("9.60 spent"));
        QCOMPARE(section.totalSpent()->value(), QStringLiteral("LKR 2,500.50"));
        QCOMPARE(section.spentFooter(), QStringLiteral("Across 1,234,567 messages"));
        QCOMPARE(section.averageCost()->value(), averageText);
        QCOMPARE(section.showsTrend(), trend);
    }

    void balanceRunsToANewValue()
    {
        Motion::setOverride(false);
        OverviewSection section;
        DashboardOverview o;
        o.balance = 100;
        // The empty SendChart leaves only the balance to check.
        section.setData(o, {});
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        // The first value is shown at once, with no run from zero.
        QCOMPARE(section.hero()->balanceText(), QStringLiteral("100.00"));  // at once the first time
        o.balance = 200;
        section.setData(o, {});
        // The check below needs the run from 100 to 200 to still be going after 300 ms.
        QTest::qWait(300);
        const QString mid = section.hero()->balanceText();
        QVERIFY2(mid != QStringLiteral("100.00") && mid != QStringLiteral("200.00"), qPrintable(mid));
        // QTRY_COMPARE polls until the text reaches the final value or its timeout ends.
        QTRY_COMPARE(section.hero()->balanceText(), QStringLiteral("200.00"));
    }

    void chartPanel_data()
    {
        // Bar width and label spacing per range: 7 days gives 22.0 with a label on every bar, 30
        // gives 6.0 with every 4th, and 90 gives 2.2 with every 10th.
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("step");
        QTest::newRow("7 days") << 7 << 22.0 << 1;
        QTest::newRow("30 days") << 30 << 6.0 << 4;
        QTest::newRow("90 days") << 90 << 2.2 << 10;
    }
    void chartPanel()
    {
        QFETCH(int, days);
        QFETCH(double, width);
        QFETCH(int, step);
        // QCOMPARE on doubles uses a fuzzy comparison, so a computed 2.2 matches.
        QCOMPARE(MessageStatistics::barWidth(days), width);
        QCOMPARE(MessageStatistics::labelStep(days), step);
        MessageStatistics panel;
        panel.resize(448, 320);
        // An empty chart shows the no-data state, but the subtitle still follows the day count
        // that was passed.
        panel.setChart({}, days);
        QVERIFY(panel.showsNoData());
        QCOMPARE(panel.subtitle(), QStringLiteral("Last %1 days performance").arg(days));
        SendChart chart;
        // One label and count per day, 0 to days-1; the first count is zero but the total is not,
        // so the no-data state must go away.
        for (int i = 0; i < days; ++i) {
            chart.labels << QStringLiteral("D%1").arg(i);
            chart.counts << i;
        }
        panel.setChart(chart, days);
        QVERIFY(!panel.showsNoData());
        // The toggle takes its selection from the days passed to setChart.
        QCOMPARE(panel.toggle()->days(), days);
    }

    void senderBadges_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("text");
        // Green is expected for active and approved, and grey for suspended and for an empty
        // status, the values with no colour of their own.
        const QColor green(0x04, 0x78, 0x57), grey(0x4B, 0x55, 0x63);
        QTest::newRow("Active") << "Active" << "Active" << green;
        // Colour matching ignores case, but the label keeps the input's text; lowercase statuses
        // only get an upper-case first letter.
        QTest::newRow("ACTIVE keeps its case") << "ACTIVE" << "ACTIVE" << green;
        QTest::newRow("approved") << "approved" << "Approved" << green;
        QTest::newRow("pending") << "pending" << "Pending" << QColor(0xB4, 0x53, 0x09);
        QTest::newRow("rejected") << "rejected" << "Rejected" << QColor(0xBE, 0x12, 0x3C);
        QTest::newRow("suspended: grey") << "suspended" << "Suspended" << grey;
        QTest::newRow("empty: empty pill") << "" << "" << grey;
    }
    void senderBadges()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QColor, text);
        // A static lookup, so no panel is built.
        const auto badge = SenderIdUsagePanel::badgeFor(status);
        QCOMPARE(badge.label, label);
        QCOMPARE(badge.text, text);
    }

    void senderUsageBars()
    {
        SenderIdUsagePanel panel;
        // Before any call to setSenders the panel shows its empty state.
        QVERIFY(panel.showsEmpty());
        // The markup in the name is kept as literal text, as senderText shows.
        panel.setSenders({{"<b>Spice</b>", "Transactional", "active", 0}, {"Deals", "Promotional", "pending", 0}});
        QCOMPARE(panel.rowCount(), 2);
        QCOMPARE(panel.fraction(0), 0.0);  // all unused: the reference is 1
        QCOMPARE(panel.senderText(0), QStringLiteral("<b>Spice</b>"));
        // A second call replaces the rows: 3 remain, not 5.
        panel.setSenders({{"A", "", "active", 40}, {"B", "", "active", 10}, {"C", "", "active", -3}});
        QCOMPARE(panel.rowCount(), 3);
        // Each fraction is usage divided by the largest usage: 40/40 = 1, 10/40 = 0.25, and -3 is
        // clamped to 0 for both the bar and the text.
        QCOMPARE(panel.fraction(0), 1.0);
        QCOMPARE(panel.fraction(1), 0.25);
        QCOMPARE(panel.fraction(2), 0.0);
        QCOMPARE(panel.usageText(2), QStringLiteral("0"));
        QCOMPARE(panel.usageText(0), QStringLiteral("40"));
    }

    // One sender's figure changes: the other rows are filled again with what they show and ask
    // for no new layout.
    void unchangedSenderRowsKeepTheirLayout()
    {
        // Declared before the window, so the filter outlives every widget it watches.
        LayoutCount count;
        QWidget window;
        auto* panel = new SenderIdUsagePanel(&window);
        (new QVBoxLayout(&window))->addWidget(panel);
        panel->setSenders({{"A", "Transactional", "active", 40}, {"B", "", "pending", 10}, {"C", "", "rejected", 5}});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Sends the layout requests left over from showing the window before the filter is
        // installed, so only the second setSenders is counted.
        QCoreApplication::sendPostedEvents();
        panel->installEventFilter(&count);
        panel->list()->installEventFilter(&count);
        // A stays the largest, so the bars of B and C are rescaled too (10/40 to 10/41), and still
        // no layout may be requested.
        panel->setSenders({{"A", "Transactional", "active", 41}, {"B", "", "pending", 10}, {"C", "", "rejected", 5}});
        // Sends the posted LayoutRequest events now so the filter sees them before the count is
        // checked.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(count.count, 0);
        QCOMPARE(panel->usageText(0), QStringLiteral("41"));
    }

    void typeSplit_data()
    {
        // The promotional share is what the transactional rounding leaves: 1 of 200 is 0.5%, which
        // rounds up to 1%, leaving 99% although 199/200 is 99.5%.
        QTest::addColumn<qint64>("t");
        QTest::addColumn<qint64>("p");
        QTest::addColumn<QString>("tText");
        QTest::addColumn<QString>("pText");
        // The first weight is the transactional count itself, not its percentage.
        QTest::addColumn<qint64>("tWeight");
        QTest::newRow("a third") << qint64(1) << qint64(2) << "1 (33%)" << "2 (67%)" << qint64(1);
        QTest::newRow("halves") << qint64(1) << qint64(1) << "1 (50%)" << "1 (50%)" << qint64(1);
        QTest::newRow("promotional only") << qint64(0) << qint64(5) << "0 (0%)" << "5 (100%)" << qint64(0);
        QTest::newRow("grouped") << qint64(1200) << qint64(400) << "1,200 (75%)" << "400 (25%)" << qint64(1200);
        QTest::newRow("one in 199: rounds half away") << qint64(1) << qint64(199) << "1 (1%)" << "199 (99%)" << qint64(1);
    }
    void typeSplit()
    {
        QFETCH(qint64, t);
        QFETCH(qint64, p);
        QFETCH(QString, tText);
        QFETCH(QString, pText);
        QFETCH(qint64, tWeight);
        MessageTypeSplit split;
        split.setCounts(t, p);
        QVERIFY(!split.showsEmpty());
        QCOMPARE(split.transactionalText(), tText);
        QCOMPARE(split.promotionalText(), pText);
        QCOMPARE(split.weights().first, tWeight);
        // Two zero counts give the empty state and no shares.
        split.setCounts(0, 0);
        QVERIFY(split.showsEmpty());
    }

    void activityRows()
    {
        Clock::setOverride([] { return QDateTime(QDate(2026, 6, 4), QTime(9, 30)); });
        LiveActivity panel;
        QVERIFY(panel.showsEmpty());
        // With the clock at 09:30, a message at 09:25 reads "5m ago".
        ActivityRow sent{"0771234567", "VX1", QDateTime(QDate(2026, 6, 4), QTime(9, 25))};
        // With no time the row shows no relative text; markup and ampersand in the number and
        // reference are shown literally.
        ActivityRow odd{"<b>077</b>", "R&D", std::nullopt};
        panel.setRows({sent, odd});
        QCOMPARE(panel.rowCount(), 2);
        QCOMPARE(panel.detailText(0), QStringLiteral("0771234567 · Ref VX1"));
        QCOMPARE(panel.timeText(0), QStringLiteral("5m ago"));
        QCOMPARE(panel.detailText(1), QStringLiteral("<b>077</b> · Ref R&D"));
        QCOMPARE(panel.timeText(1), QString());  // no time: no text
        // The same rows later: newer times.
        Clock::setOverride([] { return QDateTime(QDate(2026, 6, 4), QTime(11, 30)); });
        // Setting the same rows again recomputes the times against the clock: 2 h 5 min reads as
        // whole hours, "2h ago".
        panel.setRows({sent, odd});
        QCOMPARE(panel.rowCount(), 2);
        QCOMPARE(panel.timeText(0), QStringLiteral("2h ago"));
        QSignalSpy refresh(&panel, &LiveActivity::refreshClicked);
        // The refresh button is found by its object name; one click must emit refreshClicked once.
        QTest::mouseClick(panel.findChild<QWidget*>(QStringLiteral("activityRefresh")), Qt::LeftButton);
        QCOMPARE(refresh.count(), 1);
    }

    // A tick recomputes the relative times; a longer text must not relayout the list.
    void laterTimesKeepTheLayout_data()
    {
        QTest::addColumn<QTime>("before");
        QTest::addColumn<QTime>("after");
        // With the message at 09:29 the text changes from 30 s to 12 min, from 9 min to 10 min,
        // and from 30 min to 10 h.
        QTest::newRow("just now to minutes") << QTime(9, 29, 30) << QTime(9, 41);
        QTest::newRow("one digit to two") << QTime(9, 38, 30) << QTime(9, 39, 30);
        QTest::newRow("minutes to hours") << QTime(9, 59, 30) << QTime(20, 0);
    }
    void laterTimesKeepTheLayout()
    {
        QFETCH(QTime, before);
        QFETCH(QTime, after);
        // Declared before the window, so it outlives the widgets it filters.
        LayoutCount count;
        Clock::setOverride([before] { return QDateTime(QDate(2026, 6, 4), before); });
        QWidget window;
        auto* panel = new LiveActivity(&window);
        (new QVBoxLayout(&window))->addWidget(panel);
        const QList<ActivityRow> rows{{"0771234567", "VX1", QDateTime(QDate(2026, 6, 4), QTime(9, 29))}};
        panel->setRows(rows);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Lets the layout and paint work from showing finish before counting starts.
        QTest::qWait(50);  // the first layouts and paints are over
        const QString was = panel->timeText(0);
        // Every child is watched as well as the panel, so a request from any label in the list is
        // counted.
        for (QWidget* w : panel->findChildren<QWidget*>())
            w->installEventFilter(&count);
        panel->installEventFilter(&count);
        Clock::setOverride([after] { return QDateTime(QDate(2026, 6, 4), after); });
        panel->setRows(rows);
        // Sends any posted layout requests so they reach the filter before the check.
        QCoreApplication::sendPostedEvents();
        // The text must really change, so a zero count cannot come from a tick that did nothing.
        QVERIFY(panel->timeText(0) != was);
        QCOMPARE(count.count, 0);
    }
};

// QTEST_MAIN builds the application object and runs the test class; the moc include is needed
// because a Q_OBJECT class is declared in this file.
QTEST_MAIN(TestDashboardSections)
#include "tst_dashboard_sections.moc"
