// Cost of the animated backdrop at a phone-sized 480 x 860: one frame painted into an image,
// ten seconds of each bare backdrop shown, and each page that stands on one taking turns with
// its bare backdrop. The figures to watch: cpu_pct of the bare backdrops, the share of one core
// they take at their 30 frames a second (aim: at most 4), and ratio_to_backdrop of each page,
// its CPU against its bare backdrop's in the same run (aim: at most 1.3), since the backdrop's
// frames must not repaint what stands in front of it.
//
// CPU is counted per frame drawn (the process's CPU time over the frames its backdrop drew in
// that time) and given at 30 frames a second: on a loaded machine the ticker falls behind and
// draws fewer frames, which would otherwise read as a cheaper backdrop. Instruction counts
// (callgrind) agree with these figures and are steady under load; see docs/performance.md.
#include "widgets/theme.h"
#include "toolkit/motion.h"
#include "screens/change_password_page.h"
#include "screens/change_pin_page.h"
#include "screens/login_page.h"
#include "screens/recharge_page.h"
#include "screens/register_page.h"
#include "screens/settings_page.h"
#include "screens/setup_pin_page.h"
#include "screens/unlock_page.h"
#include "support/page_fixture.h"
#include "widgets/comm_network.h"
#include "widgets/paint_cache.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QEventLoop>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

using namespace vornix::ui;

namespace {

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

// CPU time the process used (all threads: the raster engine can hand large fills to a pool)
// over `ms` of real waiting, per frame `network` drew meanwhile, as the share of one core it
// takes at 30 frames a second; the frames drawn.
double cpuShare(int ms, CommNetwork* network, int* frames = nullptr)
{
    int count = 0;
    auto counting = QObject::connect(network, &CommNetwork::timeChanged, [&count] { ++count; });
    const double cpu0 = processCpuSeconds();
    QEventLoop loop;  // a real wait, so idle time is not spent polling
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(counting);
    if (frames)
        *frames = count;
    return count > 0 ? (processCpuSeconds() - cpu0) / count * 30.0 * 100.0 : 0.0;
}

// Ten seconds of `page` shown with its backdrop ticking, in five turns of two seconds:
// cpu_pct is the cheapest turn's CPU per frame (on a shared machine other processes' use of
// the caches and of the core's other thread inflates CPU time, least so in the quietest
// turn), cpu_pct_median the median turn's.
double measure(benchmark::State& state, CommNetwork* network)
{
    QTest::qWait(300);  // layouts, first paints and caches settle
    std::vector<double> turns;
    int frames = 0;
    for (int turn = 0; turn < 5; ++turn) {
        int shown = 0;
        turns.push_back(cpuShare(2000, network, &shown));
        frames += shown;
    }
    std::sort(turns.begin(), turns.end());
    state.counters["frames"] = frames;
    state.counters["fps"] = frames / 10.0;
    state.counters["cpu_pct"] = turns.front();
    state.counters["cpu_pct_median"] = turns[turns.size() / 2];
    return turns.front();
}

double runShown(benchmark::State& state, QWidget& page, CommNetwork* network)
{
    page.resize(480, 860);
    page.show();
    (void)QTest::qWaitForWindowExposed(&page);
    return measure(state, network);
}

// The bare backdrops, with nothing in front: the light page background, and the unlock page's
// dark cloud over its gradient.
struct BareBackdrop {
    std::unique_ptr<QWidget> widget;
    CommNetwork* network = nullptr;

    explicit BareBackdrop(bool dark)
    {
        if (dark) {
            auto* cloud = new CommNetwork;
            cloud->setIntensity(0.5);
            cloud->setLight(false);
            cloud->setCenterY(0.32);
            cloud->setBackdrop(&UnlockPage::paintBackdrop);
            widget.reset(cloud);
            network = cloud;
        } else {
            auto* background = new NetworkBackground;
            widget.reset(background);
            network = background->network();
        }
    }
};

void BM_ShownBackground(benchmark::State& state)
{
    vornix::toolkit::Motion::setOverride(false);
    for (auto _ : state) {
        BareBackdrop bare(false);
        runShown(state, *bare.widget, bare.network);
    }
}
BENCHMARK(BM_ShownBackground)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ShownDarkBackground(benchmark::State& state)
{
    vornix::toolkit::Motion::setOverride(false);
    for (auto _ : state) {
        BareBackdrop bare(true);
        runShown(state, *bare.widget, bare.network);
    }
}
BENCHMARK(BM_ShownDarkBackground)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A real page as the program shows it, on the navigator of a 480 x 860 window, against its bare
// backdrop at the same size. The two take turns on the screen, two seconds each, five times, so
// that the load of a shared machine weighs on both alike; ratio_to_backdrop is the median of the
// five ratios (aim: at most 1.3).
template <typename MakePage>
void runPage(benchmark::State& state, MakePage make, bool dark, bool quickSignIn = false, bool signedIn = false)
{
    constexpr int kTurns = 5;
    constexpr int kTurnMs = 2000;
    for (auto _ : state) {
        page_test::Fixture f;
        if (quickSignIn)
            f.arrangeQuickSignIn({}, QStringLiteral("1234"));
        if (signedIn)
            f.signIn();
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
        QTest::qWait(300);
        BareBackdrop bare(dark);
        bare.widget->resize(network->size());
        std::vector<double> ratios;
        double pageSum = 0, bareSum = 0;
        int frames = 0;
        for (int turn = 0; turn < kTurns; ++turn) {
            f.window->hide();
            bare.widget->show();
            (void)QTest::qWaitForWindowExposed(bare.widget.get());
            QTest::qWait(200);
            const double base = cpuShare(kTurnMs, bare.network);
            bare.widget->hide();
            f.window->show();
            (void)QTest::qWaitForWindowExposed(f.window.get());
            QTest::qWait(200);
            int shown = 0;
            const double pct = cpuShare(kTurnMs, network, &shown);
            frames += shown;
            pageSum += pct;
            bareSum += base;
            ratios.push_back(base > 0 ? pct / base : 0.0);
        }
        std::sort(ratios.begin(), ratios.end());
        state.counters["cpu_pct"] = pageSum / kTurns;
        state.counters["backdrop_cpu_pct"] = bareSum / kTurns;
        state.counters["fps"] = frames / (kTurns * kTurnMs / 1000.0);
        state.counters["ratio_to_backdrop"] = ratios[kTurns / 2];
    }
}

void BM_ShownSignInPage(benchmark::State& state)
{
    runPage(state, [](page_test::Fixture& f) { return new LoginPage(f.session.get()); }, false);
}
BENCHMARK(BM_ShownSignInPage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ShownUnlockPage(benchmark::State& state)
{
    runPage(state, [](page_test::Fixture& f) { return new UnlockPage(f.session.get()); }, true, true);
}
BENCHMARK(BM_ShownUnlockPage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ShownPinSetupPage(benchmark::State& state)
{
    runPage(state, [](page_test::Fixture& f) { return new SetupPinPage(f.session.get(), false); }, false);
}
BENCHMARK(BM_ShownPinSetupPage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ShownRegisterPage(benchmark::State& state)
{
    runPage(state, [](page_test::Fixture& f) { return new RegisterPage(f.session.get()); }, false);
}
BENCHMARK(BM_ShownRegisterPage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ShownPinChangePage(benchmark::State& state)
{
    runPage(state, [](page_test::Fixture& f) { return new ChangePinPage(f.session.get()); }, false, false, true);
}
BENCHMARK(BM_ShownPinChangePage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ShownPasswordChangePage(benchmark::State& state)
{
    runPage(state, [](page_test::Fixture& f) { return new ChangePasswordPage(f.session.get()); }, false, false, true);
}
BENCHMARK(BM_ShownPasswordChangePage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Pages in the screen frame (a title bar over the backdrop).
void BM_ShownSettingsPage(benchmark::State& state)
{
    runPage(state, [](page_test::Fixture& f) { return new SettingsPage(f.session.get()); }, false, false, true);
}
BENCHMARK(BM_ShownSettingsPage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ShownRechargePage(benchmark::State& state)
{
    runPage(state, [](page_test::Fixture& f) { return new RechargePage(f.session.get()); }, false, false, true);
}
BENCHMARK(BM_ShownRechargePage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    applyTheme(app);
    installLabelPictures(&app);  // as the program does
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
