/*
 * Opens addresses with the desktop handler whatever the mode, or records them; invalid addresses
 * fail unasked.
 */
#include "platform/gui/url_launcher.h"

#include <QDesktopServices>

namespace vornix::platform {

QCoro::Task<bool> DesktopUrlLauncher::open(QUrl url, Mode)
{
    co_return url.isValid() && QDesktopServices::openUrl(url);
}

QCoro::Task<bool> RecordingUrlLauncher::open(QUrl url, Mode mode)
{
    opened << url;
    modes << mode;
    co_return succeed;
}

}
