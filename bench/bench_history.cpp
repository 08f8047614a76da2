// Appending one page of 20 messages to the message history at 480 x 860: page 2 (20 rows above
// it) and page 50 (980 rows above it), each from the answer read to the list laid out and
// painted. The target is a ratio of one run: page 50 costs at most twice page 2 (an append costs
// the page it adds, not the list it joins). The pages come from the offline cache, fetched once
// from a fake service beforehand so that no background revalidation runs while it is measured.

#include "data/api_client.h"
#include "data/session.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "screens/message_history_page.h"
#include "support/fake_service.h"
#include "support/wait.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardPaths>
#include <QUrlQuery>

#include <cstdio>
#include <map>
#include <memory>

using namespace vornix;

namespace {

constexpr int kPerPage = 20;
constexpr int kLastPage = 60;
const char* const kStatuses[] = {"Delivered", "Sent", "Expired", "Undelivered", "Failed", "Rejected"};

data::Json historyAnswer(int p)
{
    data::Json rows = data::Json::array();
    for (int i = 0; i < kPerPage; ++i) {
        const int n = (p - 1) * kPerPage + i;
        rows.push_back({{"ref_id", "REF" + std::to_string(n)},
                        {"phone_number", "07" + std::to_string(70000000 + n)},
                        {"sender_id", "LankaSpice"},
                        {"cost", 0.75},
                        {"levy_amount", 0.25},
                        {"prev_balance", 5000},
                        {"after_balance", 4999},
                        {"status", kStatuses[n % 6]},
                        {"created_at", "2025-03-05T04:30:00Z"}});
    }
    return {{"data", rows},
            {"meta", {{"page", p}, {"last_page", kLastPage}, {"total", kLastPage * kPerPage}}},
            {"summary",
             {{"messages", kLastPage * kPerPage}, {"counts", {{"Delivered", 900}}}, {"awaiting", 12},
              {"delivery_rate", 97.5}, {"total_cost", 1200}}}};
}

struct World {
    test::FakeService service;
    platform::MemoryPreferenceStore prefs;
    std::unique_ptr<data::ApiClient> api;
    std::unique_ptr<data::Session> session;
    std::unique_ptr<toolkit::Navigator> nav;

    explicit World(int pages)
    {
        service.route("GET", QStringLiteral("/api/app/v1/sms/history"), [](const test::RecordedRequest& r) {
            return test::FakeResponse::json(historyAnswer(QUrlQuery(r.query).queryItemValue(QStringLiteral("page")).toInt()));
        });
        data::ApiClientOptions options = data::ApiClientOptions::fromBuild();
        options.baseUrl = service.baseUrl() + QStringLiteral("/api/app/v1");
        options.freshnessMs = 3'600'000;
        api = std::make_unique<data::ApiClient>(&prefs, options);
        api->token = QStringLiteral("bench");
        api->userId = 7;
        for (int p = 1; p <= pages; ++p)
            test::await(api->revalidateNow(data::ApiClient::historyPath(p, QStringLiteral("all"), {}, std::nullopt)));
        data::SessionServices services;
        services.secureStore = std::make_shared<platform::MemorySecureStore>();
        session = std::make_unique<data::Session>(api.get(), services);
        nav = std::make_unique<toolkit::Navigator>();
        nav->resize(480, 860);
        nav->show();
    }
};

// Loads pages 1 to `page` from the cache, as scrolling down does.
bool loadTo(ui::MessageHistoryPage* history, int page)
{
    return test::waitUntil([&] {
        if (!history->loading() && history->loadedPage() < page)
            history->more();
        return !history->loading() && history->loadedPage() >= page;
    });
}

void BM_AppendPage(benchmark::State& state)
{
    const int n = int(state.range(0));
    World world(n);
    auto* page = new ui::MessageHistoryPage(world.session.get());
    world.nav->resetTo(page);
    loadTo(page, 1);
    for (auto _ : state) {
        state.PauseTiming();
        page->reload();
        if (!loadTo(page, n - 1)) {
            state.SkipWithError("the history did not load");
            break;
        }
        QApplication::processEvents();
        state.ResumeTiming();
        page->more();
        QApplication::processEvents();
        page->repaint();
        benchmark::DoNotOptimize(page->rows().size());
    }
    if (page->rows().size() != n * kPerPage)
        state.SkipWithError("the page was not appended");
}

// Keeps each run's time per iteration, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}

BENCHMARK(BM_AppendPage)->Arg(2)->Arg(50)->Iterations(60)->Unit(benchmark::kMicrosecond);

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
    const auto small = reporter.times.find("BM_AppendPage/2/iterations:60");
    const auto large = reporter.times.find("BM_AppendPage/50/iterations:60");
    if (small != reporter.times.end() && large != reporter.times.end() && small->second > 0) {
        const double ratio = large->second / small->second;
        std::printf("BM_AppendPage: page 50 costs %.2fx of page 2 (target at most 2x)%s\n", ratio,
                    ratio <= 2.0 ? "" : "  OVER TARGET");
        ok = ratio <= 2.0;
    }
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
