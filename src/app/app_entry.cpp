// The one symbol the host looks for in app.so.
#include "app/app_main.h"
#include "platform/registrar.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int vornix_app_main(const vornix::platform::HostContext* host)
{
    if (!host)
        return 1;
    try {
        return vornix::ui::appMain(*host);
    } catch (...) {
        return 1;
    }
}
