/*
 * The unlock screen for a saved account: a greeting, an account card, a PIN pad with an optional
 * biometric key, and a button that leaves for password sign-in, all over an animated network
 * backdrop. The constructor builds the widgets and renders them from the session's saved account.
 * Once the page is first mounted, prepare asks which biometric kind the device offers, renders
 * again and may start a biometric check. The PIN and biometric routes both run through unlock,
 * which hands the session call to act with a busy flag. On success it opens home; a false answer
 * only clears busy; a failure records the service message and counts a failure, unless the login
 * page takes over. render copies m_busy, m_error, m_failures and the biometric kind into the
 * widgets, so the handlers call it after each change of state.
 */
#include "screens/unlock_page.h"

#include "screens/shared/page_work.h"

#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/theme.h"
#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/login_page.h"
#include "screens/shared/nav.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "widgets/brand_logo.h"
#include "widgets/comm_network.h"
#include "widgets/paint_cache.h"
#include "toolkit/accessibility.h"
#include "widgets/pin_pad.h"

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// The logo in a rounded dark tile with a faint border and an orange glow.
class LogoTile : public QWidget {
public:
    // kTile is the tile's side and kGlow the margin kept for the glow on every side, so the widget
    // is 76 + 2 × 22 = 120 px square.
    static constexpr int kTile = 76;
    static constexpr int kGlow = 22;

    // The tile takes no mouse input, so it never catches a click meant for the content around it.
    explicit LogoTile(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("unlockLogo"));
        setFixedSize(kTile + 2 * kGlow, kTile + 2 * kGlow);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_picture.draw(this, painter, 1, [this](QPainter& p) { paintTile(p); });
    }

private:
    void paintTile(QPainter& p)
    {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF tile(kGlow, kGlow, kTile, kTile);
        constexpr int steps = 12;
        // Layers run from the outermost (i = 12, grow 22, fall 0, so fully transparent) inward. At
        // i = 6 the layer grows by 11 with opacity 0.3 × 0.25 × 0.3 = 0.0225, and at i = 1 by
        // about 1.8 with about 0.076. The layers overlap, so the glow builds up toward the tile.
        // The radius 22 + grow keeps every corner concentric with the tile's.
        for (int i = steps; i >= 1; --i) {
            const double grow = kGlow * i / double(steps);
            const double fall = 1.0 - i / double(steps);
            p.setBrush(withOpacity(colors::secondary, 0.3 * fall * fall * 0.3));
            p.drawRoundedRect(tile.adjusted(-grow, -grow, grow, grow), 22 + grow, 22 + grow);
        }
        QLinearGradient fill(tile.topLeft(), tile.bottomRight());
        fill.setColorAt(0, colors::logoTileTop);
        fill.setColorAt(1, colors::logoTileBottom);
        p.setBrush(fill);
        p.setPen(QPen(withOpacity(colors::onDark, 0.12), 1));
        // The half-pixel inset puts the 1 px border on whole pixels instead of blurring it across
        // two.
        p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
        const qreal dpr = devicePixelRatioF();
        // The logo, 44 logical px, is made again when the pixel ratio changes, for example on a
        // move to another screen, and is otherwise reused.
        if (m_logo.isNull() || m_logo.devicePixelRatio() != dpr)
            m_logo = BrandLogo::pixmap(44, dpr);
        // The pixmap's size is in device pixels; dividing by the ratio gives the logical size used
        // to centre it in the tile.
        const QSizeF logical = QSizeF(m_logo.size()) / dpr;
        p.drawPixmap(QPointF(tile.center().x() - logical.width() / 2, tile.center().y() - logical.height() / 2), m_logo);
    }

    QPixmap m_logo;
    PaintCache m_picture;  // a dozen glow layers: drawn once, copied with every frame behind it
};

}

// The account being unlocked: avatar letter, username, name and a lock, on a translucent card.
class UnlockAccountCard : public QWidget {
public:
    // The width ranges from 240 to 320; a Fixed vertical policy holds the height to sizeHint,
    // which depends on whether a name is shown.
    explicit UnlockAccountCard(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("accountCard"));
        setMaximumWidth(320);
        setMinimumWidth(240);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Builds the accessible name. With name "Sam" and username "sam1" it reads "Signing in as Sam,
    // username sam1"; with a blank name, "Signing in as username sam1".
    void setAccount(const data::SavedAccount& account)
    {
        m_name = account.name.trimmed();
        m_username = account.username;
        QString label = QStringLiteral("Signing in as ");
        if (!m_name.isEmpty())
            label += m_name + QStringLiteral(", ");
        label += QStringLiteral("username ") + m_username;
        setAccessibleName(label);
        // The cached picture holds the old text, so it is dropped. updateGeometry is needed
        // because the height hint changes with the name.
        m_picture.invalidate();
        updateGeometry();
        update();
    }

    // 72 px leaves room for the third line (the name); 60 px fits caption and username only.
    QSize sizeHint() const override { return QSize(320, m_name.isEmpty() ? 60 : 72); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_picture.draw(this, painter, 1, [this](QPainter& p) { paintCard(p); });
    }

private:
    void paintCard(QPainter& p)
    {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withOpacity(colors::onDark, 0.14), 1));
        p.setBrush(withOpacity(colors::onDark, 0.08));
        p.drawRoundedRect(card, 14, 14);

        // The avatar is a circle of radius 18 whose left edge sits 14 px in, so its centre is at x
        // = 32, halfway down the card.
        const QPointF avatarCentre(14 + 18, height() / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors::secondary, 0.9));
        p.drawEllipse(avatarCentre, 18, 18);
        // The avatar letter comes from the name, else from the trimmed username; when both are
        // empty, a person icon is drawn instead.
        const QString source = !m_name.isEmpty() ? m_name : m_username.trimmed();
        const QRectF avatarBox(avatarCentre.x() - 18, avatarCentre.y() - 18, 36, 36);
        if (!source.isEmpty()) {
            p.setPen(colors::onDark);
            p.setFont(pxFont(16, QFont::Bold));
            // The first character, which may be a pair of UTF-16 units.
            const int len = source.at(0).isHighSurrogate() && source.size() > 1 ? 2 : 1;
            p.drawText(avatarBox, Qt::AlignCenter, source.left(len).toUpper());
        } else {
            p.drawPixmap(avatarBox.center() - QPointF(10, 10),
                         toolkit::Icons::pixmap(u"person", 20, colors::onDark, devicePixelRatioF()));
        }

        // Text begins 12 px after the avatar (32 + 18 + 12 = 62). On a 320 px card it gets 320 −
        // 62 − 18 − 28 = 212 px, leaving room for the lock and both side insets.
        const double textLeft = avatarCentre.x() + 18 + 12;
        const double lockSize = 18;
        const double textWidth = width() - textLeft - lockSize - 2 * 14;
        const QFont caption = pxFont(10.5, QFont::DemiBold, 0.8);
        const QFont user = pxFont(15.5, QFont::DemiBold);
        const QFont name = pxFont(12.5);
        const QFontMetricsF fc(caption), fu(user), fn(name);
        // The height of the whole text block, so that y below centres it vertically: caption, 2 px
        // gap, username, then 1 px gap and the name line only when a name exists.
        double total = fc.height() + 2 + fu.height();
        if (!m_name.isEmpty())
            total += 1 + fn.height();
        double y = (height() - total) / 2;
        p.setFont(caption);
        p.setPen(withOpacity(colors::onDark, 0.55));
        p.drawText(QRectF(textLeft, y, textWidth, fc.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("USERNAME"));
        y += fc.height() + 2;
        p.setFont(user);
        p.setPen(colors::onDark);
        p.drawText(QRectF(textLeft, y, textWidth, fu.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fu.elidedText(m_username, Qt::ElideRight, textWidth));
        y += fu.height() + 1;
        if (!m_name.isEmpty()) {
            p.setFont(name);
            p.setPen(withOpacity(colors::onDark, 0.65));
            p.drawText(QRectF(textLeft, y, textWidth, fn.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       fn.elidedText(m_name, Qt::ElideRight, textWidth));
        }
        p.drawPixmap(QPointF(width() - 14 - lockSize, (height() - lockSize) / 2),
                     toolkit::Icons::pixmap(u"lock_outline", int(lockSize), withOpacity(colors::onDark, 0.6),
                                            devicePixelRatioF()));
    }

    QString m_name;
    QString m_username;
    PaintCache m_picture;
};

// m_error starts as the incoming message, so a notice passed to the page appears on the pad's
// error line from the first render.
UnlockPage::UnlockPage(data::Session* session, std::optional<QString> message, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
    , m_message(std::move(message))
    , m_error(m_message)
{
    setObjectName(QStringLiteral("UnlockPage"));
    build();
    render();
    // The biometric kind is learnt once, when the page first joins the stack.
    whenFirstMounted([this] {
        // From the event loop, so a quick answer never navigates inside the navigator's own call.
        QTimer::singleShot(0, this, [this] { platform::fireAndForget(prepare(QPointer<UnlockPage>(this)), "unlock page"); });
    });
}

void UnlockPage::build()
{
    // The network fills the page behind the scroll area; both share grid cell 0,0 below.
    auto* network = new CommNetwork(this);
    network->setIntensity(0.5);
    network->setLight(false);
    network->setCenterY(0.32);
    network->setAnimate(true);  // it follows reduced motion by itself
    // The page's gradient and glow are drawn by the backdrop from a cached picture, so its
    // frames repaint nothing underneath.
    network->setBackdrop(&UnlockPage::paintBackdrop);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("unlockScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The scroll area, its viewport and the content are all made transparent, otherwise they would
    // paint over the backdrop.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("unlockContent"));
    inner->setAutoFillBackground(false);
    // Stretches above and below the column centre the content vertically when it is shorter than
    // the view, and let it scroll when it is taller.
    auto* column = layoutOn<QVBoxLayout>(inner, {20, 24, 20, 24}, 0);
    column->addStretch(1);

    column->addWidget(new LogoTile, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    m_greeting = textLabel({}, pxFont(22, QFont::Bold), colors::onDark,
                           {.name = "greeting", .wrap = true, .align = Qt::AlignCenter, .kind = LabelKind::cached});
    column->addWidget(m_greeting);
    column->addSpacing(6);
    m_hint = textLabel({}, pxFont(13.5), withOpacity(colors::onDark, 0.7),
                       {.name = "hint", .wrap = true, .align = Qt::AlignCenter, .kind = LabelKind::cached});
    column->addWidget(m_hint);
    column->addSpacing(18);
    m_account = new UnlockAccountCard;
    column->addWidget(m_account, 0, Qt::AlignHCenter);
    column->addSpacing(22);

    m_pad = new PinPad(true);
    // The callback hands its coroutine back to the pad instead of firing it off, so the pad can
    // wait for the PIN check to finish.
    m_pad->setOnCompleted([this](QString pin) { return unlockWithPin(QPointer<UnlockPage>(this), std::move(pin)); });
    m_biometricButton = new CachedToolButton;
    m_biometricButton->setObjectName(QStringLiteral("biometricButton"));
    m_biometricButton->setAutoRaise(true);
    // A key of the pad: a Tab stop as the others; a click takes no focus.
    m_biometricButton->setFocusPolicy(Qt::TabFocus);
    // A focus radius of 28 matches the 56 px round button, so the focus ring follows its shape.
    m_biometricButton->setProperty(kFocusRadiusProperty, 28);
    m_biometricButton->setIconSize(QSize(34, 34));
    m_biometricButton->setFixedSize(56, 56);
    m_biometricButton->setCursor(Qt::PointingHandCursor);
    m_biometricButton->setStyleSheet(StyleSheet(u"QToolButton").add(u"border: none").radius(28).add(u"background: transparent")
                                         .rule(u"QToolButton:pressed").background(withAlpha(colors::onDark, 36)));
    connect(m_biometricButton, &QToolButton::clicked, this,
            [this] { platform::fireAndForget(unlockWithBiometric(QPointer<UnlockPage>(this)), "biometric unlock"); });
    // The button becomes the pad's extra key, so it sits in the pad's grid.
    m_pad->setExtraKey(m_biometricButton);
    column->addWidget(m_pad);  // full width: its status line wraps at the text width
    column->addSpacing(8);

    m_password = new CachedPushButton(QStringLiteral("Sign in with password"));
    m_password->setObjectName(QStringLiteral("passwordSignIn"));
    m_password->setFlat(true);
    m_password->setCursor(Qt::PointingHandCursor);
    m_password->setFont(pxFont(14, QFont::DemiBold));
    m_password->setStyleSheet(StyleSheet(u"QPushButton").color(withAlpha(colors::onDark, 217))
                                  .add(u"border: none; background: transparent; padding: 8px 14px").radius(8)
                                  .rule(u"QPushButton:hover").background(colors::glassHover)
                                  .rule(u"QPushButton:disabled").color(withAlpha(colors::onDark, 90)));
    // Password sign-in replaces the stack with a new LoginPage through resetTo.
    connect(m_password, &QPushButton::clicked, this, [this] { resetTo(this, new LoginPage(m_session)); });
    column->addWidget(m_password, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false);  // setWidget turns it on; the backdrop must show through

    // network and scroll share one cell; scroll is added second, so it lies on top and the
    // animated network shows through its transparent background.
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(network, 0, 0);
    stack->addWidget(scroll, 0, 0);
}

// Biometrics are offered only when a saved account exists, that account has biometrics on, and the
// device reports a kind other than None.
bool UnlockPage::biometricOn() const
{
    const auto& saved = m_session->savedAccount();
    return saved && saved->biometric && m_biometricKind != data::BiometricKind::None;
}

void UnlockPage::render()
{
    const auto& saved = m_session->savedAccount();
    // For example "Welcome back, Sam"; with no saved account, just "Welcome back".
    QString greeting = QStringLiteral("Welcome back");
    if (saved)
        greeting += QStringLiteral(", ") + saved->firstName();
    m_greeting->setText(greeting);

    const bool bio = biometricOn();
    const QString label = data::biometricLabel(m_biometricKind);
    m_hint->setText(bio ? QStringLiteral("Use ") + label + QStringLiteral(" or enter your PIN")
                        : QStringLiteral("Enter your 4-digit PIN"));

    m_account->setVisible(saved.has_value());
    if (saved)
        m_account->setAccount(*saved);

    m_biometricButton->setVisible(bio);
    if (bio) {
        const bool face = m_biometricKind == data::BiometricKind::Face;
        m_biometricButton->setIcon(toolkit::Icons::icon(face ? u"face" : u"fingerprint", colors::onDark));
        toolkit::Accessibility::nameIcon(m_biometricButton, label);
    }
    // While an unlock runs, the biometric and password buttons are disabled, so no second action
    // starts.
    m_biometricButton->setEnabled(!m_busy);
    m_password->setEnabled(!m_busy);

    m_pad->setBusy(m_busy);
    m_pad->setError(m_error);
    m_pad->setFailures(m_failures);
}

// The backdrop runs dark, then night at 55 %, then dark again, top to bottom. The orange glow is
// centred on the top edge with a radius of 0.6 of the larger side: 600 px for a 1000 × 600 page.
void UnlockPage::paintBackdrop(QPainter& p, QSize size)
{
    QLinearGradient fill(QPointF(0, 0), QPointF(0, size.height()));
    fill.setColorAt(0, colors::darkBackdrop);
    fill.setColorAt(0.55, colors::nightSurface);
    fill.setColorAt(1, colors::darkBackdrop);
    p.fillRect(QRect(QPoint(), size), fill);
    // A soft orange glow across the top.
    const QPointF top(size.width() / 2.0, 0);
    const double r = std::max(size.width(), size.height()) * 0.6;
    QRadialGradient glow(top, r);
    glow.setColorAt(0, withOpacity(colors::secondary, 0.26));
    glow.setColorAt(1, Qt::transparent);
    p.fillRect(QRect(QPoint(), size), glow);
}

QCoro::Task<void> UnlockPage::prepare(QPointer<UnlockPage> page)
{
    // The session pointer is taken before the await, so reading it needs nothing from the page
    // afterwards.
    data::Session* session = page->m_session;
    const data::BiometricKind kind = co_await session->biometrics().available();
    // The page may have been destroyed or unmounted while the device answered; then nothing is
    // touched.
    if (!page || !page->mounted())
        co_return;
    page->m_biometricKind = kind;
    page->render();
    // A page opened with a message (a session that ended, a lock with a notice) waits for the user.
    if (page->biometricOn() && !page->m_message)
        co_await unlockWithBiometric(page);
}

namespace {

// This wraps the session's PIN unlock into a Task<bool> that answers true, so both routes fit
// act<bool>. A wrong PIN surfaces as an exception, which reaches the failed handler.
QCoro::Task<bool> unlockedWithPin(data::Session* session, QString pin)
{
    co_await session->unlockWithPin(pin);
    co_return true;
}

}

QCoro::Task<void> UnlockPage::unlockWithPin(QPointer<UnlockPage> page, QString pin)
{
    // The dots stay filled while the PIN is checked.
    if (page)
        co_await page->unlock(&pin);
}

QCoro::Task<void> UnlockPage::unlockWithBiometric(QPointer<UnlockPage> page)
{
    // The busy check stops a second biometric check while one runs, for example a click during the
    // automatic check started by prepare.
    if (!page || page->m_busy)
        co_return;
    // A refused or cancelled check answers false: no message, no failure.
    co_await page->unlock(nullptr);
}

QCoro::Task<bool> UnlockPage::unlock(const QString* pin)
{
    data::Session* session = m_session;
    // The call is made here, not in the awaiting coroutine (the g++ 12 note in platform/async.h).
    std::function<QCoro::Task<bool>()> call;
    // The PIN is copied into the lambda, so the call no longer depends on the string the pointer
    // refers to.
    if (pin)
        call = [session, pin = *pin] { return unlockedWithPin(session, pin); };
    else
        call = [session] { return session->unlockWithBiometric(); };
    return act<bool>(this, m_session, {
        .call = std::move(call),
        .busy = busyFlag(m_busy, [this] { m_error.reset(); render(); }),
        .done = [this, session](bool unlocked) {
            // On success openHome navigates away, so busy is left set and nothing is rendered
            // again.
            if (unlocked) {
                openHome(this, session);
                return;
            }
            // A false answer (refused or cancelled) only ends the busy state; m_error was already
            // cleared when busy began, so no message shows.
            m_busy = false;
            render();
        },
        .failed = [this, session](std::exception_ptr failure) {
            // serviceError gives the service's error, or nothing when the failure came from
            // elsewhere.
            const auto e = work::serviceError(failure);
            // When the device is no longer known to the service, the login page is opened instead
            // and this page shows nothing more.
            if (e && LoginPage::openWhenDeviceGone(this, session, *e))
                return;
            if (e) {
                m_error = e->message;
                // Each service failure raises the count that render passes to the pad.
                ++m_failures;
            } else {
                qWarning("unlock: failed outside the service call");
                // A failure outside the service call gets a general message and no added failure
                // count.
                m_error = QStringLiteral("Something went wrong while signing in. Please try again.");
            }
            render();
        },
        // Nothing to end: the page shows why the unlock failed.
        .endsSession = false,
        .leaves = true,
    });
}

}
