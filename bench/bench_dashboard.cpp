// Cost of the dashboard at 480 x 860 on the sandbox's demo account, every answer cached:
//   relayouts_unchanged  layout requests of an activity tick plus a refresh that bring the
//                        same answers (aim: 0);
//   repaint_ratio        widget repaints of that unchanged tick and refresh, over those of one
//                        refresh after a send changed every figure, with reduced motion (aim ≤ 0.1);
//   idle_cpu_ratio       CPU time of ten seconds of the dashboard shown, over that of the bare
//                        animated backdrop shown as long (aim ≤ 2).
#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "platform/biometrics.h"
#include "platform/device_info.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "screens/dashboard_page.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "support/wait.h"
#include "widgets/comm_network.h"
#include "widgets/dashboard/message_sections.h"
#include "widgets/theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <memory>

using namespace vornix;

namespace {

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Counts layout requests and paints anywhere in the application.
class EventCount : public QObject {
public:
    int layouts = 0;
    int paints = 0;
    void reset() { layouts = paints = 0; }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest) {
            ++layouts;
            if (qEnvironmentVariableIsSet("VX_TRACE")) {
                QString chain;
                for (QObject* o = obj; o; o = o->parent())
                    chain += QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('/') + o->objectName() + QStringLiteral(" < ");
                fprintf(stderr, "LR %s\n", qPrintable(chain.left(300)));
            }
        }
        else if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The sandbox, a signed-in session on it, and the dashboard shown in a navigator.
struct World {
    QProcess sandbox;
    platform::MemoryPreferenceStore prefs;
    std::unique_ptr<data::ApiClient> api;
    std::unique_ptr<data::Session> session;
    std::unique_ptr<QWidget> window;
    toolkit::Navigator* nav = nullptr;
    ui::DashboardPage* page = nullptr;
    QString error;

    bool start()
    {
        QString program = qEnvironmentVariable("VORNIX_SANDBOX");
        if (program.isEmpty())
            program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vornix-sandbox");
        sandbox.setProgram(program);
        sandbox.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")});
        sandbox.start();
        QStringList lines;
        test::waitUntil([&] {
            while (sandbox.canReadLine())
                lines << QString::fromUtf8(sandbox.readLine()).trimmed();
            return lines.size() >= 3 || sandbox.state() == QProcess::NotRunning;
        }, 15000);
        const auto site = QRegularExpression(QStringLiteral("^listening on (\\S+)$")).match(lines.value(0));
        const auto login = QRegularExpression(QStringLiteral("^demo login: (\\S+) (\\S+)$")).match(lines.value(2));
        if (!site.hasMatch() || !login.hasMatch()) {
            error = QStringLiteral("the sandbox did not start (%1)").arg(program);
            return false;
        }
        data::ApiClientOptions options = data::ApiClientOptions::fromBuild();
        options.baseUrl = site.captured(1) + QStringLiteral("/api/app/v1");
        api = std::make_unique<data::ApiClient>(&prefs, options);
        data::SessionServices services;
        services.secureStore = std::make_shared<platform::MemorySecureStore>();
        services.biometrics = std::make_shared<platform::ScriptedBiometricVerifier>();
        services.deviceInfo = std::make_shared<platform::FixedDeviceInfo>(QStringLiteral("BENCH"));
        session = std::make_unique<data::Session>(api.get(), services);
        try {
            test::await(session->login(login.captured(1), login.captured(2)), 15000);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            return false;
        }
        runFor(3000);  // the warm-up stores every dashboard answer
        window = std::make_unique<QWidget>();
        window->resize(480, 860);
        nav = new toolkit::Navigator(window.get());
        nav->resize(480, 860);
        page = new ui::DashboardPage(session.get());
        nav->resetTo(page);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        test::waitUntil([this] { return !page->loading(); }, 15000);
        runFor(1500);
        return true;
    }

    ~World()
    {
        window.reset();
        session.reset();
        api.reset();
        sandbox.kill();
        sandbox.waitForFinished(3000);
    }
};

World* world()
{
    static World* w = [] {
        auto* made = new World;
        made->start();
        return made;
    }();
    return w;
}

void BM_UnchangedAndChanged(benchmark::State& state)
{
    toolkit::Motion::setOverride(true);
    World* w = world();
    if (!w->page) {
        state.SkipWithError(qPrintable(w->error));
        return;
    }
    EventCount count;
    for (auto _ : state) {
        qApp->installEventFilter(&count);
        // An unchanged tick and refresh: the answers come from the cache and match.
        count.reset();
        Q_EMIT w->page->activity()->refreshClicked();  // what a tick runs
        runFor(300);
        test::await(w->page->refresh(), 15000);
        runFor(500);
        const int unchangedLayouts = count.layouts;
        const int unchangedPaints = count.paints;
        // A send changes the balance, the counts, the chart, the delivery figures and the activity.
        test::await(w->api->sendSms(QStringLiteral("Bench"), QStringLiteral("0771234567"), false, 201), 15000);
        runFor(200);
        count.reset();
        test::await(w->page->refresh(), 15000);
        runFor(500);
        const int changedPaints = count.paints;
        qApp->removeEventFilter(&count);
        state.counters["relayouts_unchanged"] = unchangedLayouts;
        state.counters["paints_unchanged"] = unchangedPaints;
        state.counters["paints_changed"] = changedPaints;
        state.counters["repaint_ratio"] = changedPaints > 0 ? double(unchangedPaints) / changedPaints : 0.0;
    }
}
BENCHMARK(BM_UnchangedAndChanged)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

double cpuOfTenSeconds()
{
    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(10000);
    return (processCpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
}

void BM_IdleCpu(benchmark::State& state)
{
    toolkit::Motion::setOverride(false);
    World* w = world();
    if (!w->page) {
        state.SkipWithError(qPrintable(w->error));
        return;
    }
    for (auto _ : state) {
        w->window->hide();
        ui::NetworkBackground bare;
        bare.resize(480, 860);
        bare.show();
        (void)QTest::qWaitForWindowExposed(&bare);
        const double backdrop = cpuOfTenSeconds();
        bare.hide();
        w->window->show();
        (void)QTest::qWaitForWindowExposed(w->window.get());
        runFor(500);
        const double dashboard = cpuOfTenSeconds();
        state.counters["backdrop_cpu_pct"] = backdrop * 100;
        state.counters["dashboard_cpu_pct"] = dashboard * 100;
        state.counters["idle_cpu_ratio"] = backdrop > 0 ? dashboard / backdrop : 0.0;
    }
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ui::applyTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete world();
    return 0;
}
