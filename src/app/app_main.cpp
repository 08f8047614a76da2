#include "app/app_main.h"

#include "widgets/theme.h"
#include "app/vornix_app.h"
#include "data/api_client.h"
#include "data/push.h"
#include "data/session.h"
#include "platform/biometrics.h"
#include "platform/device_info.h"
#include "platform/preference_store.h"
#include "platform/registrar.h"
#include "platform/secure_store.h"
#include "toolkit/accessibility.h"
#include "toolkit/first_paint.h"
#include "toolkit/lifecycle.h"
#include "widgets/brand_logo.h"
#include "widgets/paint_cache.h"
#include "widgets/ui_services.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/file_chooser.h"
#include "platform/gui/url_launcher.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <stdexcept>

namespace vornix::ui {
namespace {

// The host owns its services for the whole run; the session only borrows them.
template <typename T>
std::shared_ptr<T> borrowed(T* service)
{
    return std::shared_ptr<T>(std::shared_ptr<T>{}, service);
}

}

int appMain(const platform::HostContext& host)
{
    if (!host.window || !host.registrar)
        return 1;
    applyTheme(*qApp);
    toolkit::Accessibility::install();
    // Plain labels keep their pictures: in front of the animated backdrop they repaint with
    // every frame, and laying their text out again each time cost more than the frame.
    installLabelPictures(qApp);
    // The logo in the title bar, the task switcher and the window list. Set once the first
    // frame shows: handing it to the window system renders the logo at seven sizes, which held
    // the first frame back by some 4 ms.
    toolkit::afterFirstPaint(host.window, [window = QPointer<QWidget>(host.window)] {
        const QIcon icon = BrandLogo::icon();
        QApplication::setWindowIcon(icon);
        if (window)
            window->setWindowIcon(icon);
    });

    // These live for the whole run.
    auto* preferences = new platform::SqlitePreferenceStore();
    // Opened at start, so that a damaged file is set aside before any page reads from it, but
    // after the first frame, which reads nothing from it (whatever reads sooner opens it then).
    toolkit::afterFirstPaint(host.window, [preferences] {
        if (!preferences->openNow())
            qWarning("preference store: can't be opened yet; the cache is off until it can");
    });
    data::ApiClient* api = nullptr;
    try {
        api = new data::ApiClient(preferences);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "vornix: %s\n", e.what());
        return 1;
    }
    data::SessionServices sessionServices;
    if (auto* store = host.registrar->get<platform::SecureStore>(platform::services::secureStorage))
        sessionServices.secureStore = borrowed(store);
    if (auto* verifier = host.registrar->get<platform::BiometricVerifier>(platform::services::localAuth))
        sessionServices.biometrics = borrowed(verifier);
    sessionServices.preferences = preferences;
    auto* session = new data::Session(api, sessionServices);
    auto* push = new data::PushNotifications(session);

    services().urlLauncher = host.registrar->get<platform::UrlLauncher>(platform::services::urlLauncher);
    services().fileChooser = host.registrar->get<platform::FileChooser>(platform::services::fileSelector);
    // The clipboard is not a host service: the app reaches the system's own.
    static platform::SystemClipboard clipboard;
    services().clipboard = &clipboard;

    auto* root = new VornixApp(session, push, {}, host.window);
    auto* layout = new QVBoxLayout(host.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    toolkit::Lifecycle::instance().watch(host.window);
    return 0;
}

}
