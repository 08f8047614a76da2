/*
 * Runs the three-step PIN change as a small state machine over m_step, drawn by a shared PinSteps
 * widget. The pad's completion callback goes to onPin, which feeds enter(). enter() moves Current
 * → Choose → Confirm and stores the PINs typed. It returns true only when the confirmation
 * matches, and then send() posts the change through the session. Local and service failures go
 * through fail(), which sets the message, counts the failure and picks the step to resume at.
 * render() then redraws that step with its title, hint, busy flag, error and failure count.
 */
#include "screens/change_pin_page.h"

#include "screens/shared/page_work.h"
#include "screens/shared/pin_steps.h"

#include "widgets/layouts.h"
#include "widgets/theme.h"
#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/login_page.h"
#include "screens/shared/nav.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/comm_network.h"
#include "widgets/pin_pad.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// The QPointer lets a host destroyed before this runs show nothing; the message stays up for 4000
// ms.
QCoro::Task<void> showMessage(QPointer<toolkit::OverlayHost> host, QString text)
{
    if (host)
        co_await host->showMessage(text, {.durationMs = 4000});
}

}

ChangePinPage::ChangePinPage(data::Session* session, QWidget* parent) : toolkit::Page(parent), m_session(session)
{
    setObjectName(QStringLiteral("ChangePinPage"));
    // build() creates m_steps, which render() needs, so the two must run in this order.
    build();
    render();
}

void ChangePinPage::build()
{
    const QPalette pal = lightPage(this);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("changePinBar"));
    bar->setAutoFillBackground(true);
    bar->setPalette(pal);
    bar->setFixedHeight(56);
    auto* barLayout = layoutOn<QHBoxLayout>(bar, {8, 4, 16, 4}, 4);
    m_back = new QToolButton(bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setIcon(toolkit::Icons::icon(u"arrow_back", colors::navy));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(44, 44);
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setCursor(Qt::PointingHandCursor);
    // Back goes through the navigator only if the page is on one.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (auto* nav = navigator())
            nav->maybePop();
    });
    auto* title = new QLabel(QStringLiteral("Change PIN"), bar);
    title->setObjectName(QStringLiteral("barTitle"));
    title->setFont(pxFont(18, QFont::DemiBold));
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, colors::navy);
    title->setPalette(tp);
    barLayout->addWidget(m_back);
    barLayout->addWidget(title, 1);

    auto* content = new QWidget;
    content->setMaximumWidth(420);
    auto* column = layoutOn<QVBoxLayout>(content, {}, 0);
    m_steps = new PinSteps(QStringLiteral("change"));
    // The page goes in as a QPointer so onPin can tell when it has been destroyed; the task onPin
    // returns is passed back to the pad.
    m_steps->pad()->setOnCompleted([this](QString pin) { return onPin(QPointer<ChangePinPage>(this), std::move(pin)); });
    column->addWidget(m_steps);

    auto* background = new NetworkBackground;
    background->setContent(centredScroll(content, 16));
    auto* layout = layoutOn<QVBoxLayout>(this, {}, 0);
    layout->addWidget(bar);
    layout->addWidget(background, 1);
}

void ChangePinPage::render()
{
    // Each step passes its enum value as its index (Current 0, Choose 1, Confirm 2) with its own
    // title and hint; the busy flag, error and failure count are the same for all three.
    switch (m_step) {
    case Step::Current:
        m_steps->showStep(int(m_step), QStringLiteral("Enter current PIN"), QStringLiteral("The PIN you use to sign in"),
                          m_busy, m_error, m_failures);
        break;
    case Step::Choose:
        m_steps->showStep(int(m_step), QStringLiteral("Choose a new PIN"), QStringLiteral("4 digits, not easy to guess"),
                          m_busy, m_error, m_failures);
        break;
    case Step::Confirm:
        m_steps->showStep(int(m_step), QStringLiteral("Confirm new PIN"), QStringLiteral("Enter the new PIN again"),
                          m_busy, m_error, m_failures);
        break;
    }
}

void ChangePinPage::fail(QString message, Step step)
{
    m_error = std::move(message);
    // Incremented on every failure, local or from the service, and passed to showStep on each
    // render.
    ++m_failures;
    m_step = step;
}

QCoro::Task<void> ChangePinPage::onPin(QPointer<ChangePinPage> page, QString pin)
{
    // The dots stay filled while the change is sent.
    if (page && page->enter(pin))
        co_await page->send();
}

bool ChangePinPage::enter(const QString& pin)
{
    switch (m_step) {
    case Step::Current:
        // Checked only when the change is sent.
        m_currentPin = pin;
        m_error.reset();
        m_step = Step::Choose;
        break;
    case Step::Choose:
        // A new PIN equal to the current one is refused locally and the user stays on Choose; for
        // example current 1234 then new 1234 gives this error.
        if (pin == m_currentPin) {
            fail(QStringLiteral("Choose a different PIN."), Step::Choose);
        } else {
            m_newPin = pin;
            m_error.reset();
            m_step = Step::Confirm;
        }
        break;
    case Step::Confirm:
        // Returns before render(), and the caller goes straight on to send().
        if (pin == m_newPin)
            return true;
        // A mismatch goes back to Choose, not Confirm, so the new PIN is chosen again; the next
        // Choose overwrites m_newPin.
        fail(QStringLiteral("PINs didn't match. Choose your new PIN again."), Step::Choose);
        break;
    }
    render();
    return false;
}

QCoro::Task<bool> ChangePinPage::send()
{
    // Both PINs are captured by value, so the request sends the PINs as they were when it started.
    data::Session* session = m_session;
    return act<void>(this, m_session, {
        .call = [session, current = m_currentPin, next = m_newPin] { return session->changePin(current, next); },
        .busy = busyFlag(m_busy, [this] { render(); }),
        .done = [this] {
            platform::fireAndForget(showMessage(overlays(), QStringLiteral("PIN changed")), "PIN changed message");
            if (auto* nav = navigator())
                nav->closePage(this);
        },
        .failed = [this, session](std::exception_ptr failure) {
            const auto e = work::serviceError(failure);
            // When openWhenDeviceGone handles the error and returns true, this page does nothing
            // more.
            if (e && LoginPage::openWhenDeviceGone(this, session, *e))
                return;
            if (e) {
                // Only the code wrong_pin sends the user back to Current, since the stored current
                // PIN is the one at fault; any other service error restarts at Choose with the
                // service's message.
                fail(e->message, e->code == QStringLiteral("wrong_pin") ? Step::Current : Step::Choose);
            } else {
                // Not a service answer (an unreadable reply, say): the user tries again.
                qWarning("PIN change: failed outside the service call");
                fail(QStringLiteral("Something went wrong. Please try again."), Step::Choose);
            }
            render();
        },
        .endsSession = false,
        .leaves = true,
    });
}

}
