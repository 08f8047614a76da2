// Pages that load on opening, against a service that takes each request and sends its answer's
// head too slowly to ever arrive, while other paths keep changing (so the pages reload now and
// then): each page shows the failure once the time-out has passed, without asking again and
// again meanwhile, and loads as usual once the service answers again. A page whose answer is
// stored shows it at once, also while the refresh of it stalls.

#include "support/page_fixture.h"
#include "platform/async.h"
#include "screens/analytics_page.h"
#include "screens/bank_recharge_page.h"
#include "screens/billing_page.h"
#include "screens/contact_groups_page.h"
#include "screens/contacts_page.h"
#include "screens/dashboard_page.h"
#include "screens/integrations_page.h"
#include "screens/message_history_page.h"
#include "screens/notifications_page.h"
#include "screens/profile_page.h"
#include "screens/recharge_page.h"
#include "screens/schedule_sms_page.h"
#include "screens/send_sms_page.h"
#include "screens/sender_id_payment_page.h"
#include "screens/sender_ids_page.h"
#include "screens/system_users_page.h"
#include "toolkit/overlay_host.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <map>
#include <optional>

using namespace page_test;
using namespace vornix;

namespace {

constexpr int kLimitMs = 300;    // the wait for an answer's head
constexpr int kTrickleMs = 40;   // a stalled answer's pace: one byte at a time, its head takes seconds
constexpr int kChangeMs = 30;    // how often another path's refresh brings a change
constexpr int kCapMs = 15'000;   // the most any step may take, however loaded the machine
constexpr int kEarlyMs = kLimitMs / 20;  // how much early a (coarse) time-out timer may fire
constexpr int kRetryMs = kLimitMs / 2;   // the offline retry, to the time-out as 15 s to 30 s

const QString kOffline = QStringLiteral("Couldn't reach VORNIX. Check your connection.");
// Read by none of the pages here; its answer differs each time.
const QString kChanging = QStringLiteral("/billing/recharge/packages");

struct PageCase {
    QString path;  // the page's first read, with its query, under the API root
    std::function<toolkit::Page*(Session*)> make;
    std::function<bool(const toolkit::Page*)> loaded;
    bool tryAgain = false;  // it does not follow data changes: the user asks again
};

template <typename P>
PageCase pageCase(QString path, std::function<bool(const P&)> loaded, bool tryAgain = false,
                  std::function<P*(Session*)> make = [](Session* s) { return new P(s); })
{
    return {std::move(path), std::move(make),
            [loaded](const toolkit::Page* page) { return loaded(*static_cast<const P*>(page)); }, tryAgain};
}

const std::map<QString, PageCase>& cases()
{
    using namespace ui;
    static const std::map<QString, PageCase> all{
        {u"billing"_qs, pageCase<BillingPage>(u"/billing"_qs, [](const auto& p) { return p.summary().has_value(); })},
        {u"sender ids"_qs, pageCase<SenderIdsPage>(u"/sender-ids"_qs, [](const auto& p) { return p.items().has_value(); })},
        {u"contacts"_qs, pageCase<ContactsPage>(u"/contacts"_qs, [](const auto& p) { return p.contacts().has_value(); })},
        {u"contact groups"_qs,
         pageCase<ContactGroupsPage>(u"/contact-groups"_qs, [](const auto& p) { return p.groups().has_value(); })},
        {u"message history"_qs,
         pageCase<MessageHistoryPage>(u"/sms/history?page=1&range=all"_qs, [](const auto& p) { return !p.loading() && !p.error(); })},
        {u"notifications"_qs,
         pageCase<NotificationsPage>(u"/notifications"_qs, [](const auto& p) { return p.notices().has_value(); })},
        {u"system users"_qs, pageCase<SystemUsersPage>(u"/system-users"_qs, [](const auto& p) { return p.list().has_value(); })},
        {u"integrations"_qs,
         pageCase<IntegrationsPage>(
             u"/integration"_qs, [](const auto& p) { return p.credentials().has_value(); }, true,
             [](Session* s) { return new IntegrationsPage(s, u"/settings/sms-integrations"_qs); })},
        {u"dashboard"_qs, pageCase<DashboardPage>(u"/dashboard/overview"_qs, [](const auto& p) { return !p.loading(); })},
        {u"analytics"_qs,
         pageCase<AnalyticsPage>(u"/analytics/overview?days=30"_qs, [](const auto& p) { return p.report() && p.delivery(); })},
        {u"schedule sms"_qs,
         pageCase<ScheduleSmsPage>(u"/sms/schedule/meta"_qs, [](const auto& p) { return p.meta() && p.schedules(); })},
        {u"profile"_qs, pageCase<ProfilePage>(u"/profile"_qs, [](const auto& p) { return p.profile().has_value(); })},
    };
    return all;
}

// Pages that read stored paths, beyond those above: the ones a stalled refresh was seen to hold
// behind a spinner, and the other pages that load what the offline cache keeps.
const std::map<QString, PageCase>& moreStoredCases()
{
    using namespace ui;
    static const std::map<QString, PageCase> all{
        {u"send sms"_qs, pageCase<SendSmsPage>(u"/sms/senders"_qs, [](const auto& p) { return p.senders().has_value(); })},
        {u"recharge"_qs, pageCase<RechargePage>(u"/billing"_qs, [](const auto& p) { return p.summary().has_value(); })},
        {u"new group"_qs,
         pageCase<CreateGroupPage>(u"/contacts"_qs, [](const auto& p) { return p.contacts().has_value(); })},
        {u"bank recharge"_qs,
         pageCase<BankRechargePage>(u"/billing/recharge/bank"_qs, [](const auto& p) { return p.info().has_value(); })},
        {u"sender id payment"_qs,
         pageCase<SenderIdPaymentPage>(
             u"/sender-id-fees/invoices/5"_qs, [](const auto& p) { return p.invoice().has_value(); }, false,
             [](Session* s) { return new SenderIdPaymentPage(false, s, 5); })},
        {u"set-up fee"_qs,
         pageCase<SenderIdPaymentPage>(
             u"/setup-fee"_qs, [](const auto& p) { return p.invoice().has_value(); }, false,
             [](Session* s) { return SenderIdPaymentPage::forSetupFee(s); })},
    };
    return all;
}

// The client of the tests here: a short head time-out, and every read of a stored path asks
// again in the background; `retry`: the retry while offline comes as often as in the program
// for this time-out, else at its usual interval (not within a test).
ApiClientOptions stallOptions(const Fixture& f, bool retry = false)
{
    ApiClientOptions options = ApiClientOptions::fromBuild();
    options.baseUrl = f.service.baseUrl() + apiRoot;
    options.timeoutMs = kLimitMs;
    options.freshnessMs = 0;
    if (retry)
        options.retryIntervalMs = kRetryMs;
    return options;
}

// The fixture's session again, on a client with `options`.
void useClient(Fixture& f, ApiClientOptions options)
{
    SessionServices services;
    services.secureStore = f.secure;
    services.biometrics = f.verifier;
    services.deviceInfo = std::make_shared<platform::FixedDeviceInfo>(u"DESK-7 (Linux)"_qs);
    f.session.reset();
    f.api = std::make_unique<ApiClient>(&f.prefs, std::move(options));
    f.session = std::make_unique<Session>(f.api.get(), services);
}

// Signs in through the client with the short time-out, which the login's answer may overrun
// on a loaded machine (many copies of this test at once): the login is tried again then.
bool signIn(Fixture& f)
{
    for (int attempt = 1; attempt <= 5; ++attempt) {
        try {
            f.signIn();
            return true;
        } catch (const data::ApiException& e) {
            if (!e.offline)
                throw;
            qWarning("the login went unanswered within the time-out; signing in again");
        }
    }
    return false;
}

// Whether the page shows, where a user sees it, that the service could not be reached.
bool showsOffline(const QWidget* page)
{
    if (!page)
        return false;
    for (const QLabel* label : page->findChildren<QLabel*>())
        if (label->text() == kOffline && label->isVisibleTo(page->window()))
            return true;
    return false;
}

// Whether a load spinner shows where a user sees it.
bool spins(const QWidget* page)
{
    if (!page)
        return false;
    for (const QWidget* spinner : page->findChildren<QWidget*>(u"loadSpinner"_qs))
        if (spinner->isVisibleTo(page->window()))
            return true;
    return false;
}

// When the first of the client's requests of `path` ended, on `clock`, from the moment made on.
class FirstEnd : public QObject {
public:
    FirstEnd(const ApiClient* api, QString path, const QElapsedTimer& clock)
    {
        QObject::connect(api->findChild<QNetworkAccessManager*>(), &QNetworkAccessManager::finished, this,
                         [this, path = std::move(path), &clock](QNetworkReply* reply) {
                             if (!at && reply->url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority) == apiRoot + path)
                                 at = clock.elapsed();
                         });
    }
    std::optional<qint64> at;
};

// Checks that a failure shown at `word` is the first request's: it ended once the time-out had
// passed, and the failure came before a request sent after it could have had its own time-out.
// Measured from request to request rather than against the wall clock, which a loaded machine
// stretches.
void checkWordTime(qint64 word, const FirstEnd& end)
{
    QVERIFY2(end.at, "no request of the path ended before its failure showed");
    QVERIFY2(*end.at >= kLimitMs - kEarlyMs,
             qPrintable(u"the first request ended after %1 ms, the time-out is %2 ms"_qs.arg(*end.at).arg(kLimitMs)));
    QVERIFY2(word >= *end.at && word < *end.at + kLimitMs - kEarlyMs,
             qPrintable(u"the failure showed %1 ms after the first request ended, the time-out is %2 ms"_qs
                            .arg(word - *end.at).arg(kLimitMs)));
}

// The requests of `path` the client has out now.
int outNow(const ApiClient* api, const QString& path)
{
    int n = 0;
    for (const QNetworkReply* reply : api->findChildren<QNetworkReply*>())
        if (reply->isRunning() && reply->url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority) == apiRoot + path)
            ++n;
    return n;
}

}

class TestStalledService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }

    void failsOnceTheLimitPassedThenLoads_data()
    {
        QTest::addColumn<QString>("page");
        for (const auto& [name, c] : cases())
            QTest::newRow(qPrintable(name)) << name;
    }

    void failsOnceTheLimitPassedThenLoads()
    {
        QFETCH(QString, page);
        const PageCase& c = cases().at(page);
        Fixture f;
        ApiClientOptions options = ApiClientOptions::fromBuild();
        options.baseUrl = f.service.baseUrl() + apiRoot;
        options.timeoutMs = kLimitMs;
        options.freshnessMs = 0;  // every read of a stored path asks again in the background
        useClient(f, options);

        bool stalled = true;
        int changes = 0;
        f.service.route("GET", apiRoot + u"/*"_qs, [&](const RecordedRequest& r) {
            if (r.path == apiRoot + kChanging)
                return FakeResponse::json(Json::array({++changes}));
            FakeResponse answer = FakeResponse::json(Json::object());
            answer.trickleMs = stalled && r.target == apiRoot + c.path ? kTrickleMs : 0;
            return answer;
        });
        QVERIFY(signIn(f));

        QObject watching;
        int most = 0;
        QObject::connect(&f.service, &FakeService::requestArrived, &watching,
                         [&] { most = stalled ? std::max(most, outNow(f.api.get(), c.path)) : most; });
        // Refreshes of another path keep bringing changes, so the page reloads every few moments.
        QTimer elsewhere;
        QObject::connect(&elsewhere, &QTimer::timeout, &watching,
                         [&] { platform::fireAndForget(f.api->rechargePackages(), "another path"); });
        elsewhere.start(kChangeMs);

        QPointer<toolkit::Page> shown = c.make(f.session.get());
        f.nav->resetTo(shown);
        QVERIFY(test::waitUntil([&] { return showsOffline(shown); }, kCapMs));
        // Reloads go on while the service stays silent: still one request of the page's own and
        // one refresh at most, not one more per reload.
        const int seen = changes;
        QVERIFY(test::waitUntil([&] { return changes >= seen + 20; }, kCapMs));
        QVERIFY2(most <= 2, qPrintable(u"%1 requests of %2 out at once"_qs.arg(most).arg(c.path)));

        stalled = false;
        if (c.tryAgain)
            click(shown, "retryButton");
        QVERIFY(test::waitUntil([&] { return shown && c.loaded(shown) && !showsOffline(shown); }, kCapMs));
        elsewhere.stop();
    }

    // With nothing stored and the service stalled on the page's first read, the page gives its
    // word once that read's time-out has passed, before a second one would have, and keeps it
    // while the reloads for other paths' changes go on; then it loads by itself once the service
    // answers again.
    void givesItsWordWithinOneTimeOut_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("message history") << u"message history"_qs;
        QTest::newRow("schedule sms") << u"schedule sms"_qs;
    }
    void givesItsWordWithinOneTimeOut()
    {
        QFETCH(QString, page);
        const PageCase& c = cases().at(page);
        Fixture f;
        useClient(f, stallOptions(f));
        bool stalled = true;
        int changes = 0;
        f.service.route("GET", apiRoot + u"/*"_qs, [&](const RecordedRequest& r) {
            if (r.path == apiRoot + kChanging)
                return FakeResponse::json(Json::array({++changes}));
            FakeResponse answer = FakeResponse::json(Json::object());
            answer.trickleMs = stalled && r.target == apiRoot + c.path ? kTrickleMs : 0;
            return answer;
        });
        QVERIFY(signIn(f));
        // The sign-in's warm-up asks for the path too: once it gave up, the page's own read is
        // the one the time-out runs on.
        QVERIFY(test::drain(f.api.get(), kCapMs));
        QVERIFY(!f.api->cached(c.path));

        QObject watching;
        QTimer elsewhere;
        QObject::connect(&elsewhere, &QTimer::timeout, &watching,
                         [&] { platform::fireAndForget(f.api->rechargePackages(), "another path"); });
        elsewhere.start(kChangeMs);
        QElapsedTimer clock;
        clock.start();
        const FirstEnd end(f.api.get(), c.path, clock);
        QPointer<toolkit::Page> shown = c.make(f.session.get());
        f.nav->resetTo(shown);
        QVERIFY(test::waitUntil([&] { return showsOffline(shown); }, kCapMs));
        const qint64 word = clock.elapsed();
        checkWordTime(word, end);
        if (QTest::currentTestFailed())
            return;

        // It stays while reloads go on, for two more time-outs at least.
        int hidden = 0;
        const int seen = changes;
        QVERIFY(test::waitUntil([&] {
            hidden += !showsOffline(shown);
            return changes >= seen + 20 && clock.elapsed() >= word + 2 * kLimitMs;
        }, kCapMs));
        QCOMPARE(hidden, 0);

        stalled = false;
        QVERIFY(test::waitUntil([&] { return shown && c.loaded(shown) && !showsOffline(shown); }, kCapMs));
        elsewhere.stop();
    }

    // The schedule page, failed against a stalled service, loads by itself once the service
    // answers again, also when no other path changes any more: from what the client learns on
    // its own (its retry while offline), within a couple of time-outs.
    void scheduleLoadsAgainByItself_data()
    {
        QTest::addColumn<QString>("stalledPaths");  // the paths that stall: the options, or both
        QTest::newRow("options stalled") << u"/sms/schedule/meta"_qs;
        QTest::newRow("options and list stalled") << u"/sms/schedule"_qs;
    }
    void scheduleLoadsAgainByItself()
    {
        QFETCH(QString, stalledPaths);
        const PageCase& c = cases().at(u"schedule sms"_qs);
        Fixture f;
        useClient(f, stallOptions(f, true));
        bool stalled = true;
        int changes = 0;
        f.service.route("GET", apiRoot + u"/*"_qs, [&](const RecordedRequest& r) {
            if (r.path == apiRoot + kChanging)
                return FakeResponse::json(Json::array({++changes}));
            FakeResponse answer = FakeResponse::json(Json::object());
            answer.trickleMs = stalled && r.path.startsWith(apiRoot + stalledPaths) ? kTrickleMs : 0;
            return answer;
        });
        QVERIFY(signIn(f));

        QObject watching;
        QTimer elsewhere;
        QObject::connect(&elsewhere, &QTimer::timeout, &watching,
                         [&] { platform::fireAndForget(f.api->rechargePackages(), "another path"); });
        elsewhere.start(kChangeMs);
        QPointer<toolkit::Page> shown = c.make(f.session.get());
        f.nav->resetTo(shown);
        QVERIFY(test::waitUntil([&] { return showsOffline(shown); }, kCapMs));
        const int seen = changes;
        QVERIFY(test::waitUntil([&] { return changes >= seen + 10; }, kCapMs));
        QVERIFY(showsOffline(shown));

        // The service answers again, and nothing else changes from here.
        stalled = false;
        elsewhere.stop();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(test::waitUntil([&] { return shown && c.loaded(shown) && !showsOffline(shown); }, kCapMs));
        // At worst a request sent just before waits out its time-out, the retry comes after it,
        // and a reload joins a read still out.
        const qint64 back = clock.elapsed();
        QVERIFY2(back < 3 * kLimitMs + kRetryMs,
                 qPrintable(u"loaded again %1 ms after the service answered"_qs.arg(back)));
    }

    // A page opened again while the refresh of what it shows is stalled shows the stored answer
    // at once, while the refresh is still out, and keeps it when the refresh fails.
    void storedAnswerShowsAtOnceUnderAStalledRefresh_data()
    {
        QTest::addColumn<QString>("page");
        for (const auto& [name, c] : cases())
            if (!c.tryAgain)  // what it shows is not stored
                QTest::newRow(qPrintable(name)) << name;
        for (const auto& [name, c] : moreStoredCases())
            QTest::newRow(qPrintable(name)) << name;
    }
    void storedAnswerShowsAtOnceUnderAStalledRefresh()
    {
        QFETCH(QString, page);
        const PageCase& c = cases().contains(page) ? cases().at(page) : moreStoredCases().at(page);
        Fixture f;
        useClient(f, stallOptions(f));
        bool stalled = false;
        f.service.route("GET", apiRoot + u"/*"_qs, [&](const RecordedRequest& r) {
            // The set-up fee page shows an invoice only when there is one.
            FakeResponse answer = FakeResponse::json(r.path == apiRoot + u"/setup-fee"_qs
                                                         ? Json{{"invoice", {{"id", 1}}}}
                                                         : Json::object());
            answer.trickleMs = stalled ? kTrickleMs : 0;
            return answer;
        });
        QVERIFY(signIn(f));
        QVERIFY(test::drain(f.api.get(), kCapMs));
        // Opened once: everything it reads is stored.
        QPointer<toolkit::Page> first = c.make(f.session.get());
        f.nav->resetTo(first);
        QVERIFY(test::waitUntil([&] { return first && c.loaded(first) && !spins(first); }, kCapMs));
        QVERIFY(test::drain(f.api.get(), kCapMs));
        QVERIFY(f.api->cached(c.path));

        // Every path stalls now, and a refresh of each one read is out.
        stalled = true;
        f.api->syncNow();
        QVERIFY(test::waitUntil([&] { return outNow(f.api.get(), c.path) == 1; }, kCapMs));
        QPointer<toolkit::Page> again = c.make(f.session.get());
        f.nav->resetTo(again);
        QVERIFY(test::waitUntil([&] { return again && c.loaded(again) && !spins(again); }, kLimitMs / 2));
        QVERIFY(outNow(f.api.get(), c.path) >= 1);
        QVERIFY(!showsOffline(again));

        // The refreshes give up: what shows stays.
        QVERIFY(test::waitUntil([&] { return outNow(f.api.get(), c.path) == 0; }, kCapMs));
        test::spin(2 * kChangeMs);
        QVERIFY(again && c.loaded(again));
        QVERIFY(!spins(again));
        QVERIFY(!showsOffline(again));
        stalled = false;
    }

    // The members sheet of a group never stored, while the service stalls on it and other paths
    // keep changing: its reloads join the load out, so it gives its word once the time-out has
    // passed, with no stalled requests piling up; it loads by itself once the service answers.
    void membersSheetJoinsTheLoadOut()
    {
        Fixture f;
        useClient(f, stallOptions(f));
        const QString members = u"/contact-groups/7"_qs;
        bool stalled = true;
        bool grouped = false;
        int changes = 0;
        f.service.route("GET", apiRoot + u"/*"_qs, [&](const RecordedRequest& r) {
            if (r.path == apiRoot + kChanging)
                return FakeResponse::json(Json::array({++changes}));
            if (r.path == apiRoot + u"/contact-groups"_qs)
                return FakeResponse::json(grouped ? Json::array({{{"id", 7}, {"name", "Friends"}, {"count", 2}}})
                                                  : Json::array());
            if (r.path != apiRoot + members)
                return FakeResponse::json(Json::object());
            FakeResponse answer = FakeResponse::json({{"members", {"0771234567", "0777654321"}}});
            answer.trickleMs = stalled ? kTrickleMs : 0;
            return answer;
        });
        // The group comes after the sign-in's warm-up, which would ask for its members too: the
        // sheet's own reads are the only requests of them, with no refresh to wait for.
        QVERIFY(signIn(f));
        QVERIFY(test::drain(f.api.get(), kCapMs));
        grouped = true;
        auto* groups = new ui::ContactGroupsPage(f.session.get());
        f.nav->resetTo(groups);
        QVERIFY(test::waitUntil([&] { return groups->groups() && groups->groups()->size() == 1; }, kCapMs));
        QVERIFY(test::drain(f.api.get(), kCapMs));
        QVERIFY(!f.api->cached(members));
        QApplication::processEvents();

        QObject watching;
        int most = 0;
        QObject::connect(&f.service, &FakeService::requestArrived, &watching,
                         [&] { most = stalled ? std::max(most, outNow(f.api.get(), members)) : most; });
        QTimer elsewhere;
        QObject::connect(&elsewhere, &QTimer::timeout, &watching,
                         [&] { platform::fireAndForget(f.api->rechargePackages(), "another path"); });
        elsewhere.start(kChangeMs);
        QElapsedTimer clock;
        clock.start();
        const FirstEnd end(f.api.get(), members, clock);
        QTest::mouseClick(groups->listView()->viewport(), Qt::LeftButton, {}, groups->rowButtonRect(0, 0).center());
        const auto sheet = [&]() -> QWidget* {
            toolkit::Overlay* top = f.nav->overlays()->topModal();
            return top ? top->findChild<QWidget*>(u"groupMembersSheet"_qs) : nullptr;
        };
        QVERIFY(test::waitUntil([&] { return showsOffline(sheet()); }, kCapMs));
        const qint64 word = clock.elapsed();
        checkWordTime(word, end);
        if (QTest::currentTestFailed())
            return;
        int hidden = 0;
        const int seen = changes;
        QVERIFY(test::waitUntil([&] {
            hidden += !showsOffline(sheet());
            return changes >= seen + 20 && clock.elapsed() >= word + 2 * kLimitMs;
        }, kCapMs));
        QVERIFY2(most <= 2, qPrintable(u"%1 requests of %2 out at once"_qs.arg(most).arg(members)));
        QCOMPARE(hidden, 0);

        stalled = false;
        const auto loaded = [&] {
            auto* count = sheet() ? sheet()->findChild<QLabel*>(u"membersCount"_qs) : nullptr;
            return count && count->isVisibleTo(sheet()) && count->text() == u"2 numbers"_qs && !showsOffline(sheet()) &&
                   !spins(sheet());
        };
        QVERIFY(test::waitUntil(loaded, kCapMs));
        elsewhere.stop();
        const auto close = [&] {
            QTest::mouseClick(sheet()->findChild<QToolButton*>(u"membersClose"_qs), Qt::LeftButton);
            return test::waitUntil([&] { return !f.nav->overlays()->topModal(); }, kCapMs);
        };
        QVERIFY(close());

        // Stored now: opened again while a refresh of them stalls, the sheet shows them at once,
        // and keeps them when the refresh fails.
        QVERIFY(test::drain(f.api.get(), kCapMs));
        stalled = true;
        f.api->syncNow();
        QVERIFY(test::waitUntil([&] { return outNow(f.api.get(), members) == 1; }, kCapMs));
        QTest::mouseClick(groups->listView()->viewport(), Qt::LeftButton, {}, groups->rowButtonRect(0, 0).center());
        QVERIFY(test::waitUntil(loaded, kLimitMs / 2));
        QVERIFY(outNow(f.api.get(), members) >= 1);
        QVERIFY(test::waitUntil([&] { return outNow(f.api.get(), members) == 0; }, kCapMs));
        test::spin(2 * kChangeMs);
        QVERIFY(loaded());
        stalled = false;
        QVERIFY(close());
    }
};

QTEST_MAIN(TestStalledService)
#include "tst_stalled_service.moc"
