#pragma once
// A top-level window that scales with its monitor's DPI and follows the system theme.
#include <windows.h>

#include <string>

// The window class of the program's top-level windows.
inline constexpr const wchar_t* hostWindowClassName = L"VornixHostWindow";

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };
    // The DPI of a monitor; by default the system's effective DPI.
    using MonitorDpiFunction = UINT (*)(HMONITOR monitor);

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Origin and size in logical pixels (96 DPI units), scaled by the DPI of the monitor
    // nearest to the origin. The window is created hidden.
    bool Create(const std::wstring& title, const Point& origin, const Size& size);
    // Gives whether the window was visible before.
    bool Show();
    void Destroy();

    void SetQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }
    RECT ClientArea() const;
    HWND GetHandle() const { return m_window; }
    // Makes `content` the window's only child, filling the client area, with the focus.
    void AttachContent(HWND content);

    void SetMonitorDpiFunction(MonitorDpiFunction function);

    // Live Win32Window objects and whether the window class is registered, process-wide.
    static int LiveCount();
    static bool ClassRegistered();

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnCreated();
    virtual void OnDestroyed();

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    HWND m_window = nullptr;
    HWND m_content = nullptr;
    bool m_quitOnClose = false;
    MonitorDpiFunction m_monitorDpi;
};
