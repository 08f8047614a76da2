// Cost of the dashboard at 480 x 860 on the sandbox's demo account, every answer cached:
//   relayouts_unchanged  layout requests of an activity tick plus a refresh that bring the
//                        same answers (aim: 0);
//   repaint_ratio        area the page's widgets painted during that unchanged tick and refresh,
//                        over the area they painted while one refresh after a send changed every
//                        figure, with reduced motion (aim ≤ 0.1);
//   idle_cpu_ratio       CPU per frame of the dashboard shown, over that of the bare animated
//                        backdrop at the same size, in turns (aim ≤ 1.2).
// Nothing is counted before every section shows the sandbox's figures: an empty section would
// take its first answer in the "unchanged" tick and make the figures meaningless.
#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/dashboard_page.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "support/sandbox_session.h"
#include "support/wait.h"
#include "widgets/comm_network.h"
#include "widgets/dashboard/delivery_status.h"
#include "widgets/dashboard/message_sections.h"
#include "widgets/dashboard/overview_section.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGraphicsWidget>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>
#include <memory>

using namespace vornix;

namespace {

using bench::runFor;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Counts layout requests anywhere in the application, and the paints of `scope`'s widgets with
// the area they covered.
class EventCount : public QObject {
public:
    explicit EventCount(QWidget* scope) : m_scope(scope) {}
    int layouts = 0;
    int paints = 0;
    double paintedArea = 0;
    void reset()
    {
        layouts = paints = 0;
        paintedArea = 0;
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest) {
            ++layouts;
            if (qEnvironmentVariableIsSet("VX_TRACE"))
                fprintf(stderr, "layout request: %s\n", qPrintable(chainOf(obj)));
        } else if (e->type() == QEvent::Paint) {
            auto* w = qobject_cast<QWidget*>(obj);
            if (w && (w == m_scope || m_scope->isAncestorOf(w))) {
                ++paints;
                for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                    paintedArea += double(r.width()) * r.height();
            }
        }
        return false;
    }

private:
    // Names the object and its parents; a chart's graphics items are named by their view.
    static QString chainOf(QObject* obj)
    {
        QString chain;
        for (QObject* o = obj; o; o = o->parent())
            chain += QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('/') + o->objectName() + QStringLiteral(" < ");
        if (auto* item = qobject_cast<QGraphicsWidget*>(obj); item && item->scene() && !item->scene()->views().isEmpty())
            chain += QStringLiteral("view ") + item->scene()->views().first()->objectName() + QStringLiteral(" in ")
                     + item->scene()->views().first()->parentWidget()->objectName();
        return chain.left(300);
    }

    QWidget* m_scope;
};

// The sections that do not show the sandbox's figures yet (empty when all do).
QStringList sectionsWithoutFigures(ui::DashboardPage* page)
{
    QStringList missing;
    if (page->loading())
        missing << QStringLiteral("page (still loading)");
    if (page->overview()->totalSent()->value() == QStringLiteral("0") || !page->overview()->showsTrend())
        missing << QStringLiteral("overview");
    if (page->delivery()->tile(QStringLiteral("Delivered"))->countText() == QStringLiteral("0"))
        missing << QStringLiteral("delivery status");
    if (page->statistics()->showsNoData())
        missing << QStringLiteral("message statistics");
    if (page->senders()->showsEmpty())
        missing << QStringLiteral("sender IDs");
    if (page->typeSplit()->showsEmpty())
        missing << QStringLiteral("message types");
    if (page->activity()->rowCount() == 0)
        missing << QStringLiteral("live activity");
    return missing;
}

// The sandbox, a signed-in session on it, and the dashboard shown in a navigator.
struct World : bench::SandboxSession {
    ui::DashboardPage* page = nullptr;

    bool start()
    {
        if (!signIn())
            return false;
        page = new ui::DashboardPage(session.get());
        show(page);
        if (!test::waitUntil([this] { return sectionsWithoutFigures(page).isEmpty(); }, 15000)) {
            error = QStringLiteral("sections without figures: ") + sectionsWithoutFigures(page).join(QStringLiteral(", "));
            return false;
        }
        runFor(1500);  // revalidations of the start and their paints settle
        return true;
    }
};

World* world() { return bench::startedOnce<World>(); }

void BM_UnchangedAndChanged(benchmark::State& state)
{
    toolkit::Motion::setOverride(true);
    World* w = world();
    if (!w->error.isEmpty()) {
        state.SkipWithError(qPrintable(w->error));
        return;
    }
    EventCount count(w->window.get());
    for (auto _ : state) {
        qApp->installEventFilter(&count);
        // An unchanged tick and refresh: the answers come from the cache and match. A real tick
        // comes after the cache's freshness has run out, so each read also asks the sandbox
        // again in the background and gets the same answer.
        w->api->resetFreshness();
        count.reset();
        Q_EMIT w->page->activity()->refreshClicked();  // what a tick runs
        runFor(300);
        w->api->resetFreshness();
        test::await(w->page->refresh(), 15000);
        runFor(1000);
        const int unchangedLayouts = count.layouts;
        const int unchangedPaints = count.paints;
        const double unchangedArea = count.paintedArea;
        // A send changes the balance, the counts, the chart, the delivery figures and the activity.
        const QString sentBefore = w->page->overview()->totalSent()->value();
        const QString newestBefore = w->page->activity()->detailText(0);
        test::await(w->api->sendSms(QStringLiteral("Bench"), QStringLiteral("0771234567"), false, 201), 15000);
        runFor(200);
        count.reset();
        test::await(w->page->refresh(), 15000);
        // The refresh answers from the cache and revalidates it; the new figures follow.
        const bool changed = test::waitUntil([&] {
            return w->page->overview()->totalSent()->value() != sentBefore
                   && w->page->activity()->detailText(0) != newestBefore;
        }, 15000);
        runFor(500);
        qApp->removeEventFilter(&count);
        if (!changed) {
            state.SkipWithError("the send changed no figure");
            return;
        }
        state.counters["relayouts_unchanged"] = unchangedLayouts;
        state.counters["paints_unchanged"] = unchangedPaints;
        state.counters["paints_changed"] = count.paints;
        state.counters["area_unchanged"] = unchangedArea;
        state.counters["area_changed"] = count.paintedArea;
        // No paint of a change would be a broken count, not a cheap page: it reads as a miss.
        state.counters["repaint_ratio"] = count.paintedArea > 0 ? unchangedArea / count.paintedArea : 1.0;
    }
}
BENCHMARK(BM_UnchangedAndChanged)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// CPU time over `ms` of real waiting (idle time is not spent polling) per frame `network`
// drew meanwhile, in seconds: on a loaded machine the ticker falls behind and draws fewer
// frames, which would otherwise read as a cheaper page.
double cpuPerFrame(int ms, ui::CommNetwork* network)
{
    int frames = 0;
    auto counting = QObject::connect(network, &ui::CommNetwork::timeChanged, [&frames] { ++frames; });
    const double cpu0 = processCpuSeconds();
    runFor(ms);
    QObject::disconnect(counting);
    return frames > 0 ? (processCpuSeconds() - cpu0) / frames : 0.0;
}

// The bare backdrop and the dashboard shown in turns, five of two seconds each, so that the
// load of a shared machine weighs on both alike; the ratio is the median of the turns' ratios.
void BM_IdleCpu(benchmark::State& state)
{
    toolkit::Motion::setOverride(false);
    World* w = world();
    if (!w->error.isEmpty()) {
        state.SkipWithError(qPrintable(w->error));
        return;
    }
    auto* network = w->page->findChild<ui::CommNetwork*>();
    if (!network) {
        state.SkipWithError("the dashboard has no backdrop");
        return;
    }
    for (auto _ : state) {
        ui::NetworkBackground bare;
        bare.resize(network->size());
        std::vector<double> ratios;
        double backdropSum = 0, dashboardSum = 0;
        for (int turn = 0; turn < 5; ++turn) {
            w->window->hide();
            bare.show();
            (void)QTest::qWaitForWindowExposed(&bare);
            runFor(300);  // the first full paint is not idle
            const double backdrop = cpuPerFrame(2000, bare.network());
            bare.hide();
            w->window->show();
            (void)QTest::qWaitForWindowExposed(w->window.get());
            runFor(300);
            const double dashboard = cpuPerFrame(2000, network);
            backdropSum += backdrop;
            dashboardSum += dashboard;
            ratios.push_back(backdrop > 0 ? dashboard / backdrop : 0.0);
        }
        std::sort(ratios.begin(), ratios.end());
        state.counters["backdrop_cpu_pct"] = backdropSum / 5 * 30 * 100;  // at 30 frames a second
        state.counters["dashboard_cpu_pct"] = dashboardSum / 5 * 30 * 100;
        state.counters["idle_cpu_ratio"] = ratios[ratios.size() / 2];
    }
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv, [] { delete world(); });
}
