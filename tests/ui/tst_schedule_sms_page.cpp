/*
 * Checks the schedule-SMS page and its helpers against a fake service and a clock held by
 * toolkit::Clock::setOverride. The free functions timeSlots, slotLabel and scheduleStyle are
 * tested from data tables. The page itself is driven through Schedule, which fixes the clock,
 * signs in, routes the meta and list endpoints, opens the page and waits until both have loaded.
 * Tests move time by assigning clockAt, which the override reads on every call, and feed the
 * history by pushing into Schedule::list before a reload. initTestCase fixes the time zone so the
 * clock-change case falls on a real 25-hour day.
 */
#include "support/page_fixture.h"
#include "screens/schedule_sms_page.h"
#include "toolkit/clock.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "widgets/bounded_label.h"
#include "widgets/sms_widgets.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QtTest>

#include <ctime>

using namespace vornix;
using namespace page_test;

namespace {

// Global because the override set in Schedule's constructor is a lambda without captures. Each
// call reads it afresh, so assigning it moves the page's "now" mid-test.
QDateTime clockAt;

// One group (id 3), one sender (id 9) and a sending window of 08:00 to 19:30. fill() picks the
// same ids, and the POST check expects group_id 3.
const Json kMeta = {{"groups", Json::array({{{"id", 3}, {"name", "Spice Lovers"}}})},
                    {"senders", Json::array({{{"id", 9}, {"sender_id", "SpiceDeals"}}})},
                    {"window", {{"start", "08:00"}, {"end", "19:30"}}}};

// A failing QVERIFY here returns only from this helper, though the failure is still recorded.
// Events are processed first so pending layout has placed the widget before its centre is clicked.
void clickOn(QWidget* w)
{
    QVERIFY(w);
    QApplication::processEvents();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

struct Schedule {
    // Declared before the fixture: the service's handlers read it until the fixture is gone.
    Json list = Json::array();
    Fixture f;
    ui::ScheduleSmsPage* page = nullptr;

    explicit Schedule(QDateTime now)
    {
        // The clock is fixed before sign-in and before the page exists, so the page reads the
        // chosen time from its first moment.
        clockAt = now;
        toolkit::Clock::setOverride([] { return clockAt; });
        f.signIn();
        f.service.route("GET", at("/sms/schedule/meta"), FakeResponse::json(kMeta));
        // The handler reads list through this on every request, so entries pushed later appear
        // after the next reload.
        f.service.route("GET", at("/sms/schedule"), [this](const RecordedRequest&) { return FakeResponse::json(list); });
        page = new ui::ScheduleSmsPage(f.session.get());
        f.nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return page->meta() && page->schedules(); }));
    }
    // An empty function clears the override so later tests see the real clock. The members are
    // destroyed after this body: fixture first, then list.
    ~Schedule() { toolkit::Clock::setOverride({}); }
    QWidget* confirm() const
    {
        // Waits up to two seconds and ignores whether the wait succeeded; a null result is how
        // tests assert that no confirmation sheet opened.
        test::waitUntil([&] { return f.nav->findChild<QWidget*>(u"confirmSheet"_qs) != nullptr; }, 2000);
        return f.nav->findChild<QWidget*>(u"confirmSheet"_qs);
    }
    void fill()
    {
        // Sets only group, sender and message; date and slot are left to each test.
        page->setGroup(data::ContactGroup{3, u"Spice Lovers"_qs});
        page->setSender(data::Sender{9, u"SpiceDeals"_qs});
        page->findChild<QPlainTextEdit*>(u"messageEditor"_qs)->setPlainText(u"Deal of the day"_qs);
    }
};

QDateTime local(int y, int m, int d, int h, int min, int s = 0) { return QDateTime(QDate(y, m, d), QTime(h, min, s)); }

// The calendar's cells of the shown month by day, and one cell of the month before it.
struct Cells {
    QMap<int, QModelIndex> days;
    QModelIndex before;
};
// Day-1 cells split the grid. Cells before the first 1 are the previous month, and the first of
// them becomes before. Cells from the first 1 up to the second are the shown month, keyed by day;
// from the second on they are skipped. A first row reading 24 25 26 27 28 1 2 gives before = 24
// and days starting at 1.
Cells cellsOf(QTableView* view)
{
    Cells out;
    QAbstractItemModel* model = view->model();
    int ones = 0;
    for (int row = 1; row < model->rowCount(); ++row) {  // row 0 holds the day names
        for (int col = 0; col < model->columnCount(); ++col) {
            const QModelIndex cell = model->index(row, col);
            const int day = cell.data().toInt();
            if (day == 1)
                ++ones;
            if (ones == 0 && !out.before.isValid())
                out.before = cell;
            if (ones == 1)
                out.days.insert(day, cell);
        }
    }
    return out;
}

}

class TestScheduleSmsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Set and applied before anything reads local time, so local() and the page's dates follow
        // UK daylight saving.
        qputenv("TZ", "Europe/London");
        tzset();
        initTestEnvironment();
    }

    void timeSlotsTable_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("today");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        const QDate day(2025, 3, 5);
        // The rows ask for half-hour slots from start to end inclusive: 24 for 08:00 to 19:30. On
        // today, only slots strictly after now count, so 10:00:00 starts at 10:30 and 19:30 leaves
        // none. An empty, unreadable or out-of-range bound gives 08:00 or 19:30, but "9:00:59" is
        // read as 09:00.
        QTest::newRow("future day") << "08:00" << "19:30" << QDateTime(day, QTime(20, 0)) << false << 24 << "08:00"
                                    << "19:30";
        QTest::newRow("today 09:59") << "08:00" << "19:30" << QDateTime(day, QTime(9, 59)) << true << 20 << "10:00"
                                     << "19:30";
        QTest::newRow("today 10:00:00") << "08:00" << "19:30" << QDateTime(day, QTime(10, 0)) << true << 19 << "10:30"
                                        << "19:30";
        QTest::newRow("today 10:29:59") << "08:00" << "19:30" << QDateTime(day, QTime(10, 29, 59)) << true << 19
                                        << "10:30" << "19:30";
        QTest::newRow("today from 19:30") << "08:00" << "19:30" << QDateTime(day, QTime(19, 30)) << true << 0 << ""
                                          << "";
        QTest::newRow("start 08:15") << "08:15" << "19:30" << QDateTime(day, QTime(1, 0)) << false << 23 << "08:15"
                                     << "19:15";
        QTest::newRow("end before start") << "19:30" << "08:00" << QDateTime(day, QTime(1, 0)) << false << 0 << ""
                                          << "";
        QTest::newRow("unreadable start") << "8am" << "9:00:59" << QDateTime(day, QTime(1, 0)) << false << 3 << "08:00"
                                          << "09:00";
        QTest::newRow("empty bounds") << "" << "" << QDateTime(day, QTime(1, 0)) << false << 24 << "08:00" << "19:30";
        QTest::newRow("hour out of range") << "24:00" << "25:00" << QDateTime(day, QTime(1, 0)) << false << 24
                                           << "08:00" << "19:30";
    }
    void timeSlotsTable()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QDateTime, now);
        QFETCH(bool, today);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        // Rows not marked today use the following day, so now cannot trim their slots.
        const QDate date = today ? now.date() : now.date().addDays(1);
        const QStringList got = ui::timeSlots(date, start, end, now);
        QCOMPARE(got.size(), count);
        // value(0) gives an empty string on an empty list, matching the rows whose first is "".
        QCOMPARE(got.value(0), first);
        QCOMPARE(got.isEmpty() ? QString() : got.last(), last);
    }

    void labelsAndStyles_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("label");
        // Labels use a 12-hour clock without a leading zero; noon is PM and midnight is 12:00 AM.
        QTest::newRow("morning") << "09:30" << "9:30 AM";
        QTest::newRow("noon") << "12:00" << "12:00 PM";
        QTest::newRow("evening") << "19:30" << "7:30 PM";
        QTest::newRow("midnight") << "00:00" << "12:00 AM";
    }
    void labelsAndStyles()
    {
        QFETCH(QString, slot);
        QFETCH(QString, label);
        QCOMPARE(ui::slotLabel(slot), label);
    }

    void statusStyles_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("icon");
        QTest::newRow("scheduled") << "Scheduled" << "#1d4ed8" << "schedule";
        QTest::newRow("processing") << "Processing" << "#b45309" << "autorenew";
        QTest::newRow("sent") << "Sent" << "#15803d" << "check_circle";
        QTest::newRow("partially sent") << "Partially Sent" << "#c2410c" << "donut_large";
        QTest::newRow("failed") << "Failed" << "#b91c1c" << "cancel";
        // Status names match case-sensitively: lower-case "scheduled" gets the grey fallback
        // colour and help_outline.
        QTest::newRow("other case") << "scheduled" << "#64748b" << "help_outline";
    }
    // The calendar offers today to a year ahead: earlier days are drawn greyed like the other
    // months' days and a click on one picks nothing; a later day is picked with a click, or
    // with the arrow keys and Enter; Esc and "Cancel" keep the date.
    void calendarOffersTodayOn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QDate>("date");
        QTest::newRow("click a later day") << "click 10" << QDate(2025, 3, 10);
        QTest::newRow("click a past day") << "click 3" << QDate(2025, 3, 5);
        QTest::newRow("Right, Enter") << "keys" << QDate(2025, 3, 6);
        QTest::newRow("Esc") << "escape" << QDate(2025, 3, 5);
        QTest::newRow("Cancel") << "cancel" << QDate(2025, 3, 5);
    }
    void calendarOffersTodayOn()
    {
        QFETCH(QString, how);
        QFETCH(QDate, date);
        // 10:00 on 5 March is inside the sending window, so today stays the picked date.
        Schedule s(local(2025, 3, 5, 10, 0));
        auto* field = s.page->findChild<QPushButton*>(u"dateInput"_qs);
        QVERIFY(field);
        QCOMPARE(field->text(), u"5 Mar 2025"_qs);
        clickOn(field);
        QVERIFY(test::waitUntil([&] { return s.f.nav->findChild<QCalendarWidget*>(u"datePicker"_qs) != nullptr; }));
        auto* calendar = s.f.nav->findChild<QCalendarWidget*>(u"datePicker"_qs);
        QCOMPARE(calendar->minimumDate(), QDate(2025, 3, 5));
        QCOMPARE(calendar->maximumDate(), QDate(2026, 3, 5));
        QCOMPARE(calendar->selectedDate(), QDate(2025, 3, 5));
        auto* view = calendar->findChild<QTableView*>();
        const Cells cells = cellsOf(view);
        const QModelIndex past = cells.days.value(3);
        const QModelIndex later = cells.days.value(10);
        QVERIFY(past.isValid() && later.isValid() && cells.before.isValid());
        // Past days of the shown month are disabled in the model. They take the previous month's
        // text colour, which must differ from a pickable day's.
        QVERIFY(!(view->model()->flags(past) & Qt::ItemIsEnabled));
        QVERIFY(view->model()->flags(later) & Qt::ItemIsEnabled);
        const QColor pastInk = past.data(Qt::ForegroundRole).value<QColor>();
        QCOMPARE(pastInk, cells.before.data(Qt::ForegroundRole).value<QColor>());
        QVERIFY(pastInk != later.data(Qt::ForegroundRole).value<QColor>());

        if (how.startsWith(u"click")) {
            // mid(6) drops "click ", leaving the day number to pick.
            const QModelIndex cell = cells.days.value(how.mid(6).toInt());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        } else if (how == u"keys") {
            // Keys are sent only once the view holds focus; Right then Return moves from 5 to 6
            // March.
            QTRY_VERIFY(view->hasFocus());
            QTest::keyClick(view, Qt::Key_Right);
            QTest::keyClick(view, Qt::Key_Return);
        } else if (how == u"escape") {
            QTest::keyClick(view, Qt::Key_Escape);
        } else {
            clickOn(s.f.nav->findChild<QPushButton*>(u"datePickerCancel"_qs));
        }
        test::spin(100);
        QCOMPARE(s.page->date(), date);
        // A past day leaves the calendar open; everything else closes it.
        QCOMPARE(s.f.nav->overlays()->hasModal(), how == u"click 3");
        // Only a changed date is checked against the field, in US English "d MMM yyyy", for
        // example 10 Mar 2025.
        if (date != QDate(2025, 3, 5))
            QCOMPARE(field->text(), QLocale(QLocale::English, QLocale::UnitedStates).toString(date, u"d MMM yyyy"_qs));
    }

    // The tab strip and the date field are drawn in the app's look, not as bare controls: the
    // shown tab's label stands over a blue line, the other's over none; the date sits in the
    // input's light box with its border, like the time picker beside it.
    void tabStripAndDateFieldLook()
    {
        Schedule s(local(2025, 3, 5, 10, 0));
        test::spin(50);
        auto* tabs = s.page->findChild<QTabBar*>(u"scheduleTabs"_qs);
        const QImage strip = tabs->grab().toImage();
        const QRect shown = tabs->tabRect(0);
        const QRect other = tabs->tabRect(1);
        // The blue line is sampled one pixel above each tab's bottom edge.
        QCOMPARE(strip.pixelColor(shown.center().x(), shown.bottom() - 1).name(), u"#1a56db"_qs);
        QVERIFY(strip.pixelColor(other.center().x(), other.bottom() - 1).name() != u"#1a56db"_qs);
        QVERIFY(qAbs(shown.width() - other.width()) <= 1);  // the tabs share the width
        QCOMPARE(shown.width() + other.width(), tabs->width());

        auto* field = s.page->findChild<QPushButton*>(u"dateInput"_qs);
        auto* picker = s.page->findChild<QWidget*>(u"slotPicker"_qs)->findChild<QWidget*>(u"pickerBox"_qs);
        const QImage date = field->grab().toImage();
        const QImage time = picker->grab().toImage();
        // The date field's fill, 8 px from its right edge, must equal the time picker's, 40 px
        // from its right. Their top rows, where the borders run, must match too.
        QCOMPARE(date.pixelColor(date.width() - 8, date.height() / 2), time.pixelColor(time.width() - 40, time.height() / 2));
        QCOMPARE(date.pixelColor(date.width() / 2, 0), time.pixelColor(time.width() / 2, 0));
        QCOMPARE(field->height(), picker->height());
    }

    void statusStyles()
    {
        QFETCH(QString, status);
        QFETCH(QString, colour);
        QFETCH(QString, icon);
        const ui::ScheduleStyle s = ui::scheduleStyle(status);
        QCOMPARE(s.colour.name(), colour);
        QCOMPARE(s.icon, icon);
    }

    void windowEndedMovesTodayOnce()
    {
        // The night the clocks go back: a 25-hour day still moves by one calendar day.
        Schedule s(local(2025, 10, 26, 20, 0));
        // 20:00 is past the 19:30 end, so the page moves to the 27th. Adding 24 hours to the
        // 26th's midnight would give only 23:00 on the 26th, since that day is 25 hours long.
        QCOMPARE(s.page->date(), QDate(2025, 10, 27));
        // Loading meta again must not move the date a second time, to the 28th.
        s.page->loadMeta();
        test::spin(200);
        QCOMPARE(s.page->date(), QDate(2025, 10, 27));
        // Today picked again: no slots, the amber note, no "Pick a time.", no sheet.
        s.page->setDate(QDate(2025, 10, 26));
        s.fill();
        s.page->submit();
        QCOMPARE(s.page->findChild<QLabel*>(u"windowNote"_qs)->text(),
                 u"Today's sending window has ended — pick a later date."_qs);
        // Passes when no pickerError label exists, or when the last one found is hidden.
        QVERIFY(!s.page->findChild<QLabel*>(u"pickerError"_qs, Qt::FindChildrenRecursively) ||
                s.page->findChildren<QLabel*>(u"pickerError"_qs).last()->isHidden());
        QVERIFY(!s.confirm());
    }

    void openAcrossMidnightShowsToday()
    {
        Schedule s(local(2025, 3, 4, 23, 50));
        QCOMPARE(s.page->date(), QDate(2025, 3, 5));  // the window had ended: tomorrow
        // The clock jumps to 09:00 two days later. Reloading meta must bring the date to that new
        // today, whose window is open, rather than keep the 5th.
        clockAt = local(2025, 3, 6, 9, 0);
        s.page->loadMeta();
        QVERIFY(test::waitUntil([&] { return s.page->date() == QDate(2025, 3, 6); }));
    }

    void passedSlotIsNeverSent()
    {
        Schedule s(local(2025, 3, 5, 10, 0));
        s.fill();
        s.page->setSlot(u"10:30"_qs);
        // The 10:30 slot was valid when picked at 10:00 but has passed by submit. Submit must then
        // clear it, show only "Pick a time.", open no sheet and send no POST.
        clockAt = local(2025, 3, 5, 10, 31);
        s.page->submit();
        QVERIFY(!s.page->slot());
        QStringList errors;
        // Only labels visible within the page are gathered, so hidden error labels do not count.
        for (auto* l : s.page->findChildren<QLabel*>(u"pickerError"_qs))
            if (l->isVisibleTo(s.page))
                errors << l->text();
        QCOMPARE(errors, QStringList{u"Pick a time."_qs});
        QVERIFY(!s.confirm());
        QCOMPARE(s.f.service.count("POST", at("/sms/schedule")), 0);
    }

    // A card shows the group after the groups icon and the sender ID after the badge icon, in
    // that order on one line that stays in the card whatever the names hold.
    void cardNamesGroupAndSender_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("sender");
        QTest::newRow("short") << "Spice Lovers" << "SpiceDeals";
        QTest::newRow("long group") << QString(20'000, u'G') << "SpiceDeals";
        QTest::newRow("both long") << QStringLiteral("Spice Lovers ").repeated(500) << QString(5'000, u'S');
    }
    void cardNamesGroupAndSender()
    {
        QFETCH(QString, group);
        QFETCH(QString, sender);
        Schedule s(local(2025, 3, 5, 10, 0));
        s.list.push_back({{"group_name", group.toStdString()}, {"sender_id", sender.toStdString()},
                          {"sch_date", "2025-03-06"}, {"sch_time", "09:30"}, {"msg", "Deal"}, {"status", "Scheduled"}});
        // The entry is already in list; loadHistory(true) refetches it from the fake service.
        s.page->loadHistory(true);
        QVERIFY(test::waitUntil([&] { return s.page->schedules()->size() == 1; }));
        s.page->findChild<QTabBar*>(u"scheduleTabs"_qs)->setCurrentIndex(1);
        const auto shownCard = [&] {
            for (auto* c : s.page->findChildren<QWidget*>(u"scheduleCard"_qs))
                if (c->isVisible())
                    return c;
            // The cast gives the lambda a single return type.
            return static_cast<QWidget*>(nullptr);
        };
        QVERIFY(test::waitUntil([&] { return shownCard() != nullptr; }));
        test::spin(50);
        QWidget* card = shownCard();
        QVERIFY(card);
        const auto at = [card](const char* name) {
            auto* l = card->findChild<QLabel*>(QString::fromLatin1(name));
            // A missing label gives an empty rect, which the loop's isEmpty check fails. This
            // local at shadows the fixture's at() for the rest of the test.
            return l ? QRect(l->mapTo(card, QPoint(0, 0)), l->size()) : QRect();
        };
        const auto text = [card](const char* name) { return card->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
        QCOMPARE(text("scheduleGroupIcon"), toolkit::Icons::text(u"groups"));
        QCOMPARE(text("scheduleGroup"), group);
        QCOMPARE(text("scheduleSenderIcon"), toolkit::Icons::text(u"badge"));
        QCOMPARE(text("scheduleSender"), sender);
        // A sender ID of usual length stays whole beside a long group name.
        if (sender.size() < 20)
            QCOMPARE(card->findChild<ui::BoundedLabel*>(u"scheduleSender"_qs)->shownText(), sender);
        const QRect parts[] = {at("scheduleGroupIcon"), at("scheduleGroup"), at("scheduleSenderIcon"), at("scheduleSender")};
        // Each part must be non-empty and inside the card, and its centre must be within 1 px of
        // the group icon's. Each must also start right of the part before it, with no overlap.
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(!parts[i].isEmpty() && card->rect().contains(parts[i]), qPrintable(QString::number(i)));
            QVERIFY(qAbs(parts[i].center().y() - parts[0].center().y()) <= 1);
            if (i > 0)
                QVERIFY(parts[i - 1].right() < parts[i].left());
        }
        // The whole line sits below scheduleWhen and above scheduleMessage.
        QVERIFY(at("scheduleWhen").bottom() < parts[0].top() && parts[0].bottom() < at("scheduleMessage").top());
    }

    void newEntryListedRightAfterScheduling()
    {
        Schedule s(local(2025, 3, 5, 10, 0));
        // The POST handler appends the new entry to list and answers 201, so the reload after
        // scheduling finds exactly one entry.
        s.f.service.route("POST", at("/sms/schedule"), [&s](const RecordedRequest&) {
            s.list.push_back({{"group_name", "Spice Lovers"}, {"sender_id", "SpiceDeals"}, {"sch_date", "2025-03-06"},
                              {"sch_time", "19:30"}, {"msg", "Deal of the day"}, {"status", "Scheduled"}});
            return FakeResponse::json(201, Json{{"message", "Successfully scheduled."}});
        });
        s.fill();
        s.page->setDate(QDate(2025, 3, 6));
        s.page->setSlot(u"19:30"_qs);
        s.page->submit();
        QWidget* sheet = s.confirm();
        QVERIFY(sheet);
        QStringList values;
        for (auto* l : sheet->findChildren<QLabel*>(u"confirmRowValue"_qs))
            values << l->text();
        // The sheet's rows in order: group, sender, date with 12-hour time, and the per-contact
        // count.
        QCOMPARE(values, (QStringList{u"Spice Lovers"_qs, u"SpiceDeals"_qs, u"Thu, 6 Mar 2025 · 7:30 PM"_qs,
                                      u"1 per contact"_qs}));
        clickOn(sheet->findChild<QWidget*>(u"confirmButton"_qs));
        QVERIFY(test::waitUntil([&] { return s.page->schedules()->size() == 1; }));
        // The recorded request body carries the date and slot as picked and the group's id from
        // kMeta.
        const Json body = s.f.requestsTo("POST", at("/sms/schedule")).front().json;
        QCOMPARE(body["sch_date"].get<std::string>(), "2025-03-06");
        QCOMPARE(body["sch_time"].get<std::string>(), "19:30");
        QCOMPARE(body["group_id"].get<qint64>(), 3);
        // After success the page shows tab 1 and clears group, sender and slot, but keeps the
        // picked date.
        QCOMPARE(s.page->currentTab(), 1);
        QVERIFY(!s.page->group() && !s.page->sender() && !s.page->slot());
        QCOMPARE(s.page->date(), QDate(2025, 3, 6));
        QCOMPARE(s.page->findChild<QLabel*>(u"upcomingBanner"_qs)->text(), u"1 upcoming · next Thu 6 Mar, 7:30 PM"_qs);
    }
};

QTEST_MAIN(TestScheduleSmsPage)
#include "tst_schedule_sms_page.moc"
