#pragma once
// The app as the UI engine of the Windows program: the operations of engine_api.h on Qt.
// createViewController starts Qt and makes the view, a native child window that the host puts
// into its own window; the app itself starts on the first turn of the host's message loop, once
// the host has published its services. Everything runs under the host's loop: no Qt event loop
// ever runs, so what Qt's own loop would do (deferred deletion among others) is done here.
#ifdef _WIN32
#include "platform/win32/engine_api.h"

class QWidget;

namespace vornix::platform {
struct HostContext;
}

namespace vornix::ui::win32 {

// Runs the app in the host context's window; 0 when it runs.
using StartApp = int (*)(const platform::HostContext& host);

// The engine's operation table, starting `start` in every view controller it makes.
const VornixEngineApi* engineApi(StartApp start);

// The window of the running controller's root widget (for tests), or none.
QWidget* rootWidget(VornixViewController* controller);

}
#endif
