// Cost of the analytics page's first frame at 480 x 860, against the sandbox's demo account:
//   first_frame_ms     from building the page to its first frame with both reports on screen,
//                      the sandbox's 90-day answers cached for the period it opens with (the
//                      biggest reports it makes);
//   empty_frame_ms     the same with cached empty reports ({});
//   first_frame_ratio  first_frame_ms over empty_frame_ms, same run (aim ≤ 2);
//   report_bytes       the size of the two cached 90-day answers.
#include "data/api_client.h"
#include "data/session.h"
#include "screens/analytics_page.h"
#include "support/sandbox_session.h"
#include "support/wait.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

using namespace vornix;

namespace {

using bench::median;
using bench::runFor;

// Notes the first paint of a widget tree after it is armed.
class PaintWatch : public QObject {
public:
    bool armed = false;
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (armed && e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct World : bench::SandboxSession {
    data::Json usage90;
    data::Json delivery90;

    bool start()
    {
        if (!signIn())
            return false;
        const qint64 user = session->info()->user.id;
        usage90 = api->cache().read(user, QStringLiteral("/analytics/overview?days=90")).value_or(data::Json());
        delivery90 = api->cache().read(user, QStringLiteral("/dashboard/delivery-status?days=90")).value_or(data::Json());
        if (usage90.is_null() || delivery90.is_null()) {
            error = QStringLiteral("the warm-up stored no 90-day reports");
            return false;
        }
        show(new toolkit::Page);
        return true;
    }

    // Milliseconds from building the page to its first frame with both reports, with `usage`
    // and `delivery` cached for its opening period; empty when no such frame came in 15 s.
    std::optional<double> firstFrame(const data::Json& usage, const data::Json& delivery)
    {
        const qint64 user = session->info()->user.id;
        api->cache().write(user, QStringLiteral("/analytics/overview?days=30"), usage);
        api->cache().write(user, QStringLiteral("/dashboard/delivery-status?days=30"), delivery);
        PaintWatch watch;
        qApp->installEventFilter(&watch);
        QElapsedTimer clock;
        clock.start();
        auto* page = new ui::AnalyticsPage(session.get());
        nav->resetTo(page);
        const bool shown = test::waitUntil([&] {
            if (!watch.armed && page->report() && page->delivery())
                watch.armed = true;
            return watch.painted;
        }, 15000);
        const double ms = clock.nsecsElapsed() / 1e6;
        qApp->removeEventFilter(&watch);
        nav->resetTo(new toolkit::Page);
        runFor(300);
        if (!shown)
            return std::nullopt;
        return ms;
    }
};

World* world() { return bench::startedOnce<World>(); }

void BM_FirstFrame(benchmark::State& state)
{
    toolkit::Motion::setOverride(true);
    World* w = world();
    if (!w->nav) {
        state.SkipWithError(qPrintable(w->error));
        return;
    }
    for (auto _ : state) {
        (void)w->firstFrame(w->usage90, w->delivery90);  // first build pays for fonts and icons
        QList<double> full, empty;
        for (int i = 0; i < 5; ++i) {
            const auto f = w->firstFrame(w->usage90, w->delivery90);
            const auto e = w->firstFrame(data::Json::object(), data::Json::object());
            // A frame that never came is a failure, not a figure of 15 s.
            if (!f || !e) {
                state.SkipWithError("no frame with both reports within 15 s");
                return;
            }
            full << *f;
            empty << *e;
        }
        const double f = median(full);
        const double e = median(empty);
        state.counters["first_frame_ms"] = f;
        state.counters["empty_frame_ms"] = e;
        state.counters["first_frame_ratio"] = e > 0 ? f / e : 0.0;
        state.counters["report_bytes"] = double(w->usage90.dump().size() + w->delivery90.dump().size());
    }
}
BENCHMARK(BM_FirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv, [] { delete world(); });
}
