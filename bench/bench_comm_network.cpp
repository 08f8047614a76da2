// Cost of the animated backdrop at a phone-sized 480 x 860: one frame painted into an image,
// ten seconds of each bare backdrop shown, and ten seconds of each page that stands on one.
// The figures to watch: cpu_pct of the bare backdrops, the share of one core they take at
// their 30 frames a second (aim: at most 10), and ratio_to_backdrop of each page, its CPU
// against its bare backdrop's in the same run (aim: at most 1.3), since the backdrop's frames
// must not repaint what stands in front of it.
#include "widgets/theme.h"
#include "toolkit/motion.h"
#include "screens/login_page.h"
#include "screens/setup_pin_page.h"
#include "screens/unlock_page.h"
#include "ui/access_fixture.h"
#include "widgets/comm_network.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QEventLoop>

#include <ctime>

using namespace vornix::ui;

namespace {

double measure(benchmark::State& state, CommNetwork* network);

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_PaintFrame(benchmark::State& state)
{
    QImage image(480, 860, QImage::Format_ARGB32_Premultiplied);
    std::vector<NetworkOp> ops;
    double t = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        CommNetwork::buildFrame(ops, QSizeF(480, 860), t, 0.9, true, 0.4);
        QPainter p(&image);
        p.fillRect(image.rect(), colors::page);
        CommNetwork::paintOps(p, ops, colors::page);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
        t += 1.0 / 30;
    }
    state.counters["ops"] = double(ops.size());
    // CPU time of one frame times 30 frames a second, as a share of one core.
    state.counters["cpu_pct"] = (processCpuSeconds() - cpu0) / double(state.iterations()) * 30.0 * 100.0;
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);

// Ten seconds of `page` shown, with its backdrop ticking: frames drawn and the share of one
// core the process used (all threads: the raster engine hands large fills to a pool).
double runShown(benchmark::State& state, QWidget& page, CommNetwork* network)
{
    page.resize(480, 860);
    page.show();
    (void)QTest::qWaitForWindowExposed(&page);
    return measure(state, network);
}

double measure(benchmark::State& state, CommNetwork* network)
{
    QTest::qWait(300);  // layouts, first paints and caches settle
    int frames = 0;
    auto counting = QObject::connect(network, &CommNetwork::timeChanged, [&frames] { ++frames; });
    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;  // a real wait, so idle time is not spent polling
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(counting);
    const double cpu = processCpuSeconds() - cpu0;
    const double seconds = wall.elapsed() / 1000.0;
    state.counters["frames"] = frames;
    state.counters["fps"] = frames / seconds;
    const double pct = cpu / seconds * 100.0;
    state.counters["cpu_pct"] = pct;
    return pct;
}

// The bare backdrops, measured first: every page is reported against the one it stands on.
double g_lightBackdropPct = 0;
double g_darkBackdropPct = 0;

void BM_ShownBackground(benchmark::State& state)
{
    vornix::toolkit::Motion::setOverride(false);
    for (auto _ : state) {
        NetworkBackground page;
        g_lightBackdropPct = runShown(state, page, page.network());
    }
}
BENCHMARK(BM_ShownBackground)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The unlock page's backdrop: the dark cloud over its gradient, with nothing in front.
void BM_ShownDarkBackground(benchmark::State& state)
{
    vornix::toolkit::Motion::setOverride(false);
    for (auto _ : state) {
        CommNetwork page;
        page.setIntensity(0.5);
        page.setLight(false);
        page.setCenterY(0.32);
        page.setBackdrop(&UnlockPage::paintBackdrop);
        g_darkBackdropPct = runShown(state, page, &page);
    }
}
BENCHMARK(BM_ShownDarkBackground)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A real page as the program shows it, on the navigator of a 480 x 860 window; the figure to
// watch is ratio_to_backdrop (aim: at most 1.3).
template <typename MakePage>
void runPage(benchmark::State& state, MakePage make, bool dark, bool quickSignIn = false)
{
    for (auto _ : state) {
        access_test::Fixture f;
        if (quickSignIn)
            f.arrangeQuickSignIn({}, QStringLiteral("1234"));
        vornix::toolkit::Motion::setOverride(true);  // no transition in
        vornix::toolkit::Page* page = make(f);
        f.nav->resetTo(page);
        (void)QTest::qWaitForWindowExposed(f.window.get());
        vornix::toolkit::Motion::setOverride(false);
        auto* network = page->findChild<CommNetwork*>();
        if (!network) {
            state.SkipWithError("the page has no backdrop");
            return;
        }
        const double pct = measure(state, network);
        const double base = dark ? g_darkBackdropPct : g_lightBackdropPct;
        state.counters["ratio_to_backdrop"] = base > 0 ? pct / base : 0.0;
    }
}

void BM_ShownSignInPage(benchmark::State& state)
{
    runPage(state, [](access_test::Fixture& f) { return new LoginPage(f.session.get()); }, false);
}
BENCHMARK(BM_ShownSignInPage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ShownUnlockPage(benchmark::State& state)
{
    runPage(state, [](access_test::Fixture& f) { return new UnlockPage(f.session.get()); }, true, true);
}
BENCHMARK(BM_ShownUnlockPage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ShownPinSetupPage(benchmark::State& state)
{
    runPage(state, [](access_test::Fixture& f) { return new SetupPinPage(f.session.get(), false); }, false);
}
BENCHMARK(BM_ShownPinSetupPage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
