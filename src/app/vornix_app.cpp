/*
 * The root widget of the app: a navigator that shows one page at a time, starting at a splash page
 * or at the page the options build. It ties outside events to that navigator: the app's pause and
 * resume, the end of the session, and push notices arriving or being opened. A resume after a long
 * enough absence locks a saved session and returns to sign-in. A pushed notice shows a message
 * with a View action that can open it.
 */
#include "app/vornix_app.h"

#include "app/memory_release.h"

#include "widgets/layouts.h"
#include "widgets/theme.h"
#include "data/api_client.h"
#include "data/notifications.h"
#include "data/push.h"
#include "platform/async.h"
#include "data/session.h"
#include "screens/shared/nav.h"
#include "screens/notifications_page.h"
#include "screens/splash_screen.h"
#include "toolkit/clock.h"
#include "toolkit/lifecycle.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/update_dialog.h"

#include <QFontMetrics>
#include <QLabel>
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
    // Pages that leave hand their memory back to the system.
    new FreedMemoryRelease(m_navigator, this);

    // The options may supply their own lifecycle; otherwise the process-wide instance drives pause
    // and resume.
    toolkit::Lifecycle* lifecycle = m_options.lifecycle ? m_options.lifecycle : &toolkit::Lifecycle::instance();
    connect(lifecycle, &toolkit::Lifecycle::paused, this, &VornixApp::paused);
    connect(lifecycle, &toolkit::Lifecycle::resumed, this, &VornixApp::resumed);
    connect(session, &data::Session::endedChanged, this, &VornixApp::sessionEnded);

    if (m_push) {
        // The push service may call back after this widget is gone; the guarded pointer turns such
        // calls into nothing.
        QPointer<VornixApp> self(this);
        m_push->onArrived = [self](const data::AppNotice& n) {
            if (self)
                self->pushArrived(n);
        };
        m_push->onOpened = [self](const data::AppNotice& n) {
            if (self)
                self->pushOpened(n);
        };
        platform::fireAndForget(m_push->start(), "push start");
    }

    if (m_options.checkForUpdates) {
        QPointer<toolkit::Navigator> nav(m_navigator);
        // Asked for the navigator's top page at each check; null once the navigator is gone or
        // shows no page.
        m_updates = new PeriodicUpdateCheck([nav]() -> QWidget* { return nav && nav->top() ? nav->top() : nullptr; }, {},
                                            this);
        m_updates->start();
    }

    // Built last, so the push callbacks and the update check are in place before the first page
    // shows.
    toolkit::Page* first = m_options.firstPage ? m_options.firstPage(session) : new SplashScreen(session);
    m_navigator->resetTo(first);
}

VornixApp::~VornixApp()
{
    if (m_push) {
        // Cleared before dispose, so nothing the push service does while stopping reaches this
        // widget.
        m_push->onArrived = nullptr;
        m_push->onOpened = nullptr;
        m_push->dispose();
    }
}

void VornixApp::paused()
{
    // A later pause of the same absence keeps the first time.
    if (!m_pausedAt)
        m_pausedAt = toolkit::Clock::now();
}

void VornixApp::resumed()
{
    // Taking the time out clears it, so the next pause starts a new absence. Locking needs a
    // signed-in session with a saved account and an absence of at least lockAfterMs: with 60,000
    // ms, a 90-second absence locks and a 30-second one only syncs.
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
    // The session's own reason when it gives one, else a general message.
    const QString message =
        m_session->endedMessage().value_or(QStringLiteral("Your session has ended. Please sign in again."));
    m_navigator->resetTo(signInPage(m_session, message));
}

void VornixApp::pushArrived(const data::AppNotice& notice)
{
    // Without a signed-in session the notice is not shown.
    if (!m_session->info())
        return;
    m_session->api().syncNow();
    platform::fireAndForget(m_session->notices().refresh(), "notice refresh");

    auto* overlays = m_navigator->overlays();
    // One push message at a time: the newest replaces any shown one.
    overlays->hideMessage();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("pushMessage"));
    auto* layout = layoutOn<QVBoxLayout>(content, {}, 2);
    auto* title = new QLabel(notice.title, content);
    title->setTextFormat(Qt::PlainText);
    title->setFont(pxFont(14, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(title);
    if (!notice.body.isEmpty()) {
        // At most three lines, cut with an ellipsis.
        auto* body = new QLabel(content);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setStyleSheet(QStringLiteral("color: white;"));
        const QFontMetrics metrics(body->font());
        // Leaves 120 px beside the text, but never less than 120 px wide: a 400 px navigator gives
        // 280, a 200 px one gives 120.
        const int width = std::max(120, m_navigator->width() - 120);
        QString text = notice.body;
        if (metrics.boundingRect(QRect(0, 0, width, 10'000), Qt::TextWordWrap, text).height() > 3 * metrics.lineSpacing()) {
            // Drops one character at a time until the text with its ellipsis fits in three lines,
            // keeping at least one character.
            while (text.size() > 1
                   && metrics.boundingRect(QRect(0, 0, width, 10'000), Qt::TextWordWrap, text + u'\u2026').height()
                          > 3 * metrics.lineSpacing())
                text.chop(1);
            // Trimmed so that no space is left before the ellipsis.
            text = text.trimmed() + u'\u2026';
        }
        body->setText(text);
        layout->addWidget(body);
    }
    toolkit::MessageOptions options;
    options.durationMs = 6000;
    options.persist = true;
    options.actionText = QStringLiteral("View");
    QPointer<VornixApp> self(this);
    platform::fireAndForget(
        [](QPointer<VornixApp> app, toolkit::OverlayHost* host, QWidget* w, toolkit::MessageOptions o,
           data::AppNotice n) -> QCoro::Task<void> {
            const toolkit::Outcome outcome = co_await host->showMessage(w, o);
            // Opens the notice only when the message's outcome holds a value that converts to true
            // and the app still exists.
            if (app && outcome && outcome->toBool())
                app->pushOpened(n);
        }(self, overlays, content, options, notice),
        "push message");
}

void VornixApp::pushOpened(const data::AppNotice& notice)
{
    // Signed out, or no page shown yet: parked; the dashboard opens it after the next sign-in.
    toolkit::Page* top = m_navigator->top();
    if (!m_session->info() || !top) {
        // Parked notices are opened by the dashboard after the next sign-in.
        m_session->notices().setPendingOpen(notice);
        return;
    }
    openNotice(top, m_session, notice);
}

}
