#include "widgets/ui_services.h"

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

}
