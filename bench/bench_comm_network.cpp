// Cost of the animated backdrop at a phone-sized 480 x 860: one frame painted into an image,
// and ten seconds of a shown sign-in page running on the event loop. The figure to watch is
// cpu_pct: the share of one core the backdrop takes at its 30 frames a second (aim: under 10).
#include "widgets/theme.h"
#include "toolkit/motion.h"
#include "widgets/auth_card.h"
#include "widgets/comm_network.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QEventLoop>

#include <ctime>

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

// Ten seconds of `page` shown, with its backdrop ticking: frames drawn and the share of one
// core the process used (all threads: the raster engine hands large fills to a pool).
void runShown(benchmark::State& state, QWidget& page, CommNetwork* network)
{
    page.resize(480, 860);
    page.show();
    (void)QTest::qWaitForWindowExposed(&page);
    int frames = 0;
    QObject::connect(network, &CommNetwork::timeChanged, [&frames] { ++frames; });
    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;  // a real wait, so idle time is not spent polling
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = processCpuSeconds() - cpu0;
    const double seconds = wall.elapsed() / 1000.0;
    state.counters["frames"] = frames;
    state.counters["fps"] = frames / seconds;
    state.counters["cpu_pct"] = cpu / seconds * 100.0;
}

void BM_ShownBackground(benchmark::State& state)
{
    vornix::toolkit::Motion::setOverride(false);
    for (auto _ : state) {
        NetworkBackground page;
        runShown(state, page, page.network());
    }
}
BENCHMARK(BM_ShownBackground)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same behind a sign-in card with its fields.
void BM_ShownSignInPage(benchmark::State& state)
{
    vornix::toolkit::Motion::setOverride(false);
    for (auto _ : state) {
        AuthScaffold page(QStringLiteral("Welcome back"), QStringLiteral("Sign in to your account to continue"));
        page.addChild(new LabeledField(QStringLiteral("Username"), new QLineEdit));
        page.addChild(new LabeledField(QStringLiteral("Password"), new QLineEdit));
        page.addChild(new PrimaryButton(QStringLiteral("Sign In"), QStringLiteral("Signing in...")));
        runShown(state, page, page.background()->network());
    }
}
BENCHMARK(BM_ShownSignInPage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
