// Cost of the dashboard and the analytics page at 480 x 860 when the service's lists are long:
// every list of their answers (sender IDs, live activity, per-sender delivery, top references;
// sender breakdown, top recipients, recent recharges) holds 50,000 entries, against the sandbox's
// own answers, each cached for the path the page reads first. Every figure is a median of five.
//   <page>_frame_ratio       CPU time of the program from building the page to its first frame
//                            with the answers on screen, long over normal (aim ≤ 3); the CPU
//                            time, as the machine's other work stretches the wall-clock time;
//   <page>_wall_ratio        the same in wall-clock time;
//   <page>_memory_per_answer growth of the heap in use from building the page to a second after
//                            its first frame, over the size of the answers' text (aim ≤ 3): the
//                            pages list every entry, so what they keep follows what was sent;
//   <page>_memory_ratio      that growth, long over normal;
//   <page>_frame_ms, <page>_memory_mb, long_answer_mb: the figures behind them.
#include "data/api_client.h"
#include "data/session.h"
#include "screens/analytics_page.h"
#include "screens/dashboard_page.h"
#include "support/sandbox_session.h"
#include "support/wait.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "widgets/dashboard/message_sections.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <functional>
#include <optional>

using namespace vornix;

namespace {

using bench::runFor;
using data::Json;

constexpr int kEntries = 50'000;

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The heap in use: the resident size says little, freed blocks stay in the process.
double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / double(1 << 20);
}

// `list` made `kEntries` long from its own elements, each with a number of its own.
Json lengthened(const Json& list, const Json& fallback)
{
    Json out = Json::array();
    const Json& pattern = list.is_array() && !list.empty() ? list : Json::array({fallback});
    for (int i = 0; i < kEntries; ++i) {
        Json e = pattern[size_t(i) % pattern.size()];
        for (auto& [key, value] : e.items()) {
            if (key == "created_at")
                // Zone-less local times a second apart, as the service sends them.
                value = QDateTime(QDate(2026, 1, 1), QTime(10, 0)).addSecs(-i).toString(Qt::ISODate).toStdString();
            else if (value.is_string())
                value = value.get<std::string>() + "-" + std::to_string(i);
        }
        out.push_back(std::move(e));
    }
    return out;
}

void lengthen(Json& answer, const char* key, const Json& fallback)
{
    if (!answer.is_object())
        answer = Json::object();
    answer[key] = lengthened(answer.value(key, Json::array()), fallback);
}

struct Answers {
    std::vector<std::pair<QString, Json>> byPath;
};

struct World : bench::SandboxSession {
    Answers dashboardNormal, dashboardLong, analyticsNormal, analyticsLong;
    double longBytes = 0, dashboardBytes = 0, analyticsBytes = 0;

    Json cachedOf(const QString& path) const
    {
        return api->cache().read(session->info()->user.id, path).value_or(Json::object());
    }

    bool start()
    {
        if (!signIn())
            return false;
        const QString overview = QStringLiteral("/dashboard/overview");
        const QString activity = QStringLiteral("/dashboard/activity");
        const QString delivery30 = QStringLiteral("/dashboard/delivery-status?days=30");
        const QString usage30 = QStringLiteral("/analytics/overview?days=30");
        dashboardNormal.byPath = {{overview, cachedOf(overview)}, {activity, cachedOf(activity)}, {delivery30, cachedOf(delivery30)}};
        analyticsNormal.byPath = {{usage30, cachedOf(usage30)}, {delivery30, cachedOf(delivery30)}};

        Json o = cachedOf(overview);
        lengthen(o, "sender_ids", {{"sender_id", "VORNIX"}, {"type", "Transactional"}, {"status", "active"}, {"usage_count", 12}});
        Json a = lengthened(cachedOf(activity), {{"phone_number", "0771234567"}, {"ref_id", "R"}, {"created_at", "2026-01-01T10:00:00"}});
        Json d = cachedOf(delivery30);
        lengthen(d, "by_sender", {{"sender", "VORNIX"}, {"Delivered", 10}, {"Failed", 1}, {"total", 11}});
        lengthen(d, "top_references", {{"reference", "DELIVRD"}, {"total", 7}});
        dashboardLong.byPath = {{overview, o}, {activity, a}, {delivery30, d}};
        Json u = cachedOf(usage30);
        lengthen(u, "sender_breakdown", {{"sender_id", "VORNIX"}, {"type", "Transactional"}, {"status", "active"}, {"count", 9}, {"cost", 4.5}});
        lengthen(u, "top_recipients", {{"phone_number", "0771234567"}, {"cnt", 3}});
        lengthen(u, "recent_recharges", {{"amount", 500}, {"balance_after", 900}, {"description", "Top-up"}, {"created_at", "2026-01-01T10:00:00"}});
        analyticsLong.byPath = {{usage30, u}, {delivery30, d}};
        for (const auto& [path, answer] : dashboardLong.byPath)
            dashboardBytes += double(answer.dump().size());
        for (const auto& [path, answer] : analyticsLong.byPath)
            analyticsBytes += double(answer.dump().size());
        longBytes = dashboardBytes + double(u.dump().size());
        show(new toolkit::Page);
        return true;
    }

    // Caches `answers` just after fresh fetches of their paths, so that no background refresh
    // replaces them while the page is measured.
    void arrange(const Answers& answers)
    {
        for (const auto& [path, answer] : answers.byPath)
            test::await(api->revalidateNow(path), 15000);
        for (const auto& [path, answer] : answers.byPath)
            api->cache().write(session->info()->user.id, path, answer);
    }

    struct Cost {
        double frameMs = 0;
        double frameCpuMs = 0;
        double memoryMb = 0;
    };

    // Builds the page and waits for its first frame once `ready` holds.
    std::optional<Cost> measure(const Answers& answers, const std::function<toolkit::Page*()>& make,
                                const std::function<bool(toolkit::Page*)>& ready)
    {
        arrange(answers);
        runFor(200);
        const double before = heapMb();
        bool armed = false, painted = false;
        struct Watch : QObject {
            bool* armed;
            bool* painted;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (*armed && e->type() == QEvent::Paint)
                    *painted = true;
                return false;
            }
        } watch;
        watch.armed = &armed;
        watch.painted = &painted;
        qApp->installEventFilter(&watch);
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processCpuMs();
        toolkit::Page* page = make();
        nav->resetTo(page);
        const bool shown = test::waitUntil([&] {
            if (!armed && ready(page))
                armed = true;
            return painted;
        }, 60000);
        Cost cost;
        cost.frameMs = clock.nsecsElapsed() / 1e6;
        cost.frameCpuMs = processCpuMs() - cpuBefore;
        qApp->removeEventFilter(&watch);
        runFor(1000);
        cost.memoryMb = std::max(0.01, heapMb() - before);
        nav->resetTo(new toolkit::Page);
        runFor(500);
        if (!shown)
            return std::nullopt;
        return cost;
    }
};

World* world() { return bench::startedOnce<World>(); }

void BM_LongLists(benchmark::State& state)
{
    toolkit::Motion::setOverride(true);
    World* w = world();
    if (!w->nav) {
        state.SkipWithError(qPrintable(w->error));
        return;
    }
    const auto dashboard = [w] { return new ui::DashboardPage(w->session.get()); };
    const auto dashboardReady = [](toolkit::Page* p) {
        auto* page = static_cast<ui::DashboardPage*>(p);
        return !page->loading() && page->senders()->rowCount() > 0;
    };
    const auto analytics = [w] { return new ui::AnalyticsPage(w->session.get()); };
    const auto analyticsReady = [](toolkit::Page* p) {
        auto* page = static_cast<ui::AnalyticsPage*>(p);
        return page->report() && page->delivery();
    };
    for (auto _ : state) {
        // A first build of each pays for fonts, icons and the backdrop.
        (void)w->measure(w->dashboardNormal, dashboard, dashboardReady);
        (void)w->measure(w->analyticsNormal, analytics, analyticsReady);
        // Each figure is the median of five rounds, the rounds taken in turn so that a change
        // in the machine's load meets normal and long answers alike.
        std::vector<World::Cost> dn, dl, an, al;
        for (int round = 0; round < 5; ++round) {
            const auto a = w->measure(w->dashboardNormal, dashboard, dashboardReady);
            const auto b = w->measure(w->dashboardLong, dashboard, dashboardReady);
            const auto c = w->measure(w->analyticsNormal, analytics, analyticsReady);
            const auto d = w->measure(w->analyticsLong, analytics, analyticsReady);
            if (!a || !b || !c || !d) {
                state.SkipWithError("no frame with the answers within 60 s");
                return;
            }
            dn.push_back(*a);
            dl.push_back(*b);
            an.push_back(*c);
            al.push_back(*d);
        }
        const auto median = [](const std::vector<World::Cost>& costs, double World::Cost::*field) {
            QList<double> values;
            for (const World::Cost& c : costs)
                values << c.*field;
            return bench::median(values);
        };
        const auto figures = [&](const char* page, const std::vector<World::Cost>& normal,
                                 const std::vector<World::Cost>& lengthy, double answerBytes) {
            const std::string p = page;
            const double frameMs = median(lengthy, &World::Cost::frameMs);
            const double memoryMb = median(lengthy, &World::Cost::memoryMb);
            state.counters[p + "_frame_ms"] = frameMs;
            state.counters[p + "_frame_ratio"] = median(lengthy, &World::Cost::frameCpuMs) / median(normal, &World::Cost::frameCpuMs);
            state.counters[p + "_wall_ratio"] = frameMs / median(normal, &World::Cost::frameMs);
            state.counters[p + "_memory_mb"] = memoryMb;
            state.counters[p + "_memory_ratio"] = memoryMb / median(normal, &World::Cost::memoryMb);
            state.counters[p + "_memory_per_answer"] = memoryMb / (answerBytes / (1 << 20));
        };
        figures("dashboard", dn, dl, w->dashboardBytes);
        figures("analytics", an, al, w->analyticsBytes);
        state.counters["long_answer_mb"] = w->longBytes / (1 << 20);
    }
}
BENCHMARK(BM_LongLists)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv, [] { delete world(); });
}
