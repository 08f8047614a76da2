// The top-level window: its size at each DPI, DPI changes, filling the client area with its
// content, and the window class's lifetime.
#include "test_engine.h"
#include "win32_window.h"
#include "win_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <memory>

namespace {

constexpr const wchar_t* desktopKey = L"Control Panel\\Desktop";

// Wine reads the DPI of its screens when a process starts: each DPI is measured in a child.
int measureChild()
{
    Win32Window window;
    if (!window.Create(L"Vornix", {10, 10}, {480, 860}))
        return 1;
    RECT outer = {};
    GetWindowRect(window.GetHandle(), &outer);
    // The outer size and position go to standard output, which the parent reads through
    // runProcess; the format must match the expected strings below.
    std::printf("%ldx%ld at (%ld,%ld)\n", outer.right - outer.left, outer.bottom - outer.top, outer.left, outer.top);
    return 0;
}

void setLogPixels(DWORD dpi)
{
    // TearDown deletes the value again after each case.
    RegSetKeyValueW(HKEY_CURRENT_USER, desktopKey, L"LogPixels", REG_DWORD, &dpi, sizeof(dpi));
}

struct DpiCase {
    DWORD dpi;
    const char* rect;
};

class WindowAtDpi : public testing::TestWithParam<DpiCase> {
protected:
    void TearDown() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, desktopKey, L"LogPixels"); }
};

TEST_P(WindowAtDpi, scalesTheLogicalRectangle)
{
    setLogPixels(GetParam().dpi);
    // The child is this same test program, which wmain sends to measureChild on --measure.
    const ProcessResult result = runProcess(ownProgram(), L"--measure");
    ASSERT_EQ(result.code, 0u) << result.output;
    std::string output = result.output;
    // printf in text mode ends the line with CR LF; both are trimmed before comparing.
    output.erase(output.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(output, GetParam().rect);
}

// Every figure scales by dpi / 96: at 120 the factor is 1.25, so 480 × 860 becomes 600 × 1075; at
// 144 it is 1.5. The size given to Create is thus the outer rectangle, not the client area.
INSTANTIATE_TEST_SUITE_P(Dpi, WindowAtDpi, testing::Values(
    DpiCase{96, "480x860 at (10,10)"},
    DpiCase{120, "600x1075 at (12,12)"},  // 12.5 cut to 12
    DpiCase{144, "720x1290 at (15,15)"}),
    [](const testing::TestParamInfo<DpiCase>& info) { return std::to_string(info.param.dpi); });

// Records the messages the base class leaves to its default.
class ContentWindow : public Win32Window {
public:
    // Count the creation and destruction hooks so tests can see how often each runs.
    int created = 0;
    int destroyed = 0;

protected:
    bool OnCreated() override
    {
        ++created;
        return true;
    }
    void OnDestroyed() override { ++destroyed; }
};

RECT rectOf(HWND window, bool client)
{
    RECT rect = {};
    if (client)
        GetClientRect(window, &rect);
    else
        GetWindowRect(window, &rect);
    return rect;
}

TEST(Win32Window, takesTheRectangleADpiChangeSuggests)
{
    ContentWindow window;
    ASSERT_TRUE(window.Create(L"Vornix", {10, 10}, {480, 860}));
    RECT suggested = {40, 50, 40 + 720, 50 + 1290};
    // The lParam points at the rectangle proposed for the new DPI; the window must take it
    // exactly, position included.
    SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    const RECT outer = rectOf(window.GetHandle(), false);
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 50);
    EXPECT_EQ(outer.right - outer.left, 720);
    EXPECT_EQ(outer.bottom - outer.top, 1290);
}

TEST(Win32Window, contentFillsTheClientAreaAfterEverySize)
{
    ContentWindow window;
    ASSERT_TRUE(window.Create(L"Vornix", {10, 10}, {480, 860}));
    // A 5 × 5 child, so matching sizes afterwards show the window resized it.
    HWND content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, window.GetHandle(), nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    window.AttachContent(content);
    EXPECT_EQ(GetParent(content), window.GetHandle());
    SetWindowPos(window.GetHandle(), nullptr, 0, 0, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    const RECT client = rectOf(window.GetHandle(), true);
    const RECT inner = rectOf(content, true);
    // Confirms the resize took effect, so the equalities below cannot pass on an unchanged or
    // empty client area.
    EXPECT_GT(client.right, 300);
    EXPECT_EQ(inner.right, client.right);
    EXPECT_EQ(inner.bottom, client.bottom);
}

TEST(Win32Window, isHiddenUntilShown)
{
    ContentWindow window;
    ASSERT_TRUE(window.Create(L"Vornix", {10, 10}, {480, 860}));
    EXPECT_FALSE(IsWindowVisible(window.GetHandle()));
    // Show reports whether the window was already visible: false the first time, true the second.
    EXPECT_FALSE(window.Show());
    EXPECT_TRUE(IsWindowVisible(window.GetHandle()));
    EXPECT_TRUE(window.Show());
}

TEST(Win32Window, closingDestroysOnceAndPostsQuitWhenAsked)
{
    ContentWindow window;
    ASSERT_TRUE(window.Create(L"Vornix", {10, 10}, {480, 860}));
    window.SetQuitOnClose(true);
    HWND handle = window.GetHandle();
    SendMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(window.GetHandle(), nullptr);
    MSG message;
    // Quit-on-close must post WM_QUIT to this thread's queue; removing it keeps it from ending a
    // later message loop in the same thread.
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    const int before = window.destroyed;
    window.Destroy();
    EXPECT_EQ(window.destroyed, before + 1);  // runs the hook, but nothing is destroyed twice
}

TEST(Win32Window, lastObjectUnregistersTheClass)
{
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    auto first = std::make_unique<ContentWindow>();
    auto second = std::make_unique<ContentWindow>();
    // Both windows share one class; releasing the first must leave it registered for the second.
    ASSERT_TRUE(first->Create(L"one", {10, 10}, {100, 100}));
    ASSERT_TRUE(second->Create(L"two", {20, 20}, {100, 100}));
    first.reset();
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), hostWindowClassName, &info));
    EXPECT_TRUE(Win32Window::ClassRegistered());
    second.reset();
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), hostWindowClassName, &info));
    EXPECT_FALSE(Win32Window::ClassRegistered());
    EXPECT_EQ(Win32Window::LiveCount(), 0);
    // And a later window registers it again.
    ContentWindow third;
    // A new window after the count dropped to zero must register the class again.
    EXPECT_TRUE(third.Create(L"three", {10, 10}, {100, 100}));
}

TEST(Win32Window, messagesAfterTheObjectDiedReachNoObject)
{
    auto window = std::make_unique<ContentWindow>();
    ASSERT_TRUE(window->Create(L"Vornix", {10, 10}, {100, 100}));
    HWND handle = window->GetHandle();
    // Destroying the object destroys its window too, so no message can still be sent to the freed
    // object through that handle.
    window.reset();
    EXPECT_FALSE(IsWindow(handle));
}

}

int wmain(int argc, wchar_t** argv)
{
    // The measuring child is dispatched before Google Test parses arguments, so it runs no tests.
    if (argc > 1 && std::wcscmp(argv[1], L"--measure") == 0)
        return measureChild();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
