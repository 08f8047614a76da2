// Pages that load on opening, against a service that takes each request and sends its answer's
// head too slowly to ever arrive, while other paths keep changing (so the pages reload now and
// then): each page shows the failure once the time-out has passed, without asking again and
// again meanwhile, and loads as usual once the service answers again.

#include "support/page_fixture.h"
#include "platform/async.h"
#include "screens/analytics_page.h"
#include "screens/billing_page.h"
#include "screens/contact_groups_page.h"
#include "screens/contacts_page.h"
#include "screens/dashboard_page.h"
#include "screens/integrations_page.h"
#include "screens/message_history_page.h"
#include "screens/notifications_page.h"
#include "screens/profile_page.h"
#include "screens/schedule_sms_page.h"
#include "screens/sender_ids_page.h"
#include "screens/system_users_page.h"

#include <QLabel>
#include <QNetworkReply>
#include <QtTest>

#include <functional>
#include <map>

using namespace page_test;
using namespace vornix;

namespace {

constexpr int kLimitMs = 300;    // the wait for an answer's head
constexpr int kTrickleMs = 40;   // a stalled answer's pace: one byte at a time, its head takes seconds
constexpr int kChangeMs = 30;    // how often another path's refresh brings a change
constexpr int kCapMs = 15'000;   // the most any step may take, however loaded the machine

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
        f.signIn();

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
};

QTEST_MAIN(TestStalledService)
#include "tst_stalled_service.moc"
