#ifdef _WIN32
#include "app/win32_engine.h"

#include <QWidget>

#include "platform/registrar.h"
#include "platform/win32/program_folder.h"
#include "platform/win32/qt/host_services.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <QtCore/private/qthread_p.h>
#include <QtGui/private/qfontdatabase_p.h>
#include <QtGui/qpa/qwindowsysteminterface.h>

#include <shellscalingapi.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <utility>

namespace pw = vornix::platform::win32;

struct VornixRegistrar {
    std::string name;
    const void* table = nullptr;
};

struct VornixEngine {
    std::deque<VornixRegistrar> registrars;  // in the order the host asked for them
    VornixCallback frameCallback = nullptr;
    void* frameContext = nullptr;
};

struct VornixView {
    HWND window = nullptr;  // the container the host makes its child; Qt's window fills it
};

namespace vornix::ui::win32 {
namespace {

constexpr const wchar_t* viewClassName = L"VornixEngineView";
// The message Qt's event dispatcher sends itself when events were posted, and the timer it
// uses instead while other messages are queued.
constexpr UINT postedEventsMessage = WM_USER + 1;
constexpr UINT_PTR postedEventsTimer = ~UINT_PTR(1);

StartApp g_start = nullptr;

// Objects given to deleteLater while no Qt event handler runs (straight from a window procedure
// or from the host's calls) are marked for "the event loop", and none runs here: Qt would keep
// them forever. So after Qt's dispatcher has sent the posted events, and only when it was
// called from the host's loop itself (no Qt event handler below on the stack, hence none of the
// objects is in use), the remaining deferred deletions are sent too.
class DeferredDeleteSweep {
public:
    void install()
    {
        m_window = dispatcherWindow();
        if (!m_window)
            return;
        s_self = this;
        m_original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&procedure)));
    }
    void remove()
    {
        if (m_window && m_original && IsWindow(m_window))
            SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_original));
        m_window = nullptr;
        m_original = nullptr;
        s_self = nullptr;
    }

    static void sweep()
    {
        QThreadData* data = QThreadData::get2(QThread::currentThread());
        if (data->loopLevel != 0 || data->scopeLevel != 0)
            return;
        // Only deferred deletions left: a filtered send past other events would mark the queue
        // busy and wake the dispatcher again at once, and Qt's dispatcher, which leaves posted
        // events to a timer while messages are queued, would then never see an empty queue.
        bool deletions = false;
        {
            QMutexLocker locker(&data->postEventList.mutex);
            for (const QPostEvent& posted : data->postEventList) {
                if (!posted.event)
                    continue;
                if (posted.event->type() != QEvent::DeferredDelete)
                    return;
                deletions = true;
            }
        }
        if (deletions)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    // Qt's message-only window of this thread.
    static HWND dispatcherWindow()
    {
        const DWORD thread = GetCurrentThreadId();
        HWND window = nullptr;
        while ((window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr))) {
            if (GetWindowThreadProcessId(window, nullptr) != thread)
                continue;
            wchar_t name[128] = {};
            GetClassNameW(window, name, 128);
            if (std::wstring_view(name).starts_with(L"QEventDispatcherWin32_Internal_Widget"))
                return window;
        }
        return nullptr;
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        DeferredDeleteSweep* self = s_self;
        if (!self || !self->m_original)
            return DefWindowProcW(window, message, wparam, lparam);
        const LRESULT result = CallWindowProcW(self->m_original, window, message, wparam, lparam);
        if (message == postedEventsMessage || (message == WM_TIMER && wparam == postedEventsTimer))
            sweep();
        return result;
    }

    static inline DeferredDeleteSweep* s_self = nullptr;
    HWND m_window = nullptr;
    WNDPROC m_original = nullptr;
};

}

// The Qt side of one view controller: the root widget in the container, the published
// services behind the app's interfaces, the first frame and the app's start.
class ViewHost final : public QObject {
public:
    ViewHost(VornixEngine* engine, HWND container, QStringList arguments)
        : m_engine(engine), m_container(container), m_arguments(std::move(arguments))
    {
    }

    ~ViewHost() override
    {
        delete m_root;
        delete m_foreign;
    }

    bool create(int width, int height)
    {
        m_root = new QWidget;
        m_root->setObjectName(QStringLiteral("vornixHostWindow"));
        m_root->setWindowTitle(QStringLiteral("Vornix"));
        // No frame: Qt reckons a window's size without its frame, and this one becomes a child.
        m_root->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_root->winId();
        QWindow* handle = m_root->windowHandle();
        if (!handle)
            return false;
        // Qt's window becomes a child of the container and knows it: positions, focus and
        // popups are reckoned from the host's window.
        m_foreign = QWindow::fromWinId(WId(m_container));
        handle->setParent(m_foreign);
        const qreal ratio = handle->devicePixelRatio();
        m_root->resize(qRound(width / ratio), qRound(height / ratio));
        m_root->show();
        fill(width, height);
        QCoreApplication::instance()->installEventFilter(this);
        QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
        return true;
    }

    QWidget* root() const { return m_root; }
    HWND topLevel() const { return GetAncestor(m_container, GA_ROOT); }

    // Qt's window follows the container's size in physical pixels; Qt reckons its own
    // logical size from them.
    void fill(int width, int height)
    {
        if (m_root)
            MoveWindow(HWND(m_root->winId()), 0, 0, width, height, TRUE);
    }

    void focus()
    {
        if (m_root)
            SetFocus(HWND(m_root->winId()));
    }

    void requestFrame()
    {
        m_frameWanted = true;
        if (m_started)
            QMetaObject::invokeMethod(this, [this] { produceFrame(); }, Qt::QueuedConnection);
    }

    void topLevelResized(WPARAM kind)
    {
        // Minimised, the app is away (animations stop, the lock timer runs); restored, back.
        if (kind == SIZE_MINIMIZED && !m_minimised) {
            m_minimised = true;
            QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationHidden);
        } else if ((kind == SIZE_RESTORED || kind == SIZE_MAXIMIZED) && m_minimised) {
            m_minimised = false;
            QWindowSystemInterface::handleApplicationStateChanged(
                GetForegroundWindow() == topLevel() ? Qt::ApplicationActive : Qt::ApplicationInactive);
        }
    }

    void reloadFonts()
    {
        // The system's fonts changed: Qt's font database reads them again (the fonts the program
        // brings stay), and every widget lays out its text anew.
        QFontDatabasePrivate::instance()->invalidate();
        QApplication::setFont(QApplication::font());
        for (QWidget* widget : QApplication::allWidgets()) {
            QEvent change(QEvent::FontChange);
            QCoreApplication::sendEvent(widget, &change);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The app asks to end (the updater started the installer): no Qt loop runs to end, so the
        // host's window is closed, which ends the host's loop and the program with 0.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            if (HWND window = topLevel(); window && window != m_container)
                PostMessageW(window, WM_CLOSE, 0, 0);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void start()
    {
        for (const VornixRegistrar& entry : m_engine->registrars)
            publish(entry);
        m_context.registrar = &m_registrar;
        m_context.arguments = m_arguments;
        m_context.window = m_root;
        int code = 1;
        try {
            code = g_start ? g_start(m_context) : 1;
        } catch (...) {
            code = 1;
        }
        if (code != 0) {
            std::fputs("vornix: the app could not be started\n", stderr);
            std::fflush(stderr);
            if (HWND window = topLevel(); window && window != m_container)
                PostMessageW(window, WM_CLOSE, 0, 0);
            return;
        }
        m_started = true;
        useTheAppsFontEverywhere();
        if (m_frameWanted)
            QMetaObject::invokeMethod(this, [this] { produceFrame(); }, Qt::QueuedConnection);
    }

    // Qt's Windows theme gives item views, menus, tool tips and the like fonts of their own
    // (the system's dialog font: "MS Shell Dlg", which Wine does not have, so lists came out in a
    // serif), and every change of style, the app's style sheet included, sets them again. On
    // Linux those widgets take the app's font; here too.
    void useTheAppsFontEverywhere()
    {
        QApplication::setFont(QApplication::font());
        for (QWidget* widget : QApplication::allWidgets()) {
            QEvent change(QEvent::ApplicationFontChange);
            QCoreApplication::sendEvent(widget, &change);
        }
    }

    void publish(const VornixRegistrar& entry)
    {
        if (!entry.table)
            return;
        const std::string& name = entry.name;
        auto owner = [this] { return topLevel(); };
        if (name == platform::services::fileSelector) {
            m_fileChooser = std::make_unique<pw::HostFileChooser>(
                static_cast<const VornixFileSelectorService*>(entry.table), owner);
            m_registrar.add(platform::services::fileSelector, m_fileChooser.get());
        } else if (name == platform::services::firebaseCore) {
            m_registrar.add(platform::services::firebaseCore, const_cast<void*>(entry.table));
        } else if (name == platform::services::secureStorage) {
            m_secureStore = std::make_unique<pw::HostSecureStore>(
                static_cast<const VornixSecureStorageService*>(entry.table));
            m_registrar.add(platform::services::secureStorage, m_secureStore.get());
        } else if (name == platform::services::localAuth) {
            m_verifier = std::make_unique<pw::HostBiometricVerifier>(
                static_cast<const VornixLocalAuthService*>(entry.table), owner);
            m_registrar.add(platform::services::localAuth, m_verifier.get());
        } else if (name == platform::services::urlLauncher) {
            m_urlLauncher = std::make_unique<pw::HostUrlLauncher>(
                static_cast<const VornixUrlLauncherService*>(entry.table));
            m_registrar.add(platform::services::urlLauncher, m_urlLauncher.get());
        }
    }

    void produceFrame()
    {
        if (!m_frameWanted || !m_root)
            return;
        m_frameWanted = false;
        if (IsWindowVisible(topLevel())) {
            m_root->repaint();
        } else {
            // Hidden windows are not painted: the first frame is drawn off the screen, and the
            // host shows the window, which Qt then paints from the same widgets.
            QPixmap frame(m_root->size() * m_root->devicePixelRatioF());
            frame.setDevicePixelRatio(m_root->devicePixelRatioF());
            m_root->render(&frame);
        }
        if (VornixCallback callback = std::exchange(m_engine->frameCallback, nullptr))
            callback(std::exchange(m_engine->frameContext, nullptr));
    }

    VornixEngine* m_engine;
    HWND m_container;
    QStringList m_arguments;
    QPointer<QWidget> m_root;
    QWindow* m_foreign = nullptr;
    platform::PlatformRegistrar m_registrar;
    platform::HostContext m_context;
    std::unique_ptr<pw::HostFileChooser> m_fileChooser;
    std::unique_ptr<pw::HostSecureStore> m_secureStore;
    std::unique_ptr<pw::HostBiometricVerifier> m_verifier;
    std::unique_ptr<pw::HostUrlLauncher> m_urlLauncher;
    bool m_started = false;
    bool m_frameWanted = false;
    bool m_minimised = false;
};

}

struct VornixViewController {
    VornixEngine engine;
    VornixView view;
    std::unique_ptr<QApplication> application;
    std::unique_ptr<vornix::ui::win32::ViewHost> host;
    vornix::ui::win32::DeferredDeleteSweep sweep;
};

namespace vornix::ui::win32 {
namespace {

VornixViewController* g_controller = nullptr;

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* controller = reinterpret_cast<VornixViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    ViewHost* host = controller ? controller->host.get() : nullptr;
    switch (message) {
    case WM_SIZE:
        if (host)
            host->fill(LOWORD(lparam), HIWORD(lparam));
        return 0;
    case WM_SETFOCUS:
        if (host)
            host->focus();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool registerViewClass()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &viewProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = viewClassName;
        registered = RegisterClassW(&windowClass) != 0;
    }
    return registered;
}

// The fonts the pages are drawn with come with the program: Wine and a bare Windows have few.
void loadFonts(const QString& folder)
{
    const QString sansFamily = QStringLiteral("DejaVu Sans");
    const QString monoFamily = QStringLiteral("DejaVu Sans Mono");
    const QDir fonts(folder + QStringLiteral("/fonts"));
    bool sans = false;
    bool mono = false;
    // Every other family that comes with the program is there for the scripts DejaVu lacks
    // (Sinhala, Tamil): Wine has no font for them, and Qt's own fallbacks on Windows name only
    // fonts of the system.
    QStringList scripts;
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files)) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
        if (id < 0)
            continue;
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (family == sansFamily)
                sans = true;
            else if (family == monoFamily)
                mono = true;
            else if (!family.startsWith(QLatin1String("DejaVu")) && !scripts.contains(family))
                scripts << family;
        }
    }
    if (sans) {
        // The default of every font the pages make (they set sizes and weights, not families).
        QFont font(sansFamily);
        QGuiApplication::setFont(font);
    }
    // A family's substitutes are the fallbacks Qt tries for a character its font lacks, before
    // the system's; the substitutes of a substitute are not followed, so Courier New names all.
    // A run of Tamil or Sinhala is drawn with that script's font first and only its substitutes
    // after, so the family itself comes last: a symbol or space inside such a run ("இலங்கை ✓")
    // still finds DejaVu's glyph instead of the script font's missing-glyph box.
    if (sans)
        QFont::insertSubstitutions(sansFamily, scripts + QStringList{sansFamily});
    if (mono) {
        QFont::insertSubstitutions(monoFamily, scripts + QStringList{monoFamily});
        QFont::insertSubstitutions(QStringLiteral("Courier New"), QStringList{monoFamily} + scripts);
    }
}

void destroyViewController(VornixViewController* controller);

VornixViewController* createViewController(int width, int height, const VornixProject* project)
{
    if (g_controller || !project || width <= 0 || height <= 0 || !registerViewClass())
        return nullptr;
    const std::wstring program = vornix::win32::programFolder();
    std::wstring folder = project->folder ? project->folder : L"data";
    if (folder.size() < 2 || folder[1] != L':')
        folder = program + L"\\" + folder;

    auto controller = std::make_unique<VornixViewController>();
    // Qt reads its own options (-style, -platform, …) from the arguments: it gets the program
    // alone; the app's arguments go to the app untouched.
    static std::string programPath;
    static char* argv[2] = {nullptr, nullptr};
    static int argc = 1;
    programPath = QDir::fromNativeSeparators(QString::fromStdWString(program + L"\\vornix.exe")).toStdString();
    argv[0] = programPath.data();
    argc = 1;
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    controller->application = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vornix"));
    QApplication::setOrganizationName(QStringLiteral("Vornix"));
    QApplication::setQuitOnLastWindowClosed(false);
    controller->sweep.install();
    loadFonts(QDir::fromNativeSeparators(QString::fromStdWString(folder)));

    QStringList arguments;
    for (size_t i = 0; i < project->argumentCount; ++i)
        arguments << QString::fromUtf8(project->arguments[i]);

    controller->view.window = CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                              width, height, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!controller->view.window) {
        controller->sweep.remove();
        return nullptr;
    }
    controller->host = std::make_unique<ViewHost>(&controller->engine, controller->view.window, arguments);
    SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller.get()));
    if (!controller->host->create(width, height)) {
        destroyViewController(controller.release());
        return nullptr;
    }
    g_controller = controller.get();
    return controller.release();
}

void destroyViewController(VornixViewController* controller)
{
    if (!controller)
        return;
    controller->sweep.remove();
    controller->host.reset();
    if (controller->view.window) {
        SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, 0);
        DestroyWindow(controller->view.window);
    }
    controller->application.reset();
    if (g_controller == controller)
        g_controller = nullptr;
    delete controller;
}

VornixEngine* controllerEngine(VornixViewController* controller)
{
    return controller ? &controller->engine : nullptr;
}

VornixView* controllerView(VornixViewController* controller)
{
    return controller && controller->view.window ? &controller->view : nullptr;
}

HWND viewWindow(VornixView* view)
{
    return view ? view->window : nullptr;
}

int handleTopLevelMessage(VornixViewController* controller, HWND, UINT message, WPARAM wparam, LPARAM,
                          LRESULT*)
{
    if (controller && controller->host && message == WM_SIZE)
        controller->host->topLevelResized(wparam);
    // The host's own handling (sizing the view, focus, DPI, theme, closing) always runs.
    return 0;
}

void reloadSystemFonts(VornixEngine*)
{
    if (g_controller && g_controller->host)
        g_controller->host->reloadFonts();
}

void setNextFrameCallback(VornixEngine* engine, VornixCallback callback, void* context)
{
    if (!engine)
        return;
    engine->frameCallback = callback;
    engine->frameContext = context;
}

void forceRedraw(VornixViewController* controller)
{
    if (controller && controller->host)
        controller->host->requestFrame();
}

VornixRegistrar* registrarForName(VornixEngine* engine, const char* name)
{
    if (!engine || !name)
        return nullptr;
    return &engine->registrars.emplace_back(VornixRegistrar{name, nullptr});
}

void publishService(VornixRegistrar* registrar, const void* service)
{
    if (registrar)
        registrar->table = service;
}

void reloadOutputStreams()
{
    // The C streams were reopened onto the new console by the host; Qt writes through them.
    std::fflush(stdout);
    std::fflush(stderr);
}

UINT monitorDpi(HMONITOR monitor)
{
    UINT x = 0;
    UINT y = 0;
    return SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x > 0 ? x : USER_DEFAULT_SCREEN_DPI;
}

const VornixEngineApi api = {
    VORNIX_ENGINE_API_VERSION, &createViewController, &destroyViewController, &controllerEngine, &controllerView,
    &viewWindow, &handleTopLevelMessage, &reloadSystemFonts, &setNextFrameCallback, &forceRedraw,
    &registrarForName, &publishService, &reloadOutputStreams, &monitorDpi,
};

}

const VornixEngineApi* engineApi(StartApp start)
{
    g_start = start;
    return &api;
}

QWidget* rootWidget(VornixViewController* controller)
{
    return controller && controller->host ? controller->host->root() : nullptr;
}

}
#endif
