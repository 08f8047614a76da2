#pragma once

namespace vornix::platform {
class UrlLauncher;
}

namespace vornix::ui {

// Platform services the pages reach without a session. The app fills them in at start from
// the host's registrar; tests put their fakes here. Empty entries fall back to the desktop's
// own service.
struct UiServices {
    platform::UrlLauncher* urlLauncher = nullptr;
};

UiServices& services();

// The launcher set in services(), else the desktop's default handler.
platform::UrlLauncher& urlLauncher();

}
