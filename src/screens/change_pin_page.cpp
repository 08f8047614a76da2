#include "screens/change_pin_page.h"

#include "widgets/theme.h"
#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/login_page.h"
#include "screens/nav.h"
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

QLabel* label(const char* name, const QFont& font, const QColor& color)
{
    auto* l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QCoro::Task<void> showMessage(QPointer<toolkit::OverlayHost> host, QString text)
{
    if (host)
        co_await host->showMessage(text, {.durationMs = 4000});
}

}

ChangePinPage::ChangePinPage(data::Session* session, QWidget* parent) : toolkit::Page(parent), m_session(session)
{
    setObjectName(QStringLiteral("ChangePinPage"));
    build();
    render();
}

void ChangePinPage::build()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colors::page);
    setPalette(pal);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("changePinBar"));
    bar->setAutoFillBackground(true);
    bar->setPalette(pal);
    bar->setFixedHeight(56);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 16, 4);
    barLayout->setSpacing(4);
    m_back = new QToolButton(bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setIcon(toolkit::Icons::icon(u"arrow_back", colors::navy));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(44, 44);
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setCursor(Qt::PointingHandCursor);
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
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = label("changeTitle", pxFont(21, QFont::Bold), colors::navy);
    column->addWidget(m_title);
    column->addSpacing(6);
    m_subtitle = label("changeSubtitle", pxFont(13.5), colors::grey);
    column->addWidget(m_subtitle);
    column->addSpacing(22);
    m_pad = new PinPad(false);
    m_pad->setOnCompleted([this](QString pin) { return onPin(QPointer<ChangePinPage>(this), std::move(pin)); });
    column->addWidget(m_pad);  // full width: its status line wraps at the text width

    auto* background = new NetworkBackground;
    background->setContent(centredScroll(content, 16));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(background, 1);
}

void ChangePinPage::render()
{
    switch (m_step) {
    case Step::Current:
        m_title->setText(QStringLiteral("Enter current PIN"));
        m_subtitle->setText(QStringLiteral("The PIN you use to sign in"));
        break;
    case Step::Choose:
        m_title->setText(QStringLiteral("Choose a new PIN"));
        m_subtitle->setText(QStringLiteral("4 digits, not easy to guess"));
        break;
    case Step::Confirm:
        m_title->setText(QStringLiteral("Confirm new PIN"));
        m_subtitle->setText(QStringLiteral("Enter the new PIN again"));
        break;
    }
    // Each step gets a fresh pad; a failure that keeps the step shakes the same one.
    if (m_padStep != m_step) {
        m_pad->reset(m_failures);
        m_padStep = m_step;
    }
    m_pad->setBusy(m_busy);
    m_pad->setError(m_error);
    m_pad->setFailures(m_failures);
}

QCoro::Task<void> ChangePinPage::onPin(QPointer<ChangePinPage> page, QString pin)
{
    if (!page)
        co_return;
    switch (page->m_step) {
    case Step::Current:
        // Checked only when the change is sent.
        page->m_currentPin = pin;
        page->m_error.reset();
        page->m_step = Step::Choose;
        page->render();
        co_return;
    case Step::Choose:
        if (pin == page->m_currentPin) {
            page->m_error = QStringLiteral("Choose a different PIN.");
            ++page->m_failures;
        } else {
            page->m_newPin = pin;
            page->m_error.reset();
            page->m_step = Step::Confirm;
        }
        page->render();
        co_return;
    case Step::Confirm:
        break;
    }
    if (pin != page->m_newPin) {
        page->m_error = QStringLiteral("PINs didn't match. Choose your new PIN again.");
        ++page->m_failures;
        page->m_step = Step::Choose;
        page->render();
        co_return;
    }

    page->m_busy = true;
    page->render();
    data::Session* session = page->m_session;
    try {
        co_await session->changePin(page->m_currentPin, page->m_newPin);
        if (!page || !page->mounted())
            co_return;
        platform::fireAndForget(showMessage(page->overlays(), QStringLiteral("PIN changed")), "PIN changed message");
        if (auto* nav = page->navigator())
            nav->closePage(page);
    } catch (const data::ApiException& e) {
        if (page && page->mounted()) {
            if (e.deviceGone()) {
                resetTo(page, new LoginPage(session, e.message));
            } else {
                page->m_error = e.message;
                ++page->m_failures;
                page->m_step = e.code == QStringLiteral("wrong_pin") ? Step::Current : Step::Choose;
            }
        }
    } catch (...) {
        // Not a service answer (an unreadable reply, say): the user tries again.
        qWarning("PIN change: failed outside the service call");
        if (page && page->mounted()) {
            page->m_error = QStringLiteral("Something went wrong. Please try again.");
            ++page->m_failures;
            page->m_step = Step::Choose;
        }
    }
    if (page && page->mounted()) {
        page->m_busy = false;
        page->render();
    }
}

}
