/*
 * Win32Window is the base for top-level windows. Create registers the window class once, scales
 * logical geometry by the target monitor's DPI and passes the object to CreateWindowExW.
 * WindowProcedure binds the handle to the object at WM_NCCREATE and then routes messages to the
 * virtual HandleMessage. Subclasses hook OnCreated and OnDestroyed. Destroy can run several times,
 * from Create, WM_DESTROY and the destructor. A process-wide count of live objects decides when
 * the class is unregistered.
 */
#include "win32_window.h"

#include "theme.h"

#include <shellscalingapi.h>

namespace {

// Counts Win32Window objects, not open windows: the constructor increments it and the destructor
// decrements it.
int g_liveWindows = 0;

// The window class, registered on first use and unregistered with the last window object.
struct HostWindowClass {
    // True from a successful RegisterClassW until a successful UnregisterClassW.
    bool registered = false;
};

HostWindowClass& hostWindowClass()
{
    static HostWindowClass windowClass;
    return windowClass;
}

constexpr int iconResource = 101;

// Uses the horizontal DPI, and falls back to 96 when the query fails or gives 0.
UINT systemMonitorDpi(HMONITOR monitor)
{
    UINT x = 0;
    UINT y = 0;
    if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x > 0)
        return x;
    return USER_DEFAULT_SCREEN_DPI;
}

// Truncates toward zero: 480 at factor 1.25 gives 600, and 15 at 1.25 gives 18 rather than 18.75.
int scale(int value, double factor)
{
    return static_cast<int>(value * factor);
}

// The function is looked up at run time, so the program still runs where User32 does not export
// it.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using Function = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

}

Win32Window::Win32Window()
    : m_monitorDpi(&systemMonitorDpi)
{
    ++g_liveWindows;
}

Win32Window::~Win32Window()
{
    // Decrementing before Destroy lets the last object's destructor see a count of 0 and
    // unregister the class.
    --g_liveWindows;
    // Inside the destructor the virtual call reaches only Win32Window::OnDestroyed, so HostWindow
    // releases its controller in its own destructor.
    Destroy();
}

int Win32Window::LiveCount()
{
    return g_liveWindows;
}

bool Win32Window::ClassRegistered()
{
    return hostWindowClass().registered;
}

void Win32Window::SetMonitorDpiFunction(MonitorDpiFunction function)
{
    m_monitorDpi = function ? function : &systemMonitorDpi;
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size)
{
    // A second Create replaces any existing window.
    Destroy();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!hostWindowClass().registered) {
        WNDCLASSW windowClass = {};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &Win32Window::WindowProcedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(iconResource));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = hostWindowClassName;
        if (!RegisterClassW(&windowClass))
            return false;
        hostWindowClass().registered = true;
    }

    HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    // At 144 DPI the factor is 1.5, so RunHost's origin {10,10} becomes {15,15} and its size
    // 480×860 becomes 720×1290.
    const double factor = m_monitorDpi(monitor) / 96.0;
    // Without WS_VISIBLE the window starts hidden, and `this` travels in the create parameters to
    // WM_NCCREATE.
    HWND window = CreateWindowExW(0, hostWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  scale(origin.x, factor), scale(origin.y, factor),
                                  scale(size.width, factor), scale(size.height, factor),
                                  nullptr, nullptr, instance, this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    // If OnCreated fails, the window still exists but Create reports false.
    return OnCreated();
}

bool Win32Window::Show()
{
    // ShowWindow returns the earlier visibility, not whether showing succeeded.
    return ShowWindow(m_window, SW_SHOWNORMAL) != FALSE;
}

void Win32Window::Destroy()
{
    // OnDestroyed runs on every call, even without a window, so overrides must cope with being
    // called again.
    OnDestroyed();
    if (m_window) {
        HWND window = m_window;
        // m_window is cleared before DestroyWindow, so the Destroy that WM_DESTROY triggers finds
        // no window and does not destroy it twice.
        m_window = nullptr;
        DestroyWindow(window);
    }
    m_content = nullptr;
    // Inside the window's own destruction the class still has the window and stays
    // registered: the outer call, once the window is gone, unregisters it.
    if (g_liveWindows == 0 && hostWindowClass().registered && UnregisterClassW(hostWindowClassName, GetModuleHandleW(nullptr)))
        hostWindowClass().registered = false;
}

RECT Win32Window::ClientArea() const
{
    RECT area = {};
    GetClientRect(m_window, &area);
    return area;
}

void Win32Window::AttachContent(HWND content)
{
    m_content = content;
    // The new child is sized to the current client area, and WM_SIZE keeps it that way afterwards.
    SetParent(content, m_window);
    const RECT area = ClientArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(content);
}

bool Win32Window::OnCreated()
{
    return true;
}

void Win32Window::OnDestroyed()
{
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // Messages sent before WM_NCCREATE find no object and go to DefWindowProcW. From here on,
    // including WM_CREATE, they reach the object, and m_window is set before CreateWindowExW
    // returns.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        // The object may outlive its window or die first: no later message may reach it.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (self)
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // The handle is cleared first because the window is already being destroyed. Destroy then
        // only runs OnDestroyed and drops the content.
        m_window = nullptr;
        Destroy();
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // For WM_DPICHANGED, lparam points to the rectangle the system suggests for the new DPI.
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_content) {
            const RECT area = ClientArea();
            MoveWindow(m_content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (m_content)
            SetFocus(m_content);
        return 0;
    // A colorization change re-reads the registry, so a theme switch updates the open window.
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}
