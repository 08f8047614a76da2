/*
 * Resolves each platform service and web address the pages use: the entry stored in the shared
 * UiServices, else a default built on first need. services() holds one instance for the whole
 * program, so each call returns whatever is stored there at that moment.
 */
#include "widgets/ui_services.h"

#include "data/build_settings.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/file_chooser.h"
#include "platform/gui/url_launcher.h"

namespace vornix::ui {

UiServices& services()
{
    static UiServices instance;
    return instance;
}

platform::UrlLauncher& urlLauncher()
{
    if (auto* launcher = services().urlLauncher)
        return *launcher;
    static platform::DesktopUrlLauncher fallback;
    return fallback;
}

platform::FileChooser& fileChooser()
{
    if (auto* chooser = services().fileChooser)
        return *chooser;
    static platform::DialogFileChooser fallback;
    return fallback;
}

platform::Clipboard& clipboard()
{
    if (auto* board = services().clipboard)
        return *board;
    static platform::SystemClipboard fallback;
    return fallback;
}

QString portalBaseUrl()
{
    const QString& own = services().portalBaseUrl;
    // An empty string counts as unset, so an override can never be an empty address.
    return own.isEmpty() ? data::BuildSettings::portalUrl() : own;
}

QString siteBaseUrl()
{
    const QString& own = services().siteBaseUrl;
    return own.isEmpty() ? data::BuildSettings::siteUrl() : own;
}

}
