#pragma once

#include <QString>

namespace vornix::platform {
class Clipboard;
class FileChooser;
class UrlLauncher;
}

namespace vornix::ui {

// Platform services the pages reach without a session. The app fills them in at start from
// the host's registrar; tests put their fakes here. Empty entries fall back to the desktop's
// own service.
struct UiServices {
    platform::UrlLauncher* urlLauncher = nullptr;
    platform::FileChooser* fileChooser = nullptr;
    platform::Clipboard* clipboard = nullptr;
    QString portalBaseUrl;  // empty: the build's web-portal address
    QString siteBaseUrl;    // empty: the build's web-site address (the payment hand-off page)
};

UiServices& services();

// The launcher set in services(), else the desktop's default handler.
platform::UrlLauncher& urlLauncher();
// The file chooser set in services(), else the desktop's file-open dialog.
platform::FileChooser& fileChooser();
// The clipboard set in services(), else the system clipboard.
platform::Clipboard& clipboard();
// The web portal's base address: services().portalBaseUrl, else the build setting.
QString portalBaseUrl();
// The maker's web-site address: services().siteBaseUrl, else the build setting.
QString siteBaseUrl();

}
