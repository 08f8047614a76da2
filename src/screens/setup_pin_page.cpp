/*
 * Runs the quick sign-in set-up as a small state machine over m_step: Choose takes a PIN, Confirm
 * compares it, and a match registers the device and asks the session which biometric check is
 * offered. build() creates both views once, and render() redraws them from the page's state (step,
 * busy flag, error, failure count, biometric kind), so each state change is followed by render().
 * Registration and the biometric switch run through act(), whose busy flag disables the buttons
 * while a call is in flight. Success, "Not now", skip and cancel all end in finish(), which closes
 * back to the settings or resets to the dashboard.
 */
#include "screens/setup_pin_page.h"

#include "screens/shared/page_work.h"
#include "screens/shared/pin_steps.h"

#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/theme.h"
#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/nav.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "widgets/brand_logo.h"
#include "widgets/comm_network.h"
#include "widgets/pin_pad.h"
#include "widgets/paint_cache.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// Gives the PIN view's finish button and the offer's "Not now" button the same flat, 14 px
// demi-bold look with a hand cursor.
QPushButton* textButton(const char* name, QWidget* parent = nullptr)
{
    auto* b = new CachedPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    setRole(b, "text");
    b->setFont(pxFont(14, QFont::DemiBold));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    return b;
}

// The white offer card: radius 16 with a light border.
class OfferCard : public QWidget {
public:
    explicit OfferCard(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("biometricOffer"));
        setMaximumWidth(420);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colors::border, 1));
        p.setBrush(colors::surface);
        // Inset by half a pixel so the 1 px border sits on whole pixels instead of being half cut
        // off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// A 76 px circle in the primary blue at 10 % behind the icon.
class IconBadge : public QLabel {
public:
    explicit IconBadge(QWidget* parent = nullptr) : QLabel(parent)
    {
        setObjectName(QStringLiteral("offerIcon"));
        setFixedSize(76, 76);
        setAlignment(Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors::primary, 0.10));
        // The circle is drawn first, so the label's icon painted by the base class lands on top of
        // it.
        p.drawEllipse(QRectF(rect()));
        // The painter is ended here because QLabel::paintEvent opens its own painter on this
        // widget, and two active painters on one device are not allowed.
        p.end();
        QLabel::paintEvent(event);
    }
};

}

// build() must run before render(), which reads the widgets it creates; the first render shows the
// Choose step.
SetupPinPage::SetupPinPage(data::Session* session, bool fromSettings, QWidget* parent)
    : toolkit::Page(parent), m_session(session), m_fromSettings(fromSettings)
{
    setObjectName(QStringLiteral("SetupPinPage"));
    build();
    render();
}

void SetupPinPage::build()
{
    lightPage(this);

    // The PIN steps.
    auto* pinView = m_pinView = new QWidget;
    pinView->setObjectName(QStringLiteral("pinSteps"));
    auto* pinColumn = layoutOn<QVBoxLayout>(pinView, {}, 0);
    pinColumn->addWidget(new BrandLogo(52), 0, Qt::AlignHCenter);
    pinColumn->addSpacing(18);
    m_steps = new PinSteps(QStringLiteral("setup"));
    // The callback hands onPin a QPointer rather than a bare this, so the coroutine sees null if
    // the page has been deleted.
    m_steps->pad()->setOnCompleted([this](QString pin) { return onPin(QPointer<SetupPinPage>(this), std::move(pin)); });
    pinColumn->addWidget(m_steps);
    pinColumn->addSpacing(8);
    m_finish = textButton("finishButton");
    // From the settings the page can be left, so the button cancels; after a sign-in it skips to
    // the dashboard. Both labels run finish().
    m_finish->setText(m_fromSettings ? QStringLiteral("Cancel") : QStringLiteral("Skip for now"));
    connect(m_finish, &QPushButton::clicked, this, &SetupPinPage::finish);
    pinColumn->addWidget(m_finish, 0, Qt::AlignHCenter);
    m_later = textLabel(QStringLiteral("You can set up a PIN later in Settings."), pxFont(12.5), colors::grey,
                        {.name = "laterHint", .wrap = true, .align = Qt::AlignCenter, .kind = LabelKind::cached});
    pinColumn->addSpacing(4);
    pinColumn->addWidget(m_later);
    // Only once it has its parent: shown before, it would be a window of its own.
    m_later->setVisible(!m_fromSettings);

    // The biometric offer.
    auto* offerView = m_offerView = new QWidget;
    auto* offerLayout = new QVBoxLayout(offerView);
    offerLayout->setContentsMargins(0, 0, 0, 0);
    auto* card = new OfferCard;
    auto* cardColumn = layoutOn<QVBoxLayout>(card, {24, 28, 24, 20}, 0);
    m_offerIcon = new IconBadge;
    cardColumn->addWidget(m_offerIcon, 0, Qt::AlignHCenter);
    cardColumn->addSpacing(18);
    m_offerTitle = textLabel({}, pxFont(20, QFont::Bold), colors::navy,
                             {.name = "offerTitle", .wrap = true, .align = Qt::AlignCenter, .kind = LabelKind::cached});
    cardColumn->addWidget(m_offerTitle);
    cardColumn->addSpacing(8);
    m_offerText = textLabel({}, pxFont(13.5), colors::grey,
                            {.name = "offerText", .wrap = true, .align = Qt::AlignCenter, .kind = LabelKind::cached});
    cardColumn->addWidget(m_offerText);
    cardColumn->addSpacing(22);
    m_enable = new QPushButton;
    m_enable->setObjectName(QStringLiteral("enableBiometric"));
    setRole(m_enable, "primary");
    m_enable->setFont(pxFont(14.5, QFont::DemiBold));
    m_enable->setMinimumHeight(48);
    m_enable->setCursor(Qt::PointingHandCursor);
    connect(m_enable, &QPushButton::clicked, this, &SetupPinPage::enableBiometric);
    cardColumn->addWidget(m_enable);
    cardColumn->addSpacing(6);
    m_notNow = textButton("notNow");
    m_notNow->setText(QStringLiteral("Not now"));
    connect(m_notNow, &QPushButton::clicked, this, &SetupPinPage::finish);
    cardColumn->addWidget(m_notNow, 0, Qt::AlignHCenter);
    offerLayout->addWidget(card);

    // One column holds both views, one of them hidden, so wrapped texts get their height.
    auto* column = new QWidget;
    column->setMaximumWidth(420);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(pinView);
    columnLayout->addWidget(offerView);

    auto* background = new NetworkBackground(this);
    background->setContent(centredScroll(column, 24));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(background);
}

// During the offer the PIN is already registered, so backing out is refused there even for a page
// pushed by the settings.
bool SetupPinPage::canPop() { return m_fromSettings && m_step != Step::Biometric; }

void SetupPinPage::render()
{
    const bool offer = m_step == Step::Biometric;
    // The pad that had the focus goes away with its view: the offer's first button takes it.
    const bool padHadFocus = offer && m_pinView->isVisible() && m_pinView->isAncestorOf(QApplication::focusWidget());
    m_pinView->setVisible(!offer);
    m_offerView->setVisible(offer);
    if (padHadFocus)
        m_enable->setFocus(Qt::OtherFocusReason);
    if (!offer) {
        const bool choose = m_step == Step::Choose;
        // int(m_step) gives 0 for Choose and 1 for Confirm; the busy flag, error and failure count
        // are passed through for the steps widget to draw.
        m_steps->showStep(int(m_step), choose ? QStringLiteral("Create a 4-digit PIN") : QStringLiteral("Confirm your PIN"),
                          choose ? QStringLiteral("Next time, sign in with this PIN instead of your password")
                                 : QStringLiteral("Enter the same PIN again"),
                          m_busy, m_error, m_failures);
    } else {
        const QString label = data::biometricLabel(m_biometricKind);
        // Face shows the face icon and every other kind the fingerprint icon; None never reaches
        // here, since the done handler finishes instead of moving to the offer.
        toolkit::Icons::apply(m_offerIcon, m_biometricKind == data::BiometricKind::Face ? u"face" : u"fingerprint", 40,
                              colors::primary);
        m_offerTitle->setText(QStringLiteral("Use ") + label + QStringLiteral("?"));
        m_offerText->setText(QStringLiteral("Sign in to VORNIX with ") + label
                             + QStringLiteral(". Your PIN still works if it doesn't."));
        m_enable->setText(QStringLiteral("Turn on ") + label);
    }
    // All three buttons are disabled while a call runs, so neither finish() nor a second request
    // can start mid-call.
    m_finish->setEnabled(!m_busy);
    m_enable->setEnabled(!m_busy);
    m_notNow->setEnabled(!m_busy);
}

void SetupPinPage::finish()
{
    // A page that has already left does nothing, so a late callback can't navigate from it.
    if (!mounted())
        return;
    if (m_fromSettings) {
        if (auto* nav = navigator())
            nav->closePage(this);
        return;
    }
    // openHome makes the dashboard the only page, so this page is not left underneath it.
    openHome(this, m_session);
}

// Static and handed a QPointer, so the check below catches a page deleted before the pad's
// callback ran.
QCoro::Task<void> SetupPinPage::onPin(QPointer<SetupPinPage> page, QString pin)
{
    // The dots stay filled while the PIN is registered.
    if (page && page->enter(pin))
        co_await page->registerPin(pin);
}

// Choose stores the PIN, clears the last error, moves to Confirm, redraws and returns false.
// Confirm with the same PIN returns true without redrawing, so the dots stay filled. Confirm with
// another PIN returns to Choose: 1234 then 1243 shows the mismatch error and raises m_failures
// from 0 to 1. The Biometric step ignores input.
bool SetupPinPage::enter(const QString& pin)
{
    if (m_step == Step::Choose) {
        m_firstPin = pin;
        m_error.reset();
        m_step = Step::Confirm;
    } else if (m_step != Step::Confirm) {
        return false;
    } else if (pin == m_firstPin) {
        return true;
    } else {
        backToChoose(QStringLiteral("PINs didn't match. Choose your PIN again."));
    }
    render();
    return false;
}

void SetupPinPage::backToChoose(QString message)
{
    m_error = std::move(message);
    // Mismatches and failed registrations raise the same count that is passed to the steps widget.
    ++m_failures;
    m_firstPin.reset();
    m_step = Step::Choose;
}

namespace {

// Registers the device, then asks which biometric check this computer offers.
QCoro::Task<data::BiometricKind> registered(data::Session* session, QString pin)
{
    // If setupPin throws, the biometric check is never asked and the whole task fails into
    // registerPin's failed handler.
    co_await session->setupPin(pin);
    co_return co_await session->biometrics().available();
}

}

QCoro::Task<bool> SetupPinPage::registerPin(const QString& pin)
{
    // The call lambda captures the session pointer and its own copy of the PIN, not this or the
    // reference parameter.
    data::Session* session = m_session;
    return act<data::BiometricKind>(this, m_session, {
        .call = [session, pin] { return registered(session, pin); },
        .busy = busyFlag(m_busy, [this] { render(); }),
        .done = [this](data::BiometricKind kind) {
            m_biometricKind = kind;
            // No biometric check on this computer, so there is nothing to offer: the page finishes
            // straight away.
            if (kind == data::BiometricKind::None) {
                finish();
                return;
            }
            m_step = Step::Biometric;
            // Cleared before drawing so the offer's buttons appear enabled.
            m_busy = false;
            render();
        },
        .failed = [this, session](std::exception_ptr failure) {
            const auto e = work::serviceError(failure);
            // A 401 means the session is no longer accepted: the sign-in page replaces this one
            // and the PIN steps are not reset.
            if (e && e->status == 401) {
                openSignIn(this, session, QStringLiteral("Please sign in again."));
                return;
            }
            if (!e) {
                // The service may have registered the device, but this computer could not keep
                // its secret: quick sign-in is not usable, so the user chooses again.
                qWarning("PIN set-up: failed outside the service call");
            }
            // The service's own message when there is one, else the fallback; either way the user
            // enters and confirms the PIN again.
            backToChoose(e ? e->message : QStringLiteral("Couldn't save your PIN on this computer. Please try again."));
            render();
        },
        .endsSession = false,
        .leaves = true,
    });
}

void SetupPinPage::enableBiometric()
{
    // A press while a call is running is ignored, so the service is asked only once.
    if (m_busy)
        return;
    data::Session* session = m_session;
    // Runs detached under the name "turn on biometrics"; the page learns the outcome only through
    // done and failed.
    platform::fireAndForget(act<void>(this, m_session, {
        .call = [session] { return session->setBiometric(true); },
        .busy = busyFlag(m_busy, [this] { render(); }),
        .done = [this] { finish(); },
        // Refused, failed or turned down by the service: the page finishes all the same.
        .failed = [this](std::exception_ptr failure) {
            if (!work::serviceError(failure))
                qWarning("PIN set-up: turning on biometrics failed outside the service call");
            finish();
        },
        .endsSession = false,
        .leaves = true,
    }), "turn on biometrics");
}

}
