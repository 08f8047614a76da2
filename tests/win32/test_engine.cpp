/*
 * Implements the engine C interface with a small recording engine: each view controller owns a
 * message-only child window whose procedure counts a frame whenever frameMessage is posted to it.
 * A frame runs the pending one-shot callback that was set through setNextFrameCallback, repaints,
 * and can post WM_CLOSE to the root window. Every entry point records what it was given into the
 * shared g_state, and g_state's fail flags and claimed messages steer the results. resetTestEngine
 * clears that state between tests.
 */
#include "test_engine.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

struct VornixRegistrar {
    std::string name;
};

struct VornixEngine {
    VornixCallback frameCallback = nullptr;
    void* frameContext = nullptr;
    // A deque keeps earlier elements in place on emplace_back, so the registrar pointers handed
    // out stay valid.
    std::deque<VornixRegistrar> registrars;
};

struct VornixView {
    HWND window = nullptr;
};

struct VornixViewController {
    VornixEngine engine;
    VornixView view;
};

namespace {

// Taken from the WM_APP range so it cannot clash with system messages.
constexpr UINT frameMessage = WM_APP + 1;
constexpr const wchar_t* viewClass = L"VornixTestEngineView";

TestEngineState g_state;

void drawFrame(HWND window)
{
    // The controller pointer is stored only after window creation, so an early frame with no
    // pointer does nothing.
    auto* controller = reinterpret_cast<VornixViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!controller)
        return;
    ++g_state.frames;
    HWND root = GetAncestor(window, GA_ROOT);
    if (g_state.frames == 1)
        g_state.rootVisibleAtFirstFrame = root && IsWindowVisible(root);
    // The callback is cleared before it runs, so it fires once, and a new callback set from inside
    // it is not wiped out afterward.
    if (VornixCallback callback = std::exchange(controller->engine.frameCallback, nullptr))
        callback(controller->engine.frameContext);
    InvalidateRect(window, nullptr, TRUE);
    // Closing on the first frame lets a test end the host's message loop as soon as something has
    // been drawn.
    if (g_state.frames == 1 && g_state.closeAfterFirstFrame && root)
        PostMessageW(root, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case frameMessage:
        drawFrame(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        HBRUSH brush = CreateSolidBrush(RGB(0x1A, 0x56, 0xDB));
        FillRect(dc, &area, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        std::wstring text = L"Test engine\n";
        for (const std::string& argument : g_state.arguments) {
            // With length -1 the count includes the terminator; appending c_str() below leaves
            // that null out of the text.
            std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, argument.c_str(), -1, nullptr, 0), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, argument.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
            text += wide.c_str();
            text += L'\n';
        }
        area.left += 24;
        area.top += 24;
        DrawTextW(dc, text.c_str(), -1, &area, DT_LEFT | DT_TOP);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // Returning 1 skips erasing, because WM_PAINT fills the whole client area anyway.
        return 1;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

VornixViewController* createViewController(int width, int height, const VornixProject* project)
{
    // The inputs are recorded before the failController check, so a failed creation still shows
    // what the host passed.
    g_state.width = width;
    g_state.height = height;
    g_state.folder = project->folder ? project->folder : L"";
    g_state.arguments.assign(project->arguments, project->arguments + project->argumentCount);
    if (g_state.failController)
        return nullptr;
    // The class is registered once per process; if registration fails, the next call tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &viewProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = viewClass;
        registered = RegisterClassW(&windowClass) != 0;
    }
    auto controller = std::make_unique<VornixViewController>();
    controller->view.window = CreateWindowExW(0, viewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                              HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    // On failure the unique_ptr frees the controller, and the host receives null.
    if (!controller->view.window)
        return nullptr;
    SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller.get()));
    g_state.view = controller->view.window;
    g_state.controllerAlive = true;
    // From here the host owns the controller and must free it through destroyViewController.
    return controller.release();
}

void destroyViewController(VornixViewController* controller)
{
    if (!controller)
        return;
    DestroyWindow(controller->view.window);
    delete controller;
    g_state.controllerAlive = false;
    ++g_state.controllersDestroyed;
}

VornixEngine* controllerEngine(VornixViewController* controller)
{
    return g_state.failEngine ? nullptr : &controller->engine;
}

VornixView* controllerView(VornixViewController* controller)
{
    return g_state.failView ? nullptr : &controller->view;
}

HWND viewWindow(VornixView* view)
{
    return view->window;
}

// Returns 1 and sets *result only for messages listed in claimedMessages; returning 0 leaves the
// message to the host.
int handleTopLevelMessage(VornixViewController*, HWND, UINT message, WPARAM, LPARAM, LRESULT* result)
{
    const auto& claimed = g_state.claimedMessages;
    if (std::find(claimed.begin(), claimed.end(), message) == claimed.end())
        return 0;
    *result = g_state.claimedResult;
    return 1;
}

void reloadSystemFonts(VornixEngine*)
{
    ++g_state.fontReloads;
}

void setNextFrameCallback(VornixEngine* engine, VornixCallback callback, void* context)
{
    // A later call replaces any pending callback, so only the most recent one runs on the next
    // frame.
    engine->frameCallback = callback;
    engine->frameContext = context;
}

void forceRedraw(VornixViewController* controller)
{
    // The frame is posted, not drawn in place, so it runs from the message loop after this call
    // returns.
    PostMessageW(controller->view.window, frameMessage, 0, 0);
}

VornixRegistrar* registrarForName(VornixEngine* engine, const char* name)
{
    return &engine->registrars.emplace_back(VornixRegistrar{name});
}

void publishService(VornixRegistrar* registrar, const void* service)
{
    // Names and tables are appended together, so the same index pairs each name with its table.
    g_state.services.push_back(registrar->name);
    g_state.serviceTables.push_back(service);
}

void reloadOutputStreams()
{
}

UINT monitorDpi(HMONITOR monitor)
{
    UINT x = 0;
    UINT y = 0;
    // Uses the monitor's horizontal effective DPI, or 96 if the query fails.
    return SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) ? x : 96;
}

// The initializer is positional, so its order must match the fields of VornixEngineApi.
const VornixEngineApi api = {
    VORNIX_ENGINE_API_VERSION, &createViewController, &destroyViewController, &controllerEngine, &controllerView,
    &viewWindow, &handleTopLevelMessage, &reloadSystemFonts, &setNextFrameCallback, &forceRedraw,
    &registrarForName, &publishService, &reloadOutputStreams, &monitorDpi,
};

}

TestEngineState& testEngine()
{
    return g_state;
}

void resetTestEngine()
{
    // Only the recorded state is reset; any windows that exist and the class registration are left
    // as they are.
    g_state = TestEngineState{};
}

const VornixEngineApi* testEngineApi()
{
    return &api;
}
