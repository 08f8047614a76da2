// The analytics page on the fake service: periods and late answers, failures, the figures and
// the charts it draws from a report.

#include "support/page_fixture.h"

#include "screens/analytics_page.h"
#include "screens/login_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/dashboard/charts.h"
#include "widgets/dashboard/common.h"
#include "widgets/dashboard/delivery_status.h"
#include "widgets/dashboard/message_sections.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <utility>

using namespace page_test;
using vornix::ui::AnalyticsPage;

namespace {

// n values counting up by one from base: series(3, 0.5) gives 0.5, 1.5, 2.5, so a series ends at
// base + n − 1.
Json series(int n, double base)
{
    Json v = Json::array();
    for (int i = 0; i < n; ++i)
        v.push_back(base + i);
    return v;
}

// n day labels cycling through twenty days of one month, so more than 20 values repeat labels.
Json labels(int n)
{
    Json v = Json::array();
    for (int i = 0; i < n; ++i)
        v.push_back("2024-05-" + std::to_string(10 + i % 20));
    return v;
}

// A usage report of `days` daily values; `sent` tells the periods apart.
Json analyticsAnswer(int days, qint64 sent = 0, Json finance = nullptr)
{
    // A null finance gets a prepaid default with a 45-day estimate. A given object replaces the
    // whole finance part, so any field it lacks is absent from the answer.
    if (finance.is_null())
        finance = {{"balance", 1250.5}, {"account_type", "prepaid"}, {"estimated_days_remaining", 45},
                   {"total_recharged", 5000}, {"recharge_count", 3}, {"avg_daily_cost", 12.25},
                   {"recharge_trend", {{"labels", labels(days)}, {"cumulative", series(days, 100)}}}};
    // Total sent is `sent` when that is nonzero, else days × 10: 300 for 30 days, 70 for 7. The
    // sender id holds markup so tests can see it kept as plain text, and the one recharge has an
    // empty description and a null time.
    return {{"days", days},
            {"totals", {{"total_sent", sent ? sent : days * 10}, {"total_cost", 99.5}, {"avg_cost_per_sms", 0.4567}, {"active_days", days}}},
            {"trend", {{"labels", labels(days)}, {"counts", series(days, 1)}, {"costs", series(days, 0.5)},
                       {"cumulative_counts", series(days, 1)}, {"cumulative_costs", series(days, 0.5)}}},
            {"sender_breakdown", Json::array({{{"sender_id", "<b>Spice</b>"}, {"type", "Transactional"}, {"status", "ACTIVE"},
                                               {"count", 1200}, {"cost", 480.0}}})},
            {"type_breakdown", {{"Transactional", {{"count", 3}, {"cost", 1.5}}}, {"Promotional", {{"count", 1}, {"cost", 0.5}}}}},
            {"hourly_distribution", series(24, 0)},
            {"weekday_distribution", Json::array({{{"label", "Mon"}, {"count", 5}}, {{"label", "Tue"}, {"count", 0}}})},
            {"top_recipients", Json::array({{{"phone_number", "0771234567"}, {"cnt", 7}}})},
            {"finance", finance},
            {"recent_recharges", Json::array({{{"amount", 500}, {"balance_after", 1250.5}, {"description", ""}, {"created_at", nullptr}}})},
            {"contacts", {{"total_contacts", 1234}, {"total_groups", 5},
                          {"growth_trend", {{"labels", labels(days)}, {"counts", series(days, 10)}}}}}};
}

// Adds one failed message to `delivered`, so total = delivered + 1. The routes pass the days as
// `delivered`, which makes a 30-day report total 31 and a 7-day one 8, telling the periods apart.
Json deliveryAnswer(qint64 delivered)
{
    return {{"totals", {{"Delivered", delivered}, {"Sent", 0}, {"Expired", 0}, {"Undelivered", 0}, {"Failed", 1}, {"Rejected", 0}}},
            {"total", delivered + 1}, {"reported", delivered + 1}, {"delivery_rate_pct", 90.0},
            {"daily", Json::array()}, {"by_sender", Json::array()}, {"top_references", Json::array()}};
}

// The "days" query value of a request, 0 when it is absent or not a number.
int daysOf(const RecordedRequest& r) { return QUrlQuery(r.query).queryItemValue(QStringLiteral("days")).toInt(); }

// Text of the overlay message, empty when no message or label is shown.
QString messageText(const Fixture& f)
{
    auto* m = f.nav->overlays()->message();
    auto* label = m ? m->findChild<QLabel*>(QStringLiteral("messageText")) : nullptr;
    return label ? label->text() : QString();
}

QString textOf(const QWidget* root, const QString& name)
{
    auto* t = root->findChild<vornix::ui::ElidedText*>(name);
    return t ? t->text() : QStringLiteral("<none>");
}

// Fixture whose fake service answers both reports for whatever period is asked. It is signed in,
// with the warm-up traffic finished and forgotten.
struct Analytics : Fixture {
    AnalyticsPage* page = nullptr;

    Analytics()
    {
        service.route("GET", at("/analytics/overview"),
                      [](const RecordedRequest& r) { return FakeResponse::json(analyticsAnswer(daysOf(r))); });
        service.route("GET", at("/dashboard/delivery-status"),
                      [](const RecordedRequest& r) { return FakeResponse::json(deliveryAnswer(daysOf(r))); });
        signIn({.registered = true});
        // The sign-in's warm-up reads these paths too: it ends before a test counts or holds them.
        QVERIFY(vornix::test::drain(api.get()));
        // With the cache empty, the page's first load reaches the service; with the log cleared,
        // request counts start at zero.
        api->cache().clear();
        service.clearLog();
    }

    AnalyticsPage* open()
    {
        page = new AnalyticsPage(session.get());
        nav->resetTo(page);
        return page;
    }
    // Loaded means both reports are in and the page is no longer busy, within waitUntil's default
    // timeout.
    bool loaded()
    {
        return vornix::test::waitUntil([this] { return page->report() && page->delivery() && !page->busy(); });
    }
    void choose(vornix::ui::Segmented* toggle, int days)
    {
        // Segment 0 is 7 days, 1 is 30, and any other period maps to 2, the 90-day segment.
        const int index = days == 7 ? 0 : days == 30 ? 1 : 2;
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(index).center().toPoint());
    }
};

}

class TestAnalyticsPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        vornix::ui::applyTheme(*qApp);
    }

    void opensOnThirtyDaysWithTheFigures()
    {
        Analytics f;
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        // Both first requests ask for 30 days, the period the page opens on.
        QCOMPARE(daysOf(f.requestsTo("GET", at("/analytics/overview")).front()), 30);
        QCOMPARE(daysOf(f.requestsTo("GET", at("/dashboard/delivery-status")).front()), 30);
        QCOMPARE(child<QLabel>(page, "periodText")->text(), QStringLiteral("Charts show the last 30 days"));
        // 300 is the 30-day default of 30 × 10 messages.
        QCOMPARE(textOf(page, "hero:Total Sent"), QStringLiteral("300"));
        QCOMPARE(textOf(page, "hero:Current Balance"), QStringLiteral("LKR 1,250.50"));
        QCOMPARE(textOf(page, "stat:Avg. Cost / SMS"), QStringLiteral("LKR 0.4567"));
        QCOMPARE(textOf(page, "stat:Total Contacts"), QStringLiteral("1,234"));
        QCOMPARE(page->deliverySection()->caption(), QStringLiteral("DELIVERY STATUS · LAST 30 DAYS"));
        // The sender id's markup comes through as literal text, and the status "ACTIVE" reads
        // "Active".
        QVERIFY(page->listRowText(QStringLiteral("senders"), 0).startsWith(QStringLiteral("<b>Spice</b>, ")));
        QVERIFY(page->listRowText(QStringLiteral("senders"), 0).contains(QStringLiteral(", Active, 1,200 sent, ")));
        // Fields 1 and 2 of the row: the empty description reads "Balance recharge", and the null
        // time leaves the next field empty.
        QCOMPARE(page->listRowText(QStringLiteral("recharges"), 0).section(QStringLiteral(", "), 1, 2),
                 QStringLiteral("Balance recharge, "));  // no date: no time
        QVERIFY(!page->progressBar()->isVisible());
    }

    // 30 → 7 → 30 while the 7-day answers are held: when they come they change nothing, except
    // that a 401 still ends the session.
    void lateAnswersOfALeftPeriod_data()
    {
        // What the held 7-day answers carry: reports, server errors or a 401.
        QTest::addColumn<QString>("held");
        QTest::newRow("answers") << "answers";
        QTest::newRow("failures") << "failures";
        QTest::newRow("401") << "401";
    }
    void lateAnswersOfALeftPeriod()
    {
        QFETCH(QString, held);
        Analytics f;
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        // Emptying the cache makes the return to 30 days go through the routes below.
        f.api->cache().clear();  // the 30-day answers come from the service again
        // Only 7-day answers are held. The 30-day answers are always reports marked 7000 + days
        // sent and 500 + days delivered, so returning to 30 days shows 7030 sent and a total of
        // 531.
        const auto answer = [held](int days, bool analytics) {
            FakeResponse r = held == u"answers" || days != 7
                                 ? FakeResponse::json(analytics ? analyticsAnswer(days, 7000 + days) : deliveryAnswer(500 + days))
                             : held == u"401" ? errorAnswer(401, nullptr, "Unauthenticated")
                                              : errorAnswer(500, nullptr, "Down");
            r.hold = days == 7;
            return r;
        };
        f.service.route("GET", at("/analytics/overview"), [answer](const RecordedRequest& r) { return answer(daysOf(r), true); });
        f.service.route("GET", at("/dashboard/delivery-status"),
                        [answer](const RecordedRequest& r) { return answer(daysOf(r), false); });
        f.choose(page->daysToggle(), 7);
        // Both 7-day requests are waiting before anything is checked.
        QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 2; }));
        QVERIFY(page->busy());
        QVERIFY(page->progressBar()->isVisible());
        // The chosen period shows at once, before its figures come.
        QCOMPARE(page->days(), 7);
        QCOMPARE(page->daysToggle()->days(), 7);
        QCOMPARE(page->deliverySection()->days(), 7);
        QCOMPARE(child<QLabel>(page, "periodText")->text(), QStringLiteral("Charts show the last 7 days"));
        // Back to 30 days on the other toggle. Its answers are not held, so the page finishes
        // while the 7-day ones still wait.
        f.choose(page->deliverySection()->toggle(), 30);
        QVERIFY(vornix::test::waitUntil([&] { return !page->busy(); }));
        QVERIFY(!page->progressBar()->isVisible());
        // The 7-day answers arrive only now, for a period the page has left.
        f.service.releaseAll();
        // A 401 ends the session even for a period the page has left: the app returns to the login
        // page with no user.
        if (held == u"401") {
            QVERIFY(f.waitFor<vornix::ui::LoginPage>());
            QVERIFY(!f.session->info());
            return;
        }
        // Gives the late answers time to be handled before checking that they changed nothing.
        vornix::test::spin(300);
        QCOMPARE(page->days(), 30);
        QCOMPARE(page->reportDays(), std::optional<int>(30));
        QCOMPARE(page->report()->totalSent, 7030);
        QCOMPARE(page->delivery()->total, 531);
        QCOMPARE(child<QLabel>(page, "periodText")->text(), QStringLiteral("Charts show the last 30 days"));
        QCOMPARE(page->deliverySection()->caption(), QStringLiteral("DELIVERY STATUS · LAST 30 DAYS"));
        QVERIFY(!page->busy());
        QVERIFY(!page->error());
        QCOMPARE(messageText(f), QString());
    }

    // A period chosen on either toggle shows on both, and in the texts, as soon as it is chosen;
    // the figures follow when its reports come.
    void chosenPeriodShowsAtOnce_data()
    {
        QTest::addColumn<bool>("onSection");
        QTest::addColumn<int>("days");
        QTest::newRow("top toggle, 7 days") << false << 7;
        QTest::newRow("delivery toggle, 90 days") << true << 90;
    }
    void chosenPeriodShowsAtOnce()
    {
        QFETCH(bool, onSection);
        QFETCH(int, days);
        Analytics f;
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        // Every answer is held, so whatever is checked right after the click comes from the choice
        // alone.
        f.service.route("GET", at("/analytics/overview"), [](const RecordedRequest& r) {
            FakeResponse answer = FakeResponse::json(analyticsAnswer(daysOf(r)));
            answer.hold = true;
            return answer;
        });
        f.service.route("GET", at("/dashboard/delivery-status"), [](const RecordedRequest& r) {
            FakeResponse answer = FakeResponse::json(deliveryAnswer(daysOf(r)));
            answer.hold = true;
            return answer;
        });
        f.choose(onSection ? page->deliverySection()->toggle() : page->daysToggle(), days);
        const QString period = QStringLiteral("last %1 days").arg(days);
        QCOMPARE(page->days(), days);
        QCOMPARE(page->daysToggle()->days(), days);
        QCOMPARE(page->deliverySection()->toggle()->days(), days);
        QCOMPARE(child<QLabel>(page, "periodText")->text(), u"Charts show the "_qs + period);
        QCOMPARE(page->deliverySection()->caption(), u"DELIVERY STATUS · "_qs + period.toUpper());
        QCOMPARE(page->reportDays(), std::optional<int>(30));  // the figures are still the old ones
        QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 2; }));
        f.service.releaseAll();
        // Once the answers are released, the figures switch to the chosen period.
        QVERIFY(vornix::test::waitUntil([&] { return page->reportDays() == days && !page->busy(); }));
        QCOMPARE(page->daysToggle()->days(), days);
        QCOMPARE(child<QLabel>(page, "periodText")->text(), u"Charts show the "_qs + period);
    }

    void firstLoadFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // A service message is shown as given. A report that cannot be read, with a string where a
        // number belongs, gives the page's own text.
        QTest::newRow("service message") << QByteArray(R"({"message":"Analytics are resting"})") << 422
                                         << "Analytics are resting";
        QTest::newRow("unreadable report") << QByteArray(R"({"totals":{"total_sent":"Infinity"}})") << 200
                                           << "Failed to load analytics.";
    }
    void firstLoadFails()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        Analytics f;
        // Every usage request gets this fixed answer, while the delivery route stays as the
        // fixture set it.
        f.service.route("GET", at("/analytics/overview"), FakeResponse::text(status, body, "application/json"));
        AnalyticsPage* page = f.open();
        QVERIFY(vornix::test::waitUntil([&] { return page->error().has_value(); }));
        QCOMPARE(*page->error(), error);
        QVERIFY(page->loadState()->isVisible());
        // The delivery report alone never replaces the load state.
        QVERIFY(vornix::test::waitUntil([&] { return page->delivery().has_value(); }));
        QVERIFY(page->loadState()->isVisible());
        // The route answers again and the cache is emptied, so the retry reaches the service.
        f.service.route("GET", at("/analytics/overview"),
                        [](const RecordedRequest& r) { return FakeResponse::json(analyticsAnswer(daysOf(r))); });
        f.api->cache().clear();
        auto* retry = page->loadState()->findChild<QAbstractButton*>();
        QVERIFY(retry);
        QCOMPARE(retry->text(), QStringLiteral("Try again"));
        retry->click();
        QVERIFY(f.loaded());
        QVERIFY(!page->error());
        QVERIFY(!page->loadState()->isVisible());
    }

    // A failed switch: the red message, the old figures stay, and the page goes back to their
    // period, the delivery report included (whether its answer for the new period came before the
    // failure or after it), so both toggles agree and choosing the new period again asks for it.
    void failedSwitchGoesBackToTheShownPeriod_data()
    {
        QTest::addColumn<bool>("onSection");      // chosen on the delivery-status toggle, else the top one
        QTest::addColumn<bool>("deliveryFirst");  // the new period's delivery report comes before the failure
        QTest::newRow("top toggle, delivery report first") << false << true;
        QTest::newRow("top toggle, delivery report after the failure") << false << false;
        QTest::newRow("delivery toggle, delivery report first") << true << true;
        QTest::newRow("delivery toggle, delivery report after the failure") << true << false;
    }
    void failedSwitchGoesBackToTheShownPeriod()
    {
        QFETCH(bool, onSection);
        QFETCH(bool, deliveryFirst);
        // Shared through a pointer so that every copy of the route lambda sees one flag.
        auto failed = std::make_shared<bool>(false);
        Analytics f;
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        // The first 7-day usage report fails; one of the two 7-day answers is held back.
        f.service.route("GET", at("/analytics/overview"), [failed, deliveryFirst](const RecordedRequest& r) {
            if (daysOf(r) != 7 || *failed)
                return FakeResponse::json(analyticsAnswer(daysOf(r)));
            *failed = true;
            FakeResponse fail = errorAnswer(422, nullptr, "Try later");
            fail.hold = deliveryFirst;
            return fail;
        });
        // The 7-day delivery answer is held once, only in the rows where the failure comes first.
        // std::exchange reads the flag and clears it, so a later 7-day delivery request is
        // answered at once.
        auto heldOnce = std::make_shared<bool>(!deliveryFirst);
        f.service.route("GET", at("/dashboard/delivery-status"), [heldOnce](const RecordedRequest& r) {
            FakeResponse answer = FakeResponse::json(deliveryAnswer(daysOf(r)));
            answer.hold = daysOf(r) == 7 && std::exchange(*heldOnce, false);
            return answer;
        });
        auto toggle = [&] { return onSection ? page->deliverySection()->toggle() : page->daysToggle(); };
        f.choose(toggle(), 7);
        // Either way, exactly one answer waits: the failure or the 7-day delivery report.
        QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 1; }));
        if (deliveryFirst) {
            // The 7-day delivery report (7 + 1 = 8) shows before the failure is let through.
            QVERIFY(vornix::test::waitUntil([&] { return page->delivery()->total == 8; }));
            f.service.releaseAll();
        }
        QVERIFY(vornix::test::waitUntil([&] { return messageText(f) == u"Try later"; }));
        if (!deliveryFirst) {
            // Released after the failure, this delivery report must not change the section.
            f.service.releaseAll();  // the 7-day delivery report, now for a period not chosen
            vornix::test::spin(200);
        }
        // Back to 30 days: the delivery total is 31 again and nothing is loading.
        QVERIFY(vornix::test::waitUntil([&] { return page->delivery()->total == 31 && !page->busy(); }));
        QVERIFY(!page->error());
        QCOMPARE(page->days(), 30);
        QCOMPARE(page->reportDays(), std::optional<int>(30));
        QCOMPARE(page->daysToggle()->days(), 30);
        QCOMPARE(page->deliverySection()->days(), 30);
        QCOMPARE(page->deliverySection()->toggle()->days(), 30);
        QCOMPARE(page->deliverySection()->caption(), QStringLiteral("DELIVERY STATUS · LAST 30 DAYS"));
        QCOMPARE(child<QLabel>(page, "periodText")->text(), QStringLiteral("Charts show the last 30 days"));
        QCOMPARE(textOf(page, "hero:Total Sent"), QStringLiteral("300"));

        // Choosing 7 days again makes exactly one more usage request, which now succeeds with 7 ×
        // 10 = 70 sent.
        const int asked = f.service.count("GET", at("/analytics/overview"));
        f.choose(toggle(), 7);
        QVERIFY(vornix::test::waitUntil(
            [&] { return page->reportDays() == 7 && page->delivery()->total == 8 && !page->busy(); }));
        QCOMPARE(f.service.count("GET", at("/analytics/overview")), asked + 1);
        QCOMPARE(page->days(), 7);
        QCOMPARE(page->daysToggle()->days(), 7);
        QCOMPARE(page->deliverySection()->toggle()->days(), 7);
        QCOMPARE(textOf(page, "hero:Total Sent"), QStringLiteral("70"));
    }

    // The usage report of the new period came but its delivery report failed: the section still
    // shows the old period, and choosing the new one there asks for its report.
    void aPeriodTheSectionDoesNotShowIsAskedFor()
    {
        auto failed = std::make_shared<bool>(false);
        Analytics f;
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        // The first 7-day delivery request fails with 500 and sets the flag through std::exchange;
        // later ones get reports.
        f.service.route("GET", at("/dashboard/delivery-status"), [failed](const RecordedRequest& r) {
            if (daysOf(r) != 7 || std::exchange(*failed, true))
                return FakeResponse::json(deliveryAnswer(daysOf(r)));
            return errorAnswer(500, nullptr, "Down");
        });
        f.choose(page->daysToggle(), 7);
        QVERIFY(vornix::test::waitUntil([&] { return page->reportDays() == 7 && !page->busy() && *failed; }));
        vornix::test::spin(100);
        // The section still shows 30 days and their total of 30 + 1 = 31.
        QCOMPARE(page->deliverySection()->toggle()->days(), 30);
        QCOMPARE(page->delivery()->total, 31);
        const int asked = f.service.count("GET", at("/dashboard/delivery-status"));
        // Choosing 7 days on the section asks once more and now gets 7 + 1 = 8.
        f.choose(page->deliverySection()->toggle(), 7);
        QVERIFY(vornix::test::waitUntil([&] { return page->delivery()->total == 8; }));
        QCOMPARE(f.service.count("GET", at("/dashboard/delivery-status")), asked + 1);
        QCOMPARE(page->deliverySection()->toggle()->days(), 7);
        QCOMPARE(page->daysToggle()->days(), 7);
    }

    void runway_data()
    {
        QTest::addColumn<QByteArray>("finance");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("caption");
        // Only the exact lowercase "prepaid" counts as prepaid. Any other or missing account type
        // shows "Postpaid" with no caption, and a null estimate shows a dash.
        QTest::newRow("prepaid, 45 days") << QByteArray(R"({"account_type":"prepaid","estimated_days_remaining":45})")
                                          << "45 days" << "at current usage rate";
        QTest::newRow("prepaid, no estimate") << QByteArray(R"({"account_type":"prepaid","estimated_days_remaining":null})")
                                              << "\u2014" << "at current usage rate";
        QTest::newRow("postpaid") << QByteArray(R"({"account_type":"postpaid","estimated_days_remaining":45})") << "Postpaid" << "";
        QTest::newRow("capital P is not prepaid") << QByteArray(R"({"account_type":"Prepaid"})") << "Postpaid" << "";
        QTest::newRow("no account type") << QByteArray("{}") << "Postpaid" << "";
    }
    void runway()
    {
        QFETCH(QByteArray, finance);
        QFETCH(QString, value);
        QFETCH(QString, caption);
        Analytics f;
        // Each row's finance object replaces the whole finance part of the report.
        const Json fin = Json::parse(finance.toStdString());
        f.service.route("GET", at("/analytics/overview"),
                        [fin](const RecordedRequest& r) { return FakeResponse::json(analyticsAnswer(daysOf(r), 0, fin)); });
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        QCOMPARE(textOf(page, "hero:Est. Balance Runway"), value);
        auto* cap = page->findChild<vornix::ui::ElidedText*>(QStringLiteral("heroCaption:Est. Balance Runway"));
        // The caption shows only where the row expects one.
        QCOMPARE(cap->isVisible(), !caption.isEmpty());
        if (!caption.isEmpty())
            QCOMPARE(cap->text(), caption);
    }

    // Bars 220 ÷ n wide within 3 … 18 and their bottom labels, for each period and the hours.
    void barsAndLabels_data()
    {
        QTest::addColumn<QString>("chart");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<int>>("labelled");
        // Bar width is 220 ÷ n held within 3 … 18 px: 7 values give 31.4 → 18, 30 give 7.33, 90
        // give 2.44 → 3, and the 24 hourly bars give 9.17 whatever the period.
        QTest::newRow("7 values: 18 px, every label") << "volume" << 7 << 18.0 << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("30 values: 7.33 px, every 5th") << "volume" << 30 << 220.0 / 30 << QList<int>{0, 5, 10, 15, 20, 25};
        QTest::newRow("90 values: 3 px, every 15th") << "volume" << 90 << 3.0 << QList<int>{0, 15, 30, 45, 60, 75};
        QTest::newRow("24 hours: 9.17 px, every 4th") << "hourly" << 30 << 220.0 / 24 << QList<int>{0, 4, 8, 12, 16, 20};
    }
    void barsAndLabels()
    {
        QFETCH(QString, chart);
        QFETCH(int, days);
        QFETCH(double, width);
        QFETCH(QList<int>, labelled);
        Analytics f;
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        // 30 days is the opening period; any other period is chosen and awaited.
        if (days != 30) {
            f.choose(page->daysToggle(), days);
            QVERIFY(vornix::test::waitUntil([&] { return page->reportDays() == days; }));
        }
        vornix::ui::BarChart* bars = page->bars(chart);
        QVERIFY(bars);
        // Bar 1's width must match within 0.01 px, and the message shows the actual width.
        QVERIFY2(std::abs(bars->barRect(1).width() - width) < 0.01, qPrintable(QString::number(bars->barRect(1).width())));
        QList<int> shown;
        // Indices past the last bar are expected to have no label, so only the labelled ones are
        // collected.
        for (int i = 0; i < 100; ++i)
            if (!bars->bottomLabel(i).isEmpty())
                shown << i;
        QCOMPARE(shown, labelled);
        // Hourly labels read as hours, and series(24, 0) puts 3 messages at hour 3.
        if (chart == u"hourly") {
            QCOMPARE(bars->bottomLabel(20), QStringLiteral("20:00"));
            QVERIFY(bars->tooltipText(3).endsWith(QStringLiteral("\n3 messages")));
        }
    }

    void dotsUpToThirtyOneValues_data()
    {
        QTest::addColumn<int>("values");
        QTest::addColumn<bool>("dots");
        QTest::newRow("7") << 7 << true;
        QTest::newRow("31") << 31 << true;
        QTest::newRow("32") << 32 << false;
        QTest::newRow("90") << 90 << false;
    }
    void dotsUpToThirtyOneValues()
    {
        QFETCH(int, values);
        QFETCH(bool, dots);
        Analytics f;
        f.service.route("GET", at("/analytics/overview"), [values](const RecordedRequest&) {
            Json a = analyticsAnswer(30);
            // Only the contacts growth line gets `values` points; the rest of the report stays at
            // 30 days.
            a["contacts"]["growth_trend"] = {{"labels", labels(values)}, {"counts", series(values, 10)}};
            return FakeResponse::json(a);
        });
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        QVERIFY(page->line(QStringLiteral("contacts")));
        QCOMPARE(page->line(QStringLiteral("contacts"))->dotsShown(0), dots);
        // The only line with dots.
        QVERIFY(!page->line(QStringLiteral("recharge"))->dotsShown(0));
    }

    void shortValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Below 1,000 a value stays whole. Thousands keep one decimal below 10k (9,999 → 10.0k)
        // and none above it (12,500 → 13k), while millions keep one (2,350,000 → 2.4M).
        QTest::newRow("950") << 950.0 << "950";
        QTest::newRow("1,500") << 1500.0 << "1.5k";
        QTest::newRow("9,999 keeps one decimal") << 9999.0 << "10.0k";
        QTest::newRow("12,500 halves away from zero") << 12500.0 << "13k";
        QTest::newRow("2,340,000") << 2340000.0 << "2.3M";
        QTest::newRow("2,350,000 halves away from zero") << 2350000.0 << "2.4M";
    }
    void shortValues()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(AnalyticsPage::shortValue(value), text);
    }

    // Where the axis steps are below 1, only 0 gets a label: never a 0.5 read as "1".
    void smallValuesLabelOnlyZero()
    {
        Analytics f;
        f.service.route("GET", at("/analytics/overview"), [](const RecordedRequest&) {
            Json a = analyticsAnswer(30);
            // Costs of 0.1 to 0.4 put the axis steps below 1.
            a["trend"]["costs"] = Json::array({0.1, 0.4, 0.3});
            return FakeResponse::json(a);
        });
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        auto* control = child<vornix::ui::Segmented>(page, "costControl");
        // Segment 1 of the cost control switches the chart to costs.
        QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(1).center().toPoint());
        QVERIFY(page->showCost());
        QCOMPARE(page->line(QStringLiteral("cost"))->leftLabels(), QStringList{"0"});
        // The tooltip still gives the exact cost of point 1, 0.4, to two decimals.
        QVERIFY(page->line(QStringLiteral("cost"))->tooltipText(1).contains(QStringLiteral("LKR 0.40")));
    }

    void emptyCharts()
    {
        Analytics f;
        // Each chart gets empty data in a different form: all zeros, an empty array, zero counts
        // with labels, and an empty object.
        f.service.route("GET", at("/analytics/overview"), [](const RecordedRequest&) {
            Json a = analyticsAnswer(7);
            a["hourly_distribution"] = Json::array({0, 0, 0});
            a["weekday_distribution"] = Json::array();
            a["contacts"]["growth_trend"] = {{"labels", Json::array({"a", "b"})}, {"counts", Json::array({0, 0})}};
            a["finance"]["recharge_trend"] = Json::object();
            return FakeResponse::json(a);
        });
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        QCOMPARE(page->emptyText(QStringLiteral("hourly")), QStringLiteral("No messages sent in this period."));
        QCOMPARE(page->emptyText(QStringLiteral("weekday")), QStringLiteral("No messages sent in this period."));
        QCOMPARE(page->emptyText(QStringLiteral("contacts")), QStringLiteral("Nothing in this period yet."));
        QCOMPARE(page->emptyText(QStringLiteral("recharge")), QStringLiteral("Nothing in this period yet."));
        // The volume chart has 7 days of data and so no empty text.
        QCOMPARE(page->emptyText(QStringLiteral("volume")), QString());
    }

    // Every line chart of the page goes from empty to millions and back to a few: each axis
    // keeps at most five grid lines and its top covers the largest value shown.
    void axisNeverHoldsMoreThanItsLines()
    {
        Analytics f;
        // Only the 30-day answers hold millions; the 7-day ones stay in single digits.
        f.service.route("GET", at("/analytics/overview"), [](const RecordedRequest& r) {
            Json a = analyticsAnswer(daysOf(r));
            if (daysOf(r) == 30) {
                a["trend"]["cumulative_counts"] = series(30, 2'340'000);
                a["trend"]["cumulative_costs"] = series(30, 1'000'000);
                a["contacts"]["growth_trend"]["counts"] = series(30, 125'000);
            }
            return FakeResponse::json(a);
        });
        // Assigned to f.page so that loaded() watches this page.
        f.page = new AnalyticsPage(f.session.get());
        f.nav->resetTo(f.page);
        QVERIFY(f.loaded());
        auto fewLines = [&] {
            for (auto* chart : f.page->findChildren<vornix::ui::LineChart*>())
                if (chart->axis().lines().size() > 5)
                    return false;
            return true;
        };
        QVERIFY(fewLines());
        // The cumulative sent series ends at 2,340,000 + 29 = 2,340,029, which the axis top must
        // cover.
        QVERIFY(f.page->line(QStringLiteral("cumulativeSent"))->axis().top >= 2'340'029);
        f.choose(f.page->daysToggle(), 7);
        QVERIFY(vornix::test::waitUntil([&] { return f.page->reportDays() == 7 && !f.page->busy(); }));
        // The 7-day cumulative counts run 1 … 7, so a top of at most 10 shows that the axis shrank
        // rather than keeping the millions.
        QVERIFY(f.page->line(QStringLiteral("cumulativeSent"))->axis().top <= 10);
        QVERIFY(fewLines());
    }

    void senderBadges_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("text");
        const QColor green(0x04, 0x78, 0x57), amber(0xB4, 0x53, 0x09), grey(0x4B, 0x55, 0x63);
        // Statuses come in any letter case: "ACTIVE" and "Approved" are green, "pending" is amber,
        // others are grey, and an empty status reads as a dash.
        QTest::newRow("ACTIVE") << "ACTIVE" << "Active" << green;
        QTest::newRow("Approved") << "Approved" << "Approved" << green;
        QTest::newRow("pending") << "pending" << "Pending" << amber;
        QTest::newRow("suspended") << "suspended" << "Suspended" << grey;
        QTest::newRow("empty") << "" << "\u2014" << grey;
    }
    void senderBadges()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QColor, text);
        const auto badge = vornix::ui::SenderIdUsagePanel::badgeFor(status, true);
        QCOMPARE(badge.label, label);
        QCOMPARE(badge.text, text);
    }

    // Per-mille: 1 of 3,000 is 0 ‰, so the bar is all pink and the row says "<0.1%".
    void typeSplitOfATinyShare()
    {
        Analytics f;
        f.service.route("GET", at("/analytics/overview"), [](const RecordedRequest&) {
            Json a = analyticsAnswer(30);
            // 1 of 3,000 messages is 1000 × 1 ÷ 3000 = 0.33 ‰, counted as 0, so the whole bar goes
            // to the other type.
            a["type_breakdown"] = {{"Transactional", {{"count", 1}, {"cost", 0.4}}}, {"Promotional", {{"count", 2999}, {"cost", 1200}}}};
            return FakeResponse::json(a);
        });
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        auto* bar = page->findChild<vornix::ui::SplitBar*>();
        QCOMPARE(bar->first(), 0);
        QCOMPARE(bar->second(), 1000);
        auto* t = page->findChild<QWidget*>(QStringLiteral("typeRow:Transactional"));
        // A share above zero but under 0.1 % reads "<0.1%", while 2,999 of 3,000 (99.97 %) rounds
        // to "100.0%".
        QCOMPARE(child<QLabel>(t, "typeShare")->text(), QStringLiteral("Transactional · <0.1%"));
        auto* p = page->findChild<QWidget*>(QStringLiteral("typeRow:Promotional"));
        QCOMPARE(child<QLabel>(p, "typeShare")->text(), QStringLiteral("Promotional · 100.0%"));
        QCOMPARE(child<QLabel>(p, "typeCount")->text(), QStringLiteral("2,999 msgs"));
    }

    // A 360 px window: the column fits the view, so every key figure's card stands whole in it
    // and a label too long for its card is cut there (with an ellipsis), not at the window's edge.
    void keyFiguresFitANarrowWindow()
    {
        Analytics f;
        // Both the window and the navigator are 360 × 760 before the page opens.
        f.window->resize(360, 760);
        f.nav->resize(360, 760);
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        vornix::test::spin(50);
        auto* scroll = child<QScrollArea>(page, "analyticsScroll");
        QWidget* view = scroll->viewport();
        // The scrolled column is never wider than the view, so nothing scrolls sideways.
        QVERIFY(scroll->widget()->width() <= view->width());
        int cut = 0;
        const QStringList labels{"Avg. Cost / SMS", "Active Sending Days", "Total Contacts", "Contact Groups",
                                 "Total Recharged", "Recharges Made", "Avg. Daily Spend"};
        for (const QString& label : labels) {
            auto* value = child<vornix::ui::ElidedText>(page, ("stat:" + label).toLatin1().constData());
            QWidget* card = value->parentWidget();
            // The card's rectangle in view coordinates must lie within the view's width.
            const QRect inView(card->mapTo(view, QPoint(0, 0)), card->size());
            QVERIFY2(inView.left() >= 0 && inView.right() < view->width(), qPrintable(label));
            vornix::ui::ElidedText* name = nullptr;
            // The name label is the card's text that reads exactly as the figure's name.
            for (auto* t : card->findChildren<vornix::ui::ElidedText*>())
                if (t->text() == label)
                    name = t;
            QVERIFY2(name, qPrintable(label));
            QVERIFY(name->geometry().right() < card->width());
            // A label counts as cut when its full text needs more room than it has.
            cut += name->naturalWidth() > name->width();
        }
        QVERIFY(cut > 0);  // at this width some labels are too long for their half of the row
    }

    // The panel controls switch what is drawn without asking the service again.
    void panelControlsSendNoRequest()
    {
        Analytics f;
        AnalyticsPage* page = f.open();
        QVERIFY(f.loaded());
        vornix::test::spin(100);
        // Requests made so far, taken after 100 ms of quiet.
        const auto before = f.service.requests().size();
        // Segment 1 of each control switches its chart to the second view.
        for (const char* name : {"costControl", "spendControl"}) {
            auto* control = child<vornix::ui::Segmented>(page, name);
            QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(1).center().toPoint());
        }
        vornix::test::spin(200);
        QVERIFY(page->showCost());
        QVERIFY(page->showSpend());
        QVERIFY(page->line(QStringLiteral("cost")));
        QVERIFY(page->line(QStringLiteral("cumulativeSpend")));
        QCOMPARE(f.service.requests().size(), before);
        // A reload keeps the choices.
        vornix::test::await(page->load());
        // The reload through load() keeps both choices and the control's selection.
        QVERIFY(page->showCost());
        QCOMPARE(child<vornix::ui::Segmented>(page, "costControl")->current(), QVariant(true));
    }
};

QTEST_MAIN(TestAnalyticsPage)
#include "tst_analytics_page.moc"
