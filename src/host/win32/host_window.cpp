/*
 * HostWindow ties a Win32Window's lifetime to one engine view controller. Once the window exists,
 * OnCreated describes the project, creates a controller sized to the client area, registers the
 * platform services and embeds the engine's view as the child window. It then waits for the
 * engine's first frame before showing the window. Each message goes to the engine first and
 * reaches the base window only if the engine declines it, and OnDestroyed or the destructor
 * releases the controller. RunHost wraps all of this in COM initialization and the thread's
 * message loop.
 */
#include "host_window.h"

#include "platform_services.h"

#include <objbase.h>

#include <utility>

HostWindow::HostWindow(const VornixEngineApi& engine, ProjectSettings project)
    : m_engine(engine)
    , m_project(std::move(project))
{
    // A null function here makes the base window fall back to the system's effective DPI.
    SetMonitorDpiFunction(engine.monitorDpi);
}

HostWindow::~HostWindow()
{
    releaseController();
}

void HostWindow::releaseController()
{
    if (m_controller)
        m_engine.destroyViewController(std::exchange(m_controller, nullptr));
}

bool HostWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;
    const RECT area = ClientArea();
    // The pointers point into the strings held in m_project, so they stay valid only while those
    // strings are not changed.
    m_argumentPointers.clear();
    for (const std::string& argument : m_project.arguments)
        m_argumentPointers.push_back(argument.c_str());
    const VornixProject project = {m_project.folder.c_str(), m_argumentPointers.data(), m_argumentPointers.size()};
    // Releasing first means a repeated OnCreated destroys the earlier controller instead of
    // overwriting its pointer.
    releaseController();
    m_controller = m_engine.createViewController(area.right - area.left, area.bottom - area.top, &project);
    if (!m_controller)
        return false;
    VornixEngine* engine = m_engine.controllerEngine(m_controller);
    VornixView* view = m_engine.controllerView(m_controller);
    // On this failure path the controller stays in m_controller, and OnDestroyed or the destructor
    // releases it later.
    if (!engine || !view)
        return false;
    RegisterPlatformServices(m_engine, engine);
    AttachContent(m_engine.viewWindow(view));
    // Shown only once the first frame is there, so no empty window flashes up.
    m_engine.setNextFrameCallback(engine, [](void* self) { static_cast<HostWindow*>(self)->Show(); }, this);
    m_engine.forceRedraw(m_controller);
    return true;
}

void HostWindow::OnDestroyed()
{
    releaseController();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (m_controller) {
        LRESULT result = 0;
        // A true return means the engine consumed the message, and its result is returned
        // unchanged.
        if (m_engine.handleTopLevelMessage(m_controller, window, message, wparam, lparam, &result))
            return result;
    }
    // This runs only when the engine did not consume the font change, and the base handling still
    // follows it.
    if (message == WM_FONTCHANGE && m_controller)
        m_engine.reloadSystemFonts(m_engine.controllerEngine(m_controller));
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

int RunHost(const VornixEngineApi& engine, std::vector<std::string> arguments)
{
    // Uninitialize runs only when this succeeded, so the calls stay balanced; S_FALSE also counts
    // as success.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    int code = 0;
    {
        // The inner scope destroys the window and its controller before CoUninitialize runs.
        HostWindow window(engine, ProjectSettings{L"data", std::move(arguments)});
        if (!window.Create(L"Vornix", {10, 10}, {480, 860})) {
            code = 1;
        } else {
            // Closing the window then posts WM_QUIT, which makes GetMessageW return 0 and end the
            // loop.
            window.SetQuitOnClose(true);
            MSG message;
            // GetMessageW gives -1 on an error: that ends the loop too.
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    if (com)
        CoUninitialize();
    return code;
}
