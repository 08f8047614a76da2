// The dashboard page on the fake service: start-up, failures, locked accounts, the activity
// timer, day ranges and the pages it opens.

#include "support/page_fixture.h"

#include "data/notifications.h"
#include "platform/async.h"
#include "screens/dashboard_page.h"
#include "screens/login_page.h"
#include "screens/shared/nav.h"
#include "screens/recharge_page.h"
#include "screens/sender_id_payment_page.h"
#include "toolkit/clock.h"
#include "toolkit/lifecycle.h"
#include "widgets/dashboard/charts.h"
#include "widgets/dashboard/common.h"
#include "widgets/dashboard/delivery_status.h"
#include "widgets/dashboard/message_sections.h"
#include "widgets/dashboard/overview_section.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

using namespace page_test;
using vornix::ui::DashboardPage;
using vornix::ui::SetupFeeCard;
using vornix::toolkit::Lifecycle;

namespace {

// An answer that never comes: the connection closes under the request.
FakeResponse dropped()
{
    // Sets drop so the fake service closes the connection without an answer; the failures test
    // uses this as its "unreachable" case (status 0), and the banner test routes every dashboard
    // path to it to stay offline.
    FakeResponse r;
    r.drop = true;
    return r;
}

// The stand-in recharge page's state (coroutines take no captures).
int s_opened = 0;
bool s_release = false;
bool s_result = false;

// With the default balance the hero shows "1,250.50". The breakdown of 3 Transactional to 1
// Promotional gives "3 (75%)", since 3 / (3 + 1) = 75%. The sender id carries markup to prove it
// is shown literally. Other balances, 77 and 99, mark figures that came from the cache or from a
// reload.
Json overviewAnswer(double balance = 1250.5)
{
    return {{"total_sms_count", 3400},      {"total_month_sms_count", 400}, {"total_day_sms_count", 12},
            {"total_day_sms_cost", 9.6},    {"balance", balance},           {"total_spent", 2500.5},
            {"avg_cost_per_sms", 0.7175},   {"sender_ids", Json::array({{{"sender_id", "<b>Spice</b>"}, {"type", "Transactional"}, {"status", "active"}, {"usage_count", 40}}})},
            {"message_type_breakdown", {{"Transactional", 3}, {"Promotional", 1}}}};
}

// Labels run D0 to D(days-1) and counts run base to base+days-1. For days = 7 and base = 1, the
// counts are 1..7, so the first tooltip ends in "Messages Sent: 1". With base 100 the first count
// would be 100 instead.
Json chartAnswer(int days, qint64 base = 1)
{
    Json labels = Json::array(), counts = Json::array();
    for (int i = 0; i < days; ++i) {
        labels.push_back("D" + std::to_string(i));
        counts.push_back(base + i);
    }
    return {{"labels", labels}, {"counts", counts}};
}

// Delivered is the parameter and Failed is 1, so total and reported are both delivered + 1. The
// fixture passes the days asked for, so a 30-day request shows a Delivered tile of "30".
Json deliveryAnswer(qint64 delivered)
{
    return {{"totals", {{"Delivered", delivered}, {"Sent", 0}, {"Expired", 0}, {"Undelivered", 0}, {"Failed", 1}, {"Rejected", 0}}},
            {"total", delivered + 1}, {"reported", delivered + 1}, {"delivery_rate_pct", 90.0},
            {"daily", Json::array()}, {"by_sender", Json::array()}, {"top_references", Json::array()}};
}

// Builds the /me answer from the sign-in answer of a user with the given name, without the token.
// account_status decides whether the page is locked: the tests expect "pending" and "rejected" to
// lock it and "active" not to.
Json meAnswer(const char* status = "active", const char* name = "Ada Byron")
{
    User u;
    u.name = QString::fromLatin1(name);
    Json me = authAnswer(u);
    me.erase("token");
    me["account_status"] = status;
    return me;
}

// The days asked for, from a request's query.
int daysOf(const RecordedRequest& r)
{
    // Reads the days parameter from the recorded query; a request without it yields 0 from toInt.
    return QUrlQuery(r.query).queryItemValue(QStringLiteral("days")).toInt();
}

// Routes every endpoint the dashboard loads to a successful answer and signs in. A test then
// overrides single routes before or after open().
struct Dash : Fixture {
    // Set by open(), or directly by a test that builds the page itself; settled() reads it.
    DashboardPage* page = nullptr;
    int layoutRequests = 0;

    Dash()
    {
        // Replaced in several tests to change the account status or the name the greeting uses.
        service.route("GET", at("/me"), FakeResponse::json(meAnswer()));
        service.route("GET", at("/dashboard/overview"), FakeResponse::json(overviewAnswer()));
        service.route("GET", at("/dashboard/activity"),
                      FakeResponse::json(Json::array({{{"phone_number", "0771234567"}, {"ref_id", "VX1"}, {"created_at", nullptr}}})));
        // The chart answer has one label and count per day asked for, so a 7-day request gets
        // seven points.
        service.route("GET", at("/dashboard/chart"),
                      [](const RecordedRequest& r) { return FakeResponse::json(chartAnswer(daysOf(r))); });
        // Delivered equals the days asked for, so the tile shows which period the shown figures
        // belong to: 30 for the default period.
        service.route("GET", at("/dashboard/delivery-status"),
                      [](const RecordedRequest& r) { return FakeResponse::json(deliveryAnswer(daysOf(r))); });
        // Registered sign-in; the warm-up below drains whatever requests this starts.
        signIn({.registered = true});
        // The warm-up fills the cache; the tests start from the network. It ends first: an
        // answer of it stored later would reload the page mid-test.
        QVERIFY(vornix::test::drain(api.get()));
        // With the cache empty, the page's loads reach the service and show up in its counts.
        api->cache().clear();
        // Counts such as service.count(...) == 1 start from zero at this point, so the warm-up's
        // requests are never counted.
        service.clearLog();
    }

    // intervalMs is handed to the page; the default of 20 s keeps the activity timer quiet during
    // a test, and tests that want ticks pass 60 or 80.
    DashboardPage* open(int intervalMs = 20000)
    {
        page = new DashboardPage(session.get(), intervalMs);
        // resetTo makes the new page the only one on the navigator's stack, as the drawer does.
        nav->resetTo(page);
        return page;
    }

    // True once the page exists and has stopped loading; false if waitUntil gives up first.
    bool settled() { return vornix::test::waitUntil([this] { return page && !page->loading(); }); }
};

}

// Each test slot builds its own Dash fixture, so routes, cache and session never carry over
// between tests.
class TestDashboardPage : public QObject {
    Q_OBJECT

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Counts layout requests from every object while the filter is installed on qApp.
        // Returning false lets each event still reach its target.
        if (event->type() == QEvent::LayoutRequest)
            ++m_layoutRequests;
        return false;
    }
    // Read only by unchangedAnswersChangeNothing, which resets it before each pass.
    int m_layoutRequests = 0;
    // Copied when the test object is built; cleanup() writes it back, undoing the recharge and
    // openNotice routes that tests replace.
    vornix::ui::PageRoutes m_routes = vornix::ui::routes();  // the app's own, put back after each test

private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        // The theme sets the fonts and spacing that the width and 16 px layout checks measure.
        vornix::ui::applyTheme(*qApp);
    }
    void cleanup()
    {
        vornix::ui::routes() = m_routes;
        // Clears any fixed clock, so later tests greet by the real time.
        vornix::toolkit::Clock::setOverride({});
    }

    // The rows pin the boundaries: before 12:00 is morning, 12:00 to 17:59 is afternoon, and 18:00
    // on is evening. Only the first word of a trimmed name is used, and an empty or blank name
    // drops the comma.
    void greeting_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("morning, first word of a padded name") << QTime(9, 30) << "  Ada  Byron " << "Good morning, Ada";
        QTest::newRow("evening without a name") << QTime(18, 0) << "" << "Good evening";
        QTest::newRow("17:59 is afternoon") << QTime(17, 59) << "Ada" << "Good afternoon, Ada";
        QTest::newRow("11:59 is morning") << QTime(11, 59) << "Ada" << "Good morning, Ada";
        QTest::newRow("noon is afternoon") << QTime(12, 0) << "Ada" << "Good afternoon, Ada";
        QTest::newRow("blank name") << QTime(8, 0) << "   " << "Good morning";
    }
    void greeting()
    {
        QFETCH(QTime, time);
        QFETCH(QString, name);
        QFETCH(QString, line);
        // The date is fixed; only the time and the name vary between rows.
        QCOMPARE(DashboardPage::greeting(QDateTime(QDate(2026, 6, 4), time), name), line);
    }

    // The drawer pushes a new dashboard once it has closed: the session refresh the page starts
    // may be answered before the page is on the stack.
    void mountedAfterTheRefreshWouldHaveAnswered()
    {
        Dash f;
        // The page is built off the stack and left for 300 ms, so the session refresh it starts is
        // answered before resetTo mounts it.
        f.page = new DashboardPage(f.session.get(), 20000);
        vornix::test::spin(300);
        f.nav->resetTo(f.page);
        QVERIFY(f.settled());
        // The page still shows the figures and asked for the overview exactly once: the early
        // answer neither lost the load nor doubled it.
        QCOMPARE(f.page->overview()->hero()->balanceText(), QStringLiteral("1,250.50"));
        QCOMPARE(f.service.count("GET", at("/dashboard/overview")), 1);
    }

    void showsTheFiguresAndTheTitle()
    {
        // 9:30 on the fixed clock makes the greeting "Good morning".
        vornix::toolkit::Clock::setOverride([] { return QDateTime(QDate(2026, 6, 4), QTime(9, 30)); });
        Dash f;
        // Padded name; only "Ada" may reach the title.
        f.service.route("GET", at("/me"), FakeResponse::json(meAnswer("active", "  Ada  Byron ")));
        DashboardPage* page = f.open();
        // Checked straight after open(), before any answer is processed.
        QVERIFY(page->loading());
        QVERIFY(f.settled());
        QCOMPARE(page->titleLine(), QStringLiteral("Good morning, Ada"));
        QCOMPARE(page->overview()->hero()->balanceText(), QStringLiteral("1,250.50"));
        // The painted greeting, "Active balance" and the balance read as text.
        auto readerTexts = [](QWidget* root) {
            QStringList texts;
            for (auto* w : root->findChildren<vornix::ui::ElidedText*>())
                texts << QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
            return texts;
        };
        QVERIFY(readerTexts(page).contains(QStringLiteral("Good morning, Ada")));
        QVERIFY(readerTexts(page->overview()->hero()).contains(QStringLiteral("Active balance")));
        // The balance is a count-up widget; its accessible name must be the final figure, not a
        // value in mid-count.
        QCOMPARE(QAccessible::queryAccessibleInterface(page->overview()->hero()->findChild<vornix::ui::FitCountUp*>(u"balanceValue"_qs)->count())
                     ->text(QAccessible::Name),
                 QStringLiteral("1,250.50"));
        // The delivery section defaults to 30 days and the statistics to 7. The fixture routes
        // make the tile read "30", the days asked for.
        QCOMPARE(page->delivery()->caption(), QStringLiteral("DELIVERY STATUS · LAST 30 DAYS"));
        QCOMPARE(page->delivery()->tile("Delivered")->countText(), QStringLiteral("30"));
        QCOMPARE(page->statistics()->subtitle(), QStringLiteral("Last 7 days performance"));
        QCOMPARE(page->senders()->senderText(0), QStringLiteral("<b>Spice</b>"));  // shown literally
        QCOMPARE(page->typeSplit()->transactionalText(), QStringLiteral("3 (75%)"));
        QCOMPARE(page->activity()->rowCount(), 1);
        QVERIFY(!page->errorText());
        QVERIFY(page->activityTimerRunning());
        QVERIFY(child<QWidget>(page, "sendSmsButton")->isVisible());
        // Exactly one chart request, and the two sections asked for different periods: 7 days and
        // 30 days.
        QCOMPARE(f.service.count("GET", at("/dashboard/chart")), 1);
        QCOMPARE(daysOf(f.requestsTo("GET", at("/dashboard/chart")).front()), 7);
        QCOMPARE(daysOf(f.requestsTo("GET", at("/dashboard/delivery-status")).front()), 30);
    }

    // A 360 px window: the title line and the subtitle stay one line each, cut inside the room
    // the bell and the refresh button leave them (never clipped by the bar mid-letter), and the
    // column, the locked panel with its setup-fee card included, is no wider than the view.
    void narrowWindow_data()
    {
        // The pending row adds the setup-fee card, which the locked panel carries.
        QTest::addColumn<QString>("status");
        QTest::newRow("active") << "active";
        QTest::newRow("pending, with the setup-fee card") << "pending";
    }
    void narrowWindow()
    {
        QFETCH(QString, status);
        // 15:00 gives "Good afternoon"; the long hyphenated name can't fit at 360 px.
        vornix::toolkit::Clock::setOverride([] { return QDateTime(QDate(2026, 6, 4), QTime(15, 0)); });
        Dash f;
        f.service.route("GET", at("/me"),
                        FakeResponse::json(meAnswer(status.toLatin1().constData(), "Bartholomew-Maximilian Byron")));
        const Json due = {{"id", 9}, {"invoice_number", "SET-2026-0059"}, {"amount", 5000}, {"status", "unpaid"}};
        f.service.route("GET", at("/setup-fee"), FakeResponse::json(Json{{"invoice", due}}));
        // Both the window and the navigator are resized, so the page gets the narrow width at
        // once.
        f.window->resize(360, 760);
        f.nav->resize(360, 760);
        DashboardPage* page = f.open();
        QVERIFY(f.settled());
        // The card loads its fee after the page settles, so its own visibility is awaited.
        if (status == u"pending")
            QVERIFY(vornix::test::waitUntil([&] { return page->setupFeeCard() && page->setupFeeCard()->isVisible(); }));
        // Lets the layouts settle before any geometry is read.
        vornix::test::spin(50);
        QWidget* bar = page->findChild<QWidget*>(QStringLiteral("titleBar"));
        auto* title = child<vornix::ui::ElidedText>(bar, "dashboardTitle");
        auto* subtitle = child<vornix::ui::ElidedText>(bar, "dashboardSubtitle");
        auto* bell = child<QWidget>(bar, "notificationBell");
        QCOMPARE(title->text(), QStringLiteral("Good afternoon, Bartholomew-Maximilian"));
        QCOMPARE(subtitle->text(), QStringLiteral("Here's what's happening with your messages"));
        QCOMPARE(child<QWidget>(bar, "refreshButton")->toolTip(), QStringLiteral("Refresh"));
        QVERIFY(bar->width() <= 360);
        for (auto* text : {title, subtitle}) {
            QVERIFY(text->isVisible());
            // A natural width above the given width means the text was elided rather than widened.
            QVERIFY2(text->naturalWidth() > text->width(), "the text is cut, not given all it asks for");
            // The right edge ends before the bell starts, so the bar never paints over the text.
            QVERIFY(text->geometry().right() < bell->geometry().left());
        }
        auto* scroll = child<QScrollArea>(page, "dashboardScroll");
        // The scrolled column is no wider than the viewport: there is no horizontal overflow.
        QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        if (SetupFeeCard* card = page->setupFeeCard()) {
            // The card's rectangle is mapped into viewport coordinates to check it lies fully
            // inside the visible width.
            const QRect inView(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
            QVERIFY(inView.left() >= 0 && inView.right() < scroll->viewport()->width());
        }
        // At full width both stand whole.
        f.window->resize(900, 760);
        f.nav->resize(900, 760);
        vornix::test::spin(50);
        QVERIFY(title->naturalWidth() <= title->width());
        QVERIFY(subtitle->naturalWidth() <= subtitle->width());
    }

    // The same answers again: no widget is rebuilt and nothing asks for a new layout.
    void unchangedAnswersChangeNothing()
    {
        Dash f;
        DashboardPage* page = f.open();
        QVERIFY(f.settled());
        vornix::test::spin(100);
        // The layouts the first answers asked for are done first (on a loaded machine the
        // spin can end before they are).
        qApp->installEventFilter(this);
        // Each pass zeroes the count and processes events; the wait ends only on a pass in which
        // nothing asked for a layout.
        QVERIFY(vornix::test::waitUntil([this] {
            m_layoutRequests = 0;
            QCoreApplication::processEvents();
            return m_layoutRequests == 0;
        }));
        // Counted before the refresh, to compare with the count after it.
        const qsizetype widgets = page->findChildren<QWidget*>().size();
        m_layoutRequests = 0;
        // The routes are unchanged, so the refresh receives answers identical to the ones already
        // shown.
        vornix::test::await(page->refresh());
        vornix::test::spin(50);
        qApp->removeEventFilter(this);
        // Zero requests and the same widget count mean the identical answers were applied without
        // rebuilding or relayout.
        QCOMPARE(m_layoutRequests, 0);
        QCOMPARE(page->findChildren<QWidget*>().size(), widgets);
    }

    // 7 -> 30 -> 7 while the 30-day answer is held: it is dropped when it comes.
    void staleRangeAnswersAreDropped_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("other");
        // first is each section's default period and other the one switched to: 7 and 30 for the
        // chart, 30 and 7 for delivery.
        QTest::newRow("statistics") << at("/dashboard/chart") << 7 << 30;
        QTest::newRow("delivery status") << at("/dashboard/delivery-status") << 30 << 7;
    }
    void staleRangeAnswersAreDropped()
    {
        QFETCH(QString, path);
        QFETCH(int, first);
        QFETCH(int, other);
        // Chooses between the two sections' toggles and answer shapes.
        const bool chart = path.endsWith(u"chart");
        Dash f;
        DashboardPage* page = f.open();
        QVERIFY(f.settled());
        // Every answer here uses the 100 or 1000 bases, unlike the fixture's. The one for the
        // other period is held, so the checks below can tell a late or new answer from the
        // original figures.
        f.service.route("GET", path, [chart, other](const RecordedRequest& r) {
            const int days = daysOf(r);
            FakeResponse answer = FakeResponse::json(chart ? chartAnswer(days, 100) : deliveryAnswer(1000 + days));
            answer.hold = days == other;
            return answer;
        });
        auto choose = [&](int days) {
            auto* toggle = chart ? page->statistics()->toggle() : page->delivery()->toggle();
            // Segment 0 is 7 days, segment 1 is 30, and anything else is the third segment.
            const int index = days == 7 ? 0 : days == 30 ? 1 : 2;
            // Clicks the centre of the chosen segment, as a user would.
            QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(index).center().toPoint());
        };
        choose(other);
        // The switch to the other period is now in flight at the service.
        QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 1; }));
        // Until the figures come, the period shown is that of the figures on screen.
        QCOMPARE(chart ? page->statistics()->toggle()->days() : page->delivery()->days(), first);
        // Back to the period on screen while the other answer is still held.
        choose(first);
        vornix::test::spin(200);
        f.service.releaseAll();
        // Gives the released, now stale answer time to arrive and be processed.
        vornix::test::spin(300);
        if (chart) {
            // The checks expect the original route's figures (base 1, Delivered 30): neither the
            // held answer nor any 100 or 1000-based one replaced what was on screen.
            QCOMPARE(page->chartDays(), first);
            QCOMPARE(page->statistics()->subtitle(), QStringLiteral("Last %1 days performance").arg(first));
            QCOMPARE(page->statistics()->chart()->bottomLabel(0), QStringLiteral("D0"));
            QVERIFY(page->statistics()->chart()->tooltipText(0).endsWith(QStringLiteral("\nMessages Sent: 1")));
        } else {
            QCOMPARE(page->deliveryDays(), first);
            QCOMPARE(page->delivery()->caption(), QStringLiteral("DELIVERY STATUS · LAST %1 DAYS").arg(first));
            QCOMPARE(page->delivery()->tile("Delivered")->countText(), QStringLiteral("30"));
        }
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        // Status 0 means a dropped connection. -1 means an answer that parses as JSON but has the
        // breakdown as an array where an object is expected.
        QTest::addColumn<int>("status");  // 0: unreachable, -1: unreadable answer
        // Whether an overview is already in the cache before the page opens.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("signedOut");
        const QString offline = QStringLiteral("Couldn't reach VORNIX. Check your connection.");
        QTest::newRow("offline, nothing stored") << at("/dashboard/overview") << 0 << false << offline << false;
        // With a cached overview the offline failure shows no banner; the page shows the cached
        // balance 77 instead.
        QTest::newRow("offline, answer stored") << at("/dashboard/overview") << 0 << true << QString() << false;
        // A 500 from the delivery status leaves no banner.
        QTest::newRow("500 is ignored") << at("/dashboard/delivery-status") << 500 << false << QString() << false;
        QTest::newRow("unreadable answer") << at("/dashboard/overview") << -1 << false << "Failed to load dashboard." << false;
        // A 401 from any of the five loads signs the user out.
        QTest::newRow("401 from the session refresh") << at("/me") << 401 << false << QString() << true;
        QTest::newRow("401 from the overview") << at("/dashboard/overview") << 401 << false << QString() << true;
        QTest::newRow("401 from the activity") << at("/dashboard/activity") << 401 << false << QString() << true;
        QTest::newRow("401 from the chart") << at("/dashboard/chart") << 401 << false << QString() << true;
        QTest::newRow("401 from the delivery status") << at("/dashboard/delivery-status") << 401 << false << QString() << true;
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, stored);
        QFETCH(QString, banner);
        QFETCH(bool, signedOut);
        Dash f;
        if (stored)
            f.api->cache().write(42, QStringLiteral("/dashboard/overview"), overviewAnswer(77));
        // Turns the row's status into a response: a dropped connection, the unreadable body, or an
        // error answer with that status.
        FakeResponse failure = status == 0  ? dropped()
                               : status < 0 ? FakeResponse::json(Json{{"message_type_breakdown", Json::array()}})
                                            : errorAnswer(status, nullptr, "Nope");
        f.service.route("GET", path, failure);
        DashboardPage* page = f.open();
        // A 401 ends on the login page with the session's info cleared; nothing else on the page
        // is checked.
        if (signedOut) {
            QVERIFY(f.waitFor<vornix::ui::LoginPage>());
            QVERIFY(!f.session->info());
            return;
        }
        QVERIFY(f.settled());  // never stuck on the loader
        // A missing error text compares as an empty string, matching the rows that expect no
        // banner.
        QCOMPARE(page->errorText().value_or(QString()), banner);
        QCOMPARE(child<QLabel>(page, "dashboardBannerText")->isVisible(), !banner.isEmpty());
        // A failure neither stops the activity timer nor hides the delivery section.
        QVERIFY(page->activityTimerRunning());
        QCOMPARE(page->delivery()->isVisible(), true);
        if (stored)
            QCOMPARE(page->overview()->hero()->balanceText(), QStringLiteral("77.00"));
        // The next success clears the banner; the figures stay until then.
        f.service.route("GET", path, FakeResponse::json(path.endsWith(u"overview") ? overviewAnswer() : deliveryAnswer(5)));
        f.api->cache().clear();
        vornix::test::await(page->refresh());
        // The successful refresh clears the banner.
        QVERIFY(!page->errorText());
    }

    // The column starts 16 px down; the offline banner, when shown, stands there with 16 px under
    // it, and without it no gap is left.
    void firstPanelUnderTheBanner_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("status");
        QTest::newRow("sections, no banner") << false << "active";
        QTest::newRow("sections under the banner") << true << "active";
        QTest::newRow("locked panel, no banner") << false << "pending";
        QTest::newRow("locked panel under the banner") << true << "pending";
    }
    void firstPanelUnderTheBanner()
    {
        QFETCH(bool, offline);
        QFETCH(QString, status);
        Dash f;
        // The status decides which panel comes first: the overview sections, or the locked panel.
        f.service.route("GET", at("/me"), FakeResponse::json(meAnswer(status.toLatin1().constData())));
        // Refreshes the session before the page exists, so the page opens already knowing whether
        // the account is locked. The drain and cache clear keep this warm-up out of the page's own
        // loads.
        vornix::test::await(f.session->refresh());
        QVERIFY(vornix::test::drain(f.api.get()));
        f.api->cache().clear();
        const bool locked = status == u"pending";
        // Offline: nothing reaches the service, so no later load clears the banner.
        if (offline) {
            // With /me and every dashboard path dropped, no load can succeed and clear the banner.
            f.service.route("GET", at("/me"), dropped());
            f.service.route("GET", at("/dashboard/*"), dropped());
        }
        DashboardPage* page = f.open();
        QVERIFY(f.settled());
        QCOMPARE(page->locked(), locked);
        vornix::test::spin(50);
        QCOMPARE(page->errorText().has_value(), offline);
        auto* content = child<QWidget>(page, "dashboardContent");
        // The locked panel when pending, otherwise the overview section.
        QWidget* first = locked ? child<QWidget>(page, "accountLocked") : static_cast<QWidget*>(page->overview());
        QVERIFY(first->isVisible());
        // The panel's top in the content widget's coordinates, the same frame the 16 px checks
        // use.
        const int top = first->mapTo(content, QPoint(0, 0)).y();
        auto* banner = child<QWidget>(page, "dashboardBanner");
        QCOMPARE(banner->isVisible(), offline);
        if (!offline) {
            QCOMPARE(top, 16);
            return;
        }
        const QRect box(banner->mapTo(content, QPoint(0, 0)), banner->size());
        // The banner itself starts 16 px down and is more than 20 px high.
        QCOMPARE(box.top(), 16);
        QVERIFY(box.height() > 20);
        // bottom() is the banner's last row, so +1 is the first row below it. For a banner at 16
        // that is 40 px high, bottom is 55 and the panel must start at 56 + 16 = 72.
        QCOMPARE(top, box.bottom() + 1 + 16);
    }

    // A 401 reaching a page that left does nothing: the next sign-in is not locked.
    void lateAnswerToAPageThatLeft()
    {
        Dash f;
        // A held 401 for the overview, released only after the page has been replaced.
        FakeResponse denied = errorAnswer(401, nullptr, "Unauthenticated");
        denied.hold = true;
        f.service.route("GET", at("/dashboard/overview"), denied);
        f.open();
        QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 1; }));
        // Replaces the dashboard with a plain page before the 401 arrives.
        f.nav->resetTo(new vornix::toolkit::Page);
        vornix::test::spin(50);
        f.service.releaseAll();
        vornix::test::spin(300);
        // The session survived and no login page appeared, so the late 401 was ignored.
        QVERIFY(f.session->info());
        QVERIFY(!f.topAs<vornix::ui::LoginPage>());
    }

    void lockedAccount_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("card");
        // Only a pending account shows the setup-fee card; a rejected one shows the heading alone.
        QTest::newRow("pending") << "pending" << "Awaiting approval" << true;
        QTest::newRow("rejected") << "rejected" << "Registration rejected" << false;
    }
    void lockedAccount()
    {
        QFETCH(QString, status);
        QFETCH(QString, heading);
        QFETCH(bool, card);
        Dash f;
        f.service.route("GET", at("/me"), FakeResponse::json(meAnswer(status.toLatin1().constData())));
        f.service.route("GET", at("/setup-fee"),
                        FakeResponse::json(Json{{"invoice", {{"id", 9}, {"invoice_number", "SET-1"}, {"amount", 5000}, {"status", "unpaid"}}}}));
        // A 60 ms interval, so the timer ticks several times during the 200 ms spin below.
        DashboardPage* page = f.open(60);
        QVERIFY(f.settled());
        QVERIFY(page->locked());
        QCOMPARE(child<QLabel>(page, "lockedHeading")->text(), heading);
        QCOMPARE(child<QLabel>(page, "lockedCompany")->text(), QStringLiteral("Analytical Engines"));
        // While locked, the send button and the sections are hidden.
        QVERIFY(!child<QWidget>(page, "sendSmsButton")->isVisible());
        QVERIFY(!child<QWidget>(page, "dashboardSections")->isVisible());
        QCOMPARE(page->setupFeeCard() != nullptr, card);
        if (card)
            QVERIFY(vornix::test::waitUntil([&] { return page->setupFeeCard()->isVisible(); }));
        // The timer runs but loads nothing while locked.
        QVERIFY(page->activityTimerRunning());
        vornix::test::spin(200);
        // No activity or overview request despite the ticks: the timer runs but loads nothing
        // while locked.
        QCOMPARE(f.service.count("GET", at("/dashboard/activity")), 0);
        QCOMPARE(f.service.count("GET", at("/dashboard/overview")), 0);

        // Approval: the next refresh loads the sections and the ticks load the activity.
        f.service.route("GET", at("/me"), FakeResponse::json(meAnswer("active")));
        f.api->cache().clear();
        vornix::test::await(page->refresh());
        QVERIFY(!page->locked());
        QVERIFY(child<QWidget>(page, "dashboardSections")->isVisible());
        QVERIFY(child<QWidget>(page, "sendSmsButton")->isVisible());
        // An active account has no setup-fee card.
        QVERIFY(!page->setupFeeCard());
        const int before = f.service.count("GET", at("/dashboard/activity"));
        // A later tick now loads the activity.
        QVERIFY(vornix::test::waitUntil([&] { return f.service.count("GET", at("/dashboard/activity")) > before; }));
    }

    void setupFeeCardStates_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("button");
        // Raw JSON fragments; body() wraps an invoice and an optional slip into one object.
        const char* due = R"("invoice":{"id":9,"invoice_number":"SET-1","amount":5000,"status":"unpaid"})";
        const char* paid = R"("invoice":{"id":9,"invoice_number":"SET-1","amount":5000,"status":"paid"})";
        auto body = [](const char* invoice, const char* slip = nullptr) {
            return QByteArray("{") + invoice + (slip ? QByteArray(",\"slip\":") + slip : QByteArray()) + "}";
        };
        QTest::newRow("paid") << body(paid) << true << "Paid"
                              << QStringList{"Setup fee received. Our team will activate your account shortly."} << "View payment";
        QTest::newRow("under review") << body(due, R"({"status":"pending"})") << true << "Under review"
                                      << QStringList{"We've received your bank slip and are verifying the payment."}
                                      << "View payment";
        QTest::newRow("slip rejected with a note")
            << body(due, R"({"status":"rejected","review_note":"Amount <b>wrong</b>"})") << true << "Slip rejected"
            << QStringList{"Slip not accepted: Amount <b>wrong</b>"} << "Pay LKR 5,000.00";
        QTest::newRow("slip rejected without a note") << body(due, R"({"status":"rejected"})") << true << "Slip rejected"
                                                      << QStringList{} << "Pay LKR 5,000.00";
        QTest::newRow("payment due") << body(due) << true << "Payment due" << QStringList{} << "Pay LKR 5,000.00";
        // A paid invoice with a pending slip shows both lines, the slip line first, with the paid
        // badge.
        QTest::newRow("paid with a pending slip")
            << body(paid, R"({"status":"pending"})") << true << "Paid"
            << QStringList{"We've received your bank slip and are verifying the payment.",
                           "Setup fee received. Our team will activate your account shortly."}
            << "View payment";
        // No invoice hides the card, and so does a failed load (the empty row routes a 500).
        QTest::newRow("no invoice") << QByteArray("{}") << false << "" << QStringList{} << "";
        QTest::newRow("load failed") << QByteArray() << false << "" << QStringList{} << "";
    }
    void setupFeeCardStates()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, shown);
        QFETCH(QString, badge);
        QFETCH(QStringList, lines);
        QFETCH(QString, button);
        Dash f;
        // An empty answer row routes a 500 error; every other row routes its body as JSON text.
        f.service.route("GET", at("/setup-fee"),
                        answer.isEmpty() ? errorAnswer(500, nullptr, "Down") : FakeResponse::text(200, answer, "application/json"));
        // The holder is shown so the card's isVisible reflects only the card's own choice.
        QWidget holder;
        auto* card = new SetupFeeCard(f.session.get(), &holder);
        holder.show();
        vornix::test::waitUntil([&] { return f.service.count("GET", at("/setup-fee")) == 1; });
        // Time for the fee answer to be applied after the request is seen.
        vornix::test::spin(200);
        QCOMPARE(card->isVisible(), shown);
        if (!shown)
            return;
        QCOMPARE(card->badgeText(), badge);
        QCOMPARE(card->extraLines(), lines);
        QCOMPARE(card->buttonText(), button);
        // Plain text, so the markup in a review note is shown as written.
        QCOMPARE(child<QLabel>(card, "feeLines")->textFormat(), Qt::PlainText);
        QCOMPARE(child<QLabel>(card, "feePackage")->text(), QStringLiteral("Package · Setup fee"));
    }

    // The app's own route: the card's button pushes the payment page in setup-fee mode (a second
    // click while it is open pushes nothing), and when that page closes, here without an upload,
    // the card reads the fee again.
    void setupFeeButtonOpensThePaymentPage()
    {
        Dash f;
        f.service.route("GET", at("/me"), FakeResponse::json(meAnswer("pending")));
        const Json due = {{"id", 9}, {"invoice_number", "SET-1"}, {"amount", 5000}, {"status", "unpaid"}};
        f.service.route("GET", at("/setup-fee"), FakeResponse::json(Json{{"invoice", due}}));
        DashboardPage* page = f.open();
        QVERIFY(f.settled());
        QVERIFY(vornix::test::waitUntil([&] { return page->setupFeeCard() && page->setupFeeCard()->isVisible(); }));
        SetupFeeCard* card = page->setupFeeCard();
        QCOMPARE(card->badgeText(), QStringLiteral("Payment due"));

        QTest::mouseClick(card->button(), Qt::LeftButton);
        // A second click while the payment page opens must push nothing more.
        QTest::mouseClick(card->button(), Qt::LeftButton);
        QVERIFY(vornix::test::waitUntil([&] { return qobject_cast<vornix::ui::SenderIdPaymentPage*>(f.nav->top()); }));
        auto* payment = qobject_cast<vornix::ui::SenderIdPaymentPage*>(f.nav->top());
        // Depth 2: the dashboard plus a single payment page.
        QCOMPARE(f.nav->depth(), 2);
        QVERIFY(vornix::test::waitUntil([&] { return payment->invoice().has_value(); }));
        QCOMPARE(child<QLabel>(payment->scaffold()->titleBar(), "titleText")->text(), QStringLiteral("Pay setup fee"));
        QCOMPARE(payment->invoice()->invoice.invoiceNumber, QStringLiteral("SET-1"));
        // Not opened after a request: an unpaid invoice without a slip shows no "Request received".
        QVERIFY(!payment->findChild<QWidget*>(QStringLiteral("requestReceived")));
        // In setup-fee mode the payment page makes no request to a sender-id fee path.
        for (const RecordedRequest& r : f.service.requests())
            QVERIFY2(!r.path.contains(QStringLiteral("/sender-id-fees/")), qPrintable(r.path));

        // The next read of the fee finds a pending slip; the cache is cleared so the card reaches
        // the service.
        Json pending = {{"invoice", due}, {"slip", {{"status", "pending"}}}};
        f.service.route("GET", at("/setup-fee"), FakeResponse::json(pending));
        f.api->cache().clear();
        // Closing the payment page makes the card read the fee again, which switches it to "Under
        // review".
        QVERIFY(f.nav->maybePop());
        QVERIFY(vornix::test::waitUntil([&] { return card->badgeText() == QStringLiteral("Under review"); }));
        QCOMPARE(card->buttonText(), QStringLiteral("View payment"));
        QCOMPARE(f.nav->depth(), 1);
    }

    void activityTimer_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("ticks while in front") << "front";
        QTest::newRow("covered by a page") << "covered";
        QTest::newRow("window paused") << "paused";
        // A held load stops later ticks and refreshes from starting another.
        QTest::newRow("a held load starts no other") << "held";
    }
    void activityTimer()
    {
        QFETCH(QString, condition);
        Dash f;
        // An 80 ms interval, so ticks come within the test's waits.
        DashboardPage* page = f.open(80);
        QVERIFY(f.settled());
        const QString path = at("/dashboard/activity");
        // Every load goes to the service, so the log shows each tick.
        QTimer forget;
        QObject::connect(&forget, &QTimer::timeout, [&f] { f.api->cache().clear(); });
        // The cache is cleared every 10 ms, more often than the 80 ms ticks.
        forget.start(10);
        if (condition == u"front") {
            QVERIFY(vornix::test::waitUntil([&] { return f.service.count("GET", path) >= 3; }));
            return;
        }
        if (condition == u"held") {
            FakeResponse slow = FakeResponse::json(Json::array());
            slow.hold = true;
            f.service.route("GET", path, slow);
            f.api->cache().clear();
            // Counted before the held load starts.
            const int before = f.service.count("GET", path);
            // The next tick's load is held; the ticks after it start none while it is.
            QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 1; }));
            vornix::test::spin(400);
            // Exactly one more load in 400 ms, about five ticks, because the held one blocks the
            // rest.
            QCOMPARE(f.service.count("GET", path), before + 1);
            vornix::test::await(page->refresh());  // a refresh meanwhile starts none either
            QCOMPARE(f.service.count("GET", path), before + 1);
            f.service.releaseAll();
            // Once released, the ticks load again.
            QVERIFY(vornix::test::waitUntil([&] { return f.service.count("GET", path) > before + 1; }));
            return;
        }
        auto* other = new vornix::toolkit::Page;
        // push is a coroutine task, so it is started through fireAndForget rather than awaited.
        if (condition == u"covered")
            vornix::platform::fireAndForget(
                [](vornix::toolkit::Navigator* nav, vornix::toolkit::Page* p) -> QCoro::Task<void> { co_await nav->push(p); }(
                    f.nav, other),
                "push");
        else
            Lifecycle::instance().report(Lifecycle::State::Paused);
        vornix::test::spin(50);
        // Covered or paused, the timer stops, and the 300 ms spin shows no loads.
        QVERIFY(!page->activityTimerRunning());
        const int before = f.service.count("GET", path);
        vornix::test::spin(300);
        QCOMPARE(f.service.count("GET", path), before);
        // It starts again once that is over.
        if (condition == u"covered") {
            // Popping the covering page brings the dashboard back to the front.
            f.nav->pop();
        } else {
            Lifecycle::instance().report(Lifecycle::State::Resumed);
        }
        QVERIFY(vornix::test::waitUntil([&] { return page->activityTimerRunning(); }));
        QVERIFY(vornix::test::waitUntil([&] { return f.service.count("GET", path) > before; }));
        // Only the covered case handed the page to the navigator.
        if (condition != u"covered")
            delete other;
    }

    // Resuming while the first load runs restarts the timer but loads no overview of its own.
    void resumeDuringTheFirstLoad()
    {
        Dash f;
        FakeResponse slow = FakeResponse::json(meAnswer());
        slow.hold = true;
        // /me is held, so the page stays in its first load.
        f.service.route("GET", at("/me"), slow);
        f.api->cache().clear();
        DashboardPage* page = f.open(80);
        QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 1; }));
        // Resumed arrives while that load is still open.
        Lifecycle::instance().report(Lifecycle::State::Resumed);
        vornix::test::spin(50);
        QVERIFY(page->loading());
        QVERIFY(page->activityTimerRunning());
        // The resume started the timer but no overview of its own; the single overview request
        // comes from the first load once /me is answered.
        QCOMPARE(f.service.count("GET", at("/dashboard/overview")), 0);
        f.service.releaseAll();
        QVERIFY(f.settled());
        QCOMPARE(f.service.count("GET", at("/dashboard/overview")), 1);
    }

    void recharge_data()
    {
        QTest::addColumn<bool>("result");
        QTest::newRow("recharged: the overview reloads") << true;
        QTest::newRow("closed without one: nothing") << false;
    }
    void recharge()
    {
        QFETCH(bool, result);
        Dash f;
        // The coroutine route captures nothing, so the test drives it through these statics.
        int& opened = s_opened;
        bool& release = s_release;
        opened = 0;
        release = false;
        s_result = result;
        // Replaces the app's recharge route; cleanup() puts it back.
        vornix::ui::routes().recharge = [](const QWidget*, Session*) -> QCoro::Task<bool> {
            ++s_opened;
            while (!s_release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            co_return s_result;
        };
        DashboardPage* page = f.open();
        QVERIFY(f.settled());
        // A reload after a recharge would now show 99.
        f.service.route("GET", at("/dashboard/overview"), FakeResponse::json(overviewAnswer(99)));
        f.api->cache().clear();
        auto* button = page->overview()->hero()->rechargeButton();
        QTest::mouseClick(button, Qt::LeftButton);
        // The route is still open, so this click is ignored.
        QTest::mouseClick(button, Qt::LeftButton);  // a second click while it is open: nothing
        vornix::test::spin(50);
        QCOMPARE(opened, 1);
        const int before = f.service.count("GET", at("/dashboard/overview"));
        release = true;
        vornix::test::spin(300);
        // A completed recharge reloads the overview once and shows 99; a close without one reloads
        // nothing.
        QCOMPARE(f.service.count("GET", at("/dashboard/overview")), before + (result ? 1 : 0));
        QCOMPARE(page->overview()->hero()->balanceText(), result ? QStringLiteral("99.00") : QStringLiteral("1,250.50"));
        // Closed: it opens again.
        release = false;
        QTest::mouseClick(button, Qt::LeftButton);
        vornix::test::spin(50);
        QCOMPARE(opened, 2);
        // Released so the second route finishes before the fixture goes.
        release = true;
        vornix::test::spin(100);
    }

    // The app's own route: the balance card pushes the recharge page over the dashboard.
    void rechargeButtonOpensRechargePage()
    {
        Dash f;
        vornix::ui::routes().recharge = &vornix::ui::RechargePage::open;
        DashboardPage* page = f.open();
        QVERIFY(f.settled());
        QTest::mouseClick(page->overview()->hero()->rechargeButton(), Qt::LeftButton);
        QVERIFY(vornix::test::waitUntil([&] { return qobject_cast<vornix::ui::RechargePage*>(f.nav->top()) != nullptr; }));
        // Depth 2: the recharge page over the dashboard.
        QCOMPARE(f.nav->depth(), 2);
    }

    void parkedNoticeOpensOnce()
    {
        Dash f;
        QList<qint64> opened;
        // Records each notice opened and checks the parked notice was cleared first.
        vornix::ui::routes().openNotice = [&](const QWidget*, Session* s, const vornix::data::AppNotice& n) {
            QVERIFY(!s->notices().pendingOpen());  // cleared before it opens
            opened << n.id;
        };
        vornix::data::AppNotice notice;
        notice.id = 7;
        // A notice parked before the page exists, for it to open once mounted.
        f.session->notices().setPendingOpen(notice);
        DashboardPage* page = f.open();
        QVERIFY(f.settled());
        vornix::test::spin(50);
        QCOMPARE(opened, QList<qint64>{7});
        // Hiding and showing the page again must not reopen the notice.
        page->hide();
        page->show();
        vornix::test::spin(50);
        QCOMPARE(opened, QList<qint64>{7});
    }
};

// Creates the application object the widgets need and runs every slot of TestDashboardPage.
QTEST_MAIN(TestDashboardPage)
#include "tst_dashboard_page.moc"
