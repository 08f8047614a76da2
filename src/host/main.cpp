// The program: creates the application and its one window, registers the native platform
// services, loads the app from data/app.so next to the program and runs it.
#include "platform/biometrics.h"
#include "platform/gui/file_chooser.h"
#include "platform/gui/url_launcher.h"
#include "platform/process_tuning.h"
#include "platform/registrar.h"
#include "platform/secure_store.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
// Last: its macros (None, Bool, Status) clash with names in Qt's headers.
#include <X11/Xlib.h>
#endif

namespace {

// The Firebase core service has no SDK on this platform and the app never calls it; it is
// registered under its name so the registration order stays the same everywhere.
struct FirebaseCorePlaceholder {
};

constexpr int windowX = 10;
constexpr int windowY = 10;
constexpr int windowWidth = 480;
constexpr int windowHeight = 860;

// Qt ends the program with exit() from inside the event loop when its connection to the display
// breaks: the static objects' destructors then run while the other threads still work, and one
// that waits on another can keep a program without a window alive for good. Once the connection
// is gone the program ends within 10 s, as after a teardown that does not finish. Watching stops
// before the connection is closed on purpose.
class DisplayLossGuard {
public:
    DisplayLossGuard()
    {
#if defined(Q_OS_LINUX)
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        Display* display = x11 ? x11->display() : nullptr;
        if (!display || ::pipe2(m_stop, O_CLOEXEC) != 0)
            return;
        m_thread = std::thread([connection = ConnectionNumber(display), stop = m_stop[0]] {
            pollfd fds[] = {{stop, POLLIN, 0}, {connection, POLLRDHUP, 0}};
            while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
            if (fds[0].revents != 0 || fds[1].revents == 0)
                return;
            pollfd wait = {stop, POLLIN, 0};
            int ready;
            while ((ready = ::poll(&wait, 1, 10'000)) < 0 && errno == EINTR) {
            }
            if (ready != 0)
                return;
            std::fprintf(stderr, "vornix: ending: the display connection broke and the program did not end within 10 s\n");
            std::_Exit(1);
        });
#endif
    }

    ~DisplayLossGuard()
    {
#if defined(Q_OS_LINUX)
        if (m_thread.joinable()) {
            const char byte = 0;
            while (::write(m_stop[1], &byte, 1) < 0 && errno == EINTR) {
            }
            m_thread.join();
        }
        if (m_stop[0] >= 0) {
            ::close(m_stop[0]);
            ::close(m_stop[1]);
        }
#endif
    }

    DisplayLossGuard(const DisplayLossGuard&) = delete;
    DisplayLossGuard& operator=(const DisplayLossGuard&) = delete;

private:
#if defined(Q_OS_LINUX)
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
#endif
};

}

int main(int argc, char** argv)
{
    vornix::platform::tuneProcess();
    // Logical pixels scale with the monitor's DPI.
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vornix"));
    QApplication::setOrganizationName(QStringLiteral("Vornix"));
    QApplication::setQuitOnLastWindowClosed(true);

    vornix::platform::HostContext context;
    const QStringList all = QApplication::arguments();
    context.arguments = all.mid(1);

    const QString libraryPath = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
    QLibrary library(libraryPath);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    auto entry = reinterpret_cast<VornixAppMain>(library.resolve(vornixAppMainSymbol));
    if (!entry) {
        std::fprintf(stderr, "vornix: cannot load the app: %s\n", qPrintable(library.errorString()));
        return 1;
    }

    // The native services, in their fixed order; they live as long as the program.
    static vornix::platform::DialogFileChooser fileChooser;
    static FirebaseCorePlaceholder firebaseCore;
    static vornix::platform::KeychainSecureStore secureStore;
    static vornix::platform::NoBiometricVerifier biometrics;
    static vornix::platform::DesktopUrlLauncher urlLauncher;
    vornix::platform::PlatformRegistrar registrar;
    registrar.add(vornix::platform::services::fileSelector, &fileChooser);
    registrar.add(vornix::platform::services::firebaseCore, &firebaseCore);
    registrar.add(vornix::platform::services::secureStorage, &secureStore);
    registrar.add(vornix::platform::services::localAuth, &biometrics);
    registrar.add(vornix::platform::services::urlLauncher, &urlLauncher);
    context.registrar = &registrar;

    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Vornix"));
    window->resize(windowWidth, windowHeight);
    window->move(windowX, windowY);
    context.window = window;

    if (entry(&context) != 0) {
        delete window;
        return 1;
    }
    // Shown once the app has built its first page, so no empty frame flashes up.
    QTimer::singleShot(0, window, [window] {
        window->show();
        window->raise();
        window->activateWindow();
    });
    int code;
    {
        const DisplayLossGuard displayLoss;
        code = application.exec();
    }
    // With the window gone, tearing down must not keep the program alive: a thread blocked in a
    // call that no longer answers would leave a process without a window, which an installer
    // waiting for the program to end waits on for good.
    std::thread([code] {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::fprintf(stderr, "vornix: ending: the teardown did not finish within 10 s\n");
        std::_Exit(code);
    }).detach();
    return code == 0 ? 0 : code;
}
