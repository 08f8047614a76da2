// Contact list benchmarks on the real pages: one keystroke in the contacts page's search, and
// "Select All" on the new-group page, each over 2,000 and over 20,000 stored contacts. The target
// is a ratio of one run: the large list costs at most 15 times the small one (the work grows
// with the list, not faster). The pages read their list from the offline cache; the service's
// address is a closed loopback port.

#include "data/api_client.h"
#include "data/session.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "screens/contact_groups_page.h"
#include "screens/contacts_page.h"
#include "support/fake_service.h"
#include "support/wait.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

#include <cstdio>
#include <map>
#include <memory>

using namespace vornix;

namespace {

struct World {
    platform::MemoryPreferenceStore prefs;
    std::unique_ptr<data::ApiClient> api;
    std::unique_ptr<data::Session> session;
    std::unique_ptr<toolkit::Navigator> nav;

    explicit World(int contacts)
    {
        data::ApiClientOptions options = data::ApiClientOptions::fromBuild();
        options.baseUrl = QStringLiteral("http://127.0.0.1:%1/api/app/v1").arg(test::FakeService::closedPort());
        api = std::make_unique<data::ApiClient>(&prefs, options);
        api->token = QStringLiteral("bench");
        api->userId = 7;
        data::Json list = data::Json::array();
        for (int i = 0; i < contacts; ++i)
            list.push_back({{"id", i + 1}, {"phone_number", "07" + std::to_string(70000000 + i)}});
        api->cache().write(7, QStringLiteral("/contacts"), list);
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
    auto* page = new ui::ContactsPage(world.session.get());
    world.nav->resetTo(page);
    test::waitUntil([&] { return page->contacts().has_value(); });
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("contactSearch"));
    int i = 0;
    for (auto _ : state) {
        // Typing one more digit, then taking it back.
        search->setText((i++ % 2) ? QStringLiteral("0770") : QStringLiteral("07700"));
        benchmark::DoNotOptimize(page->shownNumbers().size());
    }
}

void BM_SelectAll(benchmark::State& state)
{
    World world(int(state.range(0)));
    auto* page = new ui::CreateGroupPage(world.session.get());
    world.nav->resetTo(page);
    test::waitUntil([&] { return page->contacts().has_value(); });
    auto* selectAll = page->findChild<QPushButton*>(QStringLiteral("selectAll"));
    auto* clear = page->findChild<QPushButton*>(QStringLiteral("clearSelection"));
    for (auto _ : state) {
        selectAll->click();
        state.PauseTiming();
        benchmark::DoNotOptimize(page->selection().size());
        clear->click();
        state.ResumeTiming();
    }
}

// Keeps each run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}

BENCHMARK(BM_SearchKeystroke)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectAll)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    toolkit::Motion::setOverride(true);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool ok = true;
    for (const char* name : {"BM_SearchKeystroke", "BM_SelectAll"}) {
        const std::string base = name;
        const auto small = reporter.times.find(base + "/2000");
        const auto large = reporter.times.find(base + "/20000");
        if (small == reporter.times.end() || large == reporter.times.end() || small->second <= 0)
            continue;
        const double ratio = large->second / small->second;
        std::printf("%s: 20,000 contacts cost %.1fx of 2,000 (target at most 15x)%s\n", name, ratio,
                    ratio <= 15.0 ? "" : "  OVER TARGET");
        ok = ok && ratio <= 15.0;
    }
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
