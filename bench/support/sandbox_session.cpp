/*
 * Sets up and drives the start-up benchmarks. runBenchmarks prepares the process the way the
 * program does (offscreen platform unless one is set, test-mode standard paths, process tuning,
 * theme, label pictures), runs Google Benchmark, then calls `shutdown` while the QApplication
 * still exists. SandboxSession starts a sandbox process and reads its address and demo login from
 * the first lines it prints. It then builds an ApiClient and a Session on in-memory and scripted
 * platform services and signs in. show then puts a page in a fixed-size window; the destructor
 * tears things down in dependency order before killing the process.
 */
#include "sandbox_session.h"

#include <algorithm>

#include "data/api_client.h"
#include "data/session.h"
#include "platform/biometrics.h"
#include "platform/device_info.h"
#include "platform/process_tuning.h"
#include "platform/secure_store.h"
#include "support/wait.h"
#include "toolkit/navigator.h"
#include "widgets/paint_cache.h"
#include "widgets/theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace vornix::bench {

int runBenchmarks(int argc, char** argv, const std::function<void()>& shutdown)
{
    // The platform is chosen when QApplication is constructed, so this must come first; an
    // existing QT_QPA_PLATFORM is kept as it is.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Test mode points QStandardPaths at test locations, so runs do not touch the user's real
    // data.
    QStandardPaths::setTestModeEnabled(true);
    platform::tuneProcess();  // as the program does
    QApplication app(argc, argv);
    ui::applyTheme(app);
    ui::installLabelPictures(&app);  // as the program does
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs before `app` goes out of scope, so shutdown code may still use Qt objects.
    shutdown();
    return 0;
}

double median(QList<double> values)
{
    // `values` is a copy, so sorting leaves the caller's list untouched. Example: {3, 1, 4, 2}
    // sorts to {1, 2, 3, 4}; index 4 / 2 = 2 gives 3.
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values[values.size() / 2];
}

void runFor(int ms)
{
    QEventLoop loop;
    // The timer is parented to the loop, so it cannot fire after the loop is gone.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

SandboxSession::SandboxSession() = default;

SandboxSession::~SandboxSession()
{
    // The window goes first because its pages may use the session. The session goes before `api`
    // because it holds a raw pointer to it. Only then is the process stopped, with up to 3 s to
    // exit.
    window.reset();
    session.reset();
    api.reset();
    sandbox.kill();
    sandbox.waitForFinished(3000);
}

bool SandboxSession::signIn()
{
    QString program = qEnvironmentVariable("VORNIX_SANDBOX");
    if (program.isEmpty())
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vornix-sandbox");
    sandbox.setProgram(program);
    // Port 0 lets the sandbox pick a free port, which it reports on its first line.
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
    // A sandbox that died or printed something else leaves `lines.value` empty for the missing
    // lines, so neither pattern matches.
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
        // Any std::exception from the login or the wait ends up in `error` instead of escaping
        // into the benchmark.
        test::await(session->login(login.captured(1), login.captured(2)), 15000);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
    runFor(3000);  // the warm-up stores every answer the pages start with
    return true;
}

void SandboxSession::show(toolkit::Page* first)
{
    window = std::make_unique<QWidget>();
    window->resize(480, 860);
    // The navigator is a child of the window and is freed with it, so `nav` must not be used after
    // `window` is reset.
    nav = new toolkit::Navigator(window.get());
    nav->resize(480, 860);
    nav->resetTo(first);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
}

}
