#include "app/vornix_app.h"

#include "data/api_client.h"
#include "data/session.h"
#include "screens/nav.h"
#include "screens/splash_screen.h"
#include "toolkit/clock.h"
#include "toolkit/lifecycle.h"
#include "toolkit/navigator.h"
#include "widgets/update_dialog.h"

#include <QVBoxLayout>

namespace vornix::ui {

VornixApp::VornixApp(data::Session* session, data::PushNotifications* push, VornixAppOptions options, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_push(push)
    , m_options(std::move(options))
    , m_navigator(new toolkit::Navigator(this))
{
    setObjectName(QStringLiteral("VornixApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);

    toolkit::Lifecycle* lifecycle = m_options.lifecycle ? m_options.lifecycle : &toolkit::Lifecycle::instance();
    connect(lifecycle, &toolkit::Lifecycle::paused, this, &VornixApp::paused);
    connect(lifecycle, &toolkit::Lifecycle::resumed, this, &VornixApp::resumed);
    connect(session, &data::Session::endedChanged, this, &VornixApp::sessionEnded);

    if (m_options.checkForUpdates) {
        QPointer<toolkit::Navigator> nav(m_navigator);
        m_updates = new PeriodicUpdateCheck([nav]() -> QWidget* { return nav && nav->top() ? nav->top() : nullptr; }, {},
                                            this);
        m_updates->start();
    }

    toolkit::Page* first = m_options.firstPage ? m_options.firstPage(session) : new SplashScreen(session);
    m_navigator->resetTo(first);
}

VornixApp::~VornixApp() = default;

void VornixApp::paused()
{
    // A later pause of the same absence keeps the first time.
    if (!m_pausedAt)
        m_pausedAt = toolkit::Clock::now();
}

void VornixApp::resumed()
{
    const std::optional<QDateTime> since = std::exchange(m_pausedAt, std::nullopt);
    if (since && m_session->info() && m_session->savedAccount()
        && since->msecsTo(toolkit::Clock::now()) >= m_options.lockAfterMs) {
        m_session->lock();
        m_navigator->resetTo(signInPage(m_session));
        return;
    }
    if (m_session->info())
        m_session->api().syncNow();
}

void VornixApp::sessionEnded()
{
    const QString message =
        m_session->endedMessage().value_or(QStringLiteral("Your session has ended. Please sign in again."));
    m_navigator->resetTo(signInPage(m_session, message));
}

}
