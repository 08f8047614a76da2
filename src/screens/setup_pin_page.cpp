#include "screens/setup_pin_page.h"

#include "widgets/theme.h"
#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/nav.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "widgets/brand_logo.h"
#include "widgets/comm_network.h"
#include "widgets/pin_pad.h"
#include "widgets/paint_cache.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

QLabel* label(const char* name, const QFont& font, const QColor& color, QWidget* parent = nullptr)
{
    auto* l = new CachedLabel(parent);  // the backdrop's frames repaint it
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
        p.setBrush(Qt::white);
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
        p.drawEllipse(QRectF(rect()));
        p.end();
        QLabel::paintEvent(event);
    }
};

}

SetupPinPage::SetupPinPage(data::Session* session, bool fromSettings, QWidget* parent)
    : toolkit::Page(parent), m_session(session), m_fromSettings(fromSettings)
{
    setObjectName(QStringLiteral("SetupPinPage"));
    build();
    render();
}

void SetupPinPage::build()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colors::page);
    setPalette(pal);

    // The PIN steps.
    auto* pinView = m_pinView = new QWidget;
    pinView->setObjectName(QStringLiteral("pinSteps"));
    auto* pinColumn = new QVBoxLayout(pinView);
    pinColumn->setContentsMargins(0, 0, 0, 0);
    pinColumn->setSpacing(0);
    pinColumn->addWidget(new BrandLogo(52), 0, Qt::AlignHCenter);
    pinColumn->addSpacing(18);
    m_title = label("setupTitle", pxFont(21, QFont::Bold), colors::navy);
    pinColumn->addWidget(m_title);
    pinColumn->addSpacing(6);
    m_subtitle = label("setupSubtitle", pxFont(13.5), colors::grey);
    pinColumn->addWidget(m_subtitle);
    pinColumn->addSpacing(22);
    m_pad = new PinPad(false);
    m_pad->setOnCompleted([this](QString pin) { return onPin(QPointer<SetupPinPage>(this), std::move(pin)); });
    pinColumn->addWidget(m_pad);  // full width: its status line wraps at the text width
    pinColumn->addSpacing(8);
    m_finish = textButton("finishButton");
    m_finish->setText(m_fromSettings ? QStringLiteral("Cancel") : QStringLiteral("Skip for now"));
    connect(m_finish, &QPushButton::clicked, this, &SetupPinPage::finish);
    pinColumn->addWidget(m_finish, 0, Qt::AlignHCenter);
    m_later = label("laterHint", pxFont(12.5), colors::grey);
    m_later->setText(QStringLiteral("You can set up a PIN later in Settings."));
    m_later->setVisible(!m_fromSettings);
    pinColumn->addSpacing(4);
    pinColumn->addWidget(m_later);

    // The biometric offer.
    auto* offerView = m_offerView = new QWidget;
    auto* offerLayout = new QVBoxLayout(offerView);
    offerLayout->setContentsMargins(0, 0, 0, 0);
    auto* card = new OfferCard;
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 28, 24, 20);
    cardColumn->setSpacing(0);
    m_offerIcon = new IconBadge;
    cardColumn->addWidget(m_offerIcon, 0, Qt::AlignHCenter);
    cardColumn->addSpacing(18);
    m_offerTitle = label("offerTitle", pxFont(20, QFont::Bold), colors::navy);
    cardColumn->addWidget(m_offerTitle);
    cardColumn->addSpacing(8);
    m_offerText = label("offerText", pxFont(13.5), colors::grey);
    cardColumn->addWidget(m_offerText);
    cardColumn->addSpacing(22);
    m_enable = new QPushButton;
    m_enable->setObjectName(QStringLiteral("enableBiometric"));
    setRole(m_enable, "primary");
    m_enable->setFont(pxFont(14.5, QFont::DemiBold));
    m_enable->setMinimumHeight(48);
    m_enable->setCursor(Qt::PointingHandCursor);
    connect(m_enable, &QPushButton::clicked, this,
            [this] { platform::fireAndForget(enableBiometric(QPointer<SetupPinPage>(this)), "turn on biometrics"); });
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

bool SetupPinPage::canPop() { return m_fromSettings && m_step != Step::Biometric; }

void SetupPinPage::render()
{
    const bool offer = m_step == Step::Biometric;
    m_pinView->setVisible(!offer);
    m_offerView->setVisible(offer);
    if (!offer) {
        const bool choose = m_step == Step::Choose;
        m_title->setText(choose ? QStringLiteral("Create a 4-digit PIN") : QStringLiteral("Confirm your PIN"));
        m_subtitle->setText(choose ? QStringLiteral("Next time, sign in with this PIN instead of your password")
                                   : QStringLiteral("Enter the same PIN again"));
        // Each step gets a fresh pad.
        if (m_padStep != m_step) {
            m_pad->reset(m_failures);
            m_padStep = m_step;
        }
        m_pad->setBusy(m_busy);
        m_pad->setError(m_error);
        m_pad->setFailures(m_failures);
    } else {
        const QString label = data::biometricLabel(m_biometricKind);
        toolkit::Icons::apply(m_offerIcon, m_biometricKind == data::BiometricKind::Face ? u"face" : u"fingerprint", 40,
                              colors::primary);
        m_offerTitle->setText(QStringLiteral("Use ") + label + QStringLiteral("?"));
        m_offerText->setText(QStringLiteral("Sign in to VORNIX with ") + label
                             + QStringLiteral(". Your PIN still works if it doesn't."));
        m_enable->setText(QStringLiteral("Turn on ") + label);
    }
    m_finish->setEnabled(!m_busy);
    m_enable->setEnabled(!m_busy);
    m_notNow->setEnabled(!m_busy);
}

void SetupPinPage::finish()
{
    if (!mounted())
        return;
    if (m_fromSettings) {
        if (auto* nav = navigator())
            nav->closePage(this);
        return;
    }
    openHome(this, m_session);
}

QCoro::Task<void> SetupPinPage::onPin(QPointer<SetupPinPage> page, QString pin)
{
    if (!page)
        co_return;
    if (page->m_step == Step::Choose) {
        page->m_firstPin = pin;
        page->m_error.reset();
        page->m_step = Step::Confirm;
        page->render();
        co_return;
    }
    if (page->m_step != Step::Confirm)
        co_return;
    if (pin != page->m_firstPin) {
        page->m_error = QStringLiteral("PINs didn't match. Choose your PIN again.");
        ++page->m_failures;
        page->m_firstPin.reset();
        page->m_step = Step::Choose;
        page->render();
        co_return;
    }

    page->m_busy = true;
    page->render();
    data::Session* session = page->m_session;
    const auto backToChoose = [](SetupPinPage* p, QString message) {
        p->m_error = std::move(message);
        ++p->m_failures;
        p->m_firstPin.reset();
        p->m_step = Step::Choose;
    };
    try {
        co_await session->setupPin(pin);
        if (!page || !page->mounted())
            co_return;
        const data::BiometricKind kind = co_await session->biometrics().available();
        if (!page || !page->mounted())
            co_return;
        page->m_biometricKind = kind;
        if (kind == data::BiometricKind::None)
            page->finish();
        else
            page->m_step = Step::Biometric;
    } catch (const data::ApiException& e) {
        if (page && page->mounted()) {
            if (e.status == 401)
                openSignIn(page, session, QStringLiteral("Please sign in again."));
            else
                backToChoose(page, e.message);
        }
    } catch (...) {
        // The service may have registered the device, but this computer could not keep its
        // secret: quick sign-in is not usable, so the user chooses again.
        qWarning("PIN set-up: failed outside the service call");
        if (page && page->mounted())
            backToChoose(page, QStringLiteral("Couldn't save your PIN on this computer. Please try again."));
    }
    if (page && page->mounted()) {
        page->m_busy = false;
        page->render();
    }
}

QCoro::Task<void> SetupPinPage::enableBiometric(QPointer<SetupPinPage> page)
{
    if (!page || page->m_busy)
        co_return;
    page->m_busy = true;
    page->render();
    data::Session* session = page->m_session;
    try {
        // Refused, failed or turned down by the service: the page finishes all the same.
        co_await session->setBiometric(true);
    } catch (const data::ApiException&) {
    } catch (...) {
        qWarning("PIN set-up: turning on biometrics failed outside the service call");
    }
    // Busy stays set: the page is left.
    if (page)
        page->finish();
}

}
