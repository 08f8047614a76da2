// One keystroke in the billing page's history search, over 20 and over 2,000 recharges. The aim
// is a ratio of one run (bench/aims.tsv): the large history costs at most 5 times the small one,
// so a keystroke stays cheap however long the history grows. The page reads its summary from
// the offline cache; the service's address is a closed loopback port.

#include "data/api_client.h"
#include "data/session.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "screens/billing_page.h"
#include "support/fake_service.h"
#include "support/wait.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QListView>
#include <QStandardPaths>

#include <memory>

using namespace vornix;

namespace {

struct World {
    platform::MemoryPreferenceStore prefs;
    std::unique_ptr<data::ApiClient> api;
    std::unique_ptr<data::Session> session;
    std::unique_ptr<toolkit::Navigator> nav;

    explicit World(int recharges)
    {
        data::ApiClientOptions options = data::ApiClientOptions::fromBuild();
        options.baseUrl = QStringLiteral("http://127.0.0.1:%1/api/app/v1").arg(test::FakeService::closedPort());
        api = std::make_unique<data::ApiClient>(&prefs, options);
        api->token = QStringLiteral("bench");
        api->userId = 7;
        data::Json list = data::Json::array();
        for (int i = 0; i < recharges; ++i)
            list.push_back({{"id", i + 1},
                            {"amount", 500 + i},
                            {"invoice_number", "INV-2025-" + std::to_string(1000 + i)},
                            {"reference_id", "PH" + std::to_string(32000000 + i)},
                            {"description", "Online recharge (PayHere)"},
                            {"payment_date", "2025-03-04T10:00:00"},
                            {"balance_after", 1000 + i}});
        api->cache().write(7, QStringLiteral("/billing"),
                           data::Json{{"balance", 1250}, {"status", "active"}, {"transactions", list}});
        data::SessionServices services;
        services.secureStore = std::make_shared<platform::MemorySecureStore>();
        session = std::make_unique<data::Session>(api.get(), services);
        nav = std::make_unique<toolkit::Navigator>();
        nav->resize(480, 860);
        nav->show();
    }
};

void BM_SearchKeystroke(benchmark::State& state)
{
    World world(int(state.range(0)));
    auto* page = new ui::BillingPage(world.session.get());
    world.nav->resetTo(page);
    test::waitUntil([&] { return page->summary().has_value(); });
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("billingSearch"));
    int i = 0;
    for (auto _ : state) {
        // One more character, then taking it back; both match about a tenth of the rows.
        search->setText((i++ % 2) ? QStringLiteral("inv-2025-1") : QStringLiteral("inv-2025-10"));
        QApplication::processEvents();
        benchmark::DoNotOptimize(page->historyView()->model()->rowCount());
    }
}

}

BENCHMARK(BM_SearchKeystroke)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    toolkit::Motion::setOverride(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
