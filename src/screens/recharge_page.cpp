#include "screens/recharge_page.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "platform/gui/url_launcher.h"
#include "platform/safe_url.h"
#include "screens/bank_recharge_page.h"
#include "screens/shared/nav.h"
#include "toolkit/clock.h"
#include "toolkit/icons.h"
#include "toolkit/lifecycle.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/app_drawer.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/form_page.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/live_data.h"
#include "widgets/pin_pad.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <cmath>

namespace vornix::ui {
namespace {

// Nine amounts fill the three-column tile grid as three full rows; load() uses them when the
// service offers none.
const QList<qint64> kBuiltInPackages{50, 100, 500, 1000, 2500, 5000, 10000, 15000, 25000};
const QString kCouldNotOpen = QStringLiteral("Couldn't open PayHere. Tap \"Open payment page\" to try again.");

QString rateText(double rate)
{
    // Always two decimals: 0.35 gives "0.35" and 1.5 gives "1.50".
    return QString::number(rate, 'f', 2);
}

QPushButton* filledButton(const QString& text, const char* name)
{
    auto* b = new QPushButton(buttonText(text));
    b->setObjectName(QString::fromLatin1(name));
    setRole(b, "primary");
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton* outlinedButton(const QString& text, const char* name)
{
    auto* b = new QPushButton(buttonText(text));
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(48);
    b->setFont(pxFont(14.5, QFont::DemiBold));
    // The disabled rule matters because render() disables the bank button whenever the account is
    // inactive.
    b->setStyleSheet(StyleSheet(u"QPushButton").background(colors::surface).color(colors::navy).border(colors::navy, 1.5)
                         .radius(12).add(u"padding: 0 16px")
                         .rule(u"QPushButton:hover").background(colors::accentFill)
                         .rule(u"QPushButton:disabled").color(colors::faint).colorProperty(u"border-color", colors::idleLine));
    return b;
}

QPushButton* plainButton(const QString& text, const char* name)
{
    auto* b = new QPushButton(buttonText(text));
    b->setObjectName(QString::fromLatin1(name));
    setRole(b, "text");
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(pxFont(14, QFont::DemiBold));
    return b;
}

// One amount: "LKR", the amount and the SMS it buys; dark blue once selected.
class PackageTile : public QAbstractButton {
public:
    PackageTile(qint64 amount, std::optional<double> rate, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_amount(amount), m_rate(rate)
    {
        setCursor(Qt::PointingHandCursor);
        // Not checkable: selection lives in m_selected and the page sets it through setSelected,
        // so a click only emits clicked and select() decides whether the amount may be taken.
        setCheckable(false);
        setObjectName(QStringLiteral("package%1").arg(amount));
        setAccessibleName(QStringLiteral("LKR ") + fmtCount(amount));
        setAccessibleDescription(smsLine());
        // The extra height holds a third line with the SMS estimate; without a rate the tile has
        // two lines.
        setMinimumHeight(m_rate ? 78 : 62);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setProperty(kFocusRadiusProperty, 14.0);
        ringColour();
    }

    void setSelected(bool selected)
    {
        // Repaints only when the state really changes.
        if (selected != m_selected) {
            m_selected = selected;
            ringColour();
            update();
        }
    }
    bool selected() const { return m_selected; }
    QString smsLine() const
    {
        // Empty when there is no rate, which drops the third line from paintEvent's layout.
        // Example: 500 at a rate of 0.35 gives 1428.57, which smsFor floors to 1428.
        return m_rate ? QStringLiteral("≈ ") + fmtCount(RechargePage::smsFor(double(m_amount), *m_rate)) + QStringLiteral(" SMS")
                      : QString();
    }
    // The width of 100 is only a hint; the Expanding policy and the grid's equal column stretch
    // set the real width.
    QSize sizeHint() const override { return {100, minimumHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Insetting by half the 1.5 px pen keeps the outline inside the widget instead of clipped
        // at its edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
        const bool on = m_selected;
        // Disabled tiles (an inactive account or a checkout being started) are drawn at 45%
        // opacity.
        const double dim = isEnabled() ? 1.0 : 0.45;
        p.fillPath(shape, on ? withOpacity(colors::navy, dim) : colors::surface);
        if (!on) {
            p.setPen(QPen(colors::border, 1.5));
            p.drawPath(shape);
        }
        const QColor main = on ? colors::onDark : withOpacity(colors::nearBlack, dim);
        const QColor sub = on ? withAlpha(colors::onDark, 210) : withOpacity(colors::grey, dim);
        const QString sms = smsLine();
        const QFont small = pxFont(11, QFont::DemiBold);
        const QFont big = pxFont(17, QFont::Bold);
        const int hSmall = QFontMetrics(small).height();
        const int hBig = QFontMetrics(big).height();
        // Centres the text block vertically: with small and big line heights of 14 and 22 and an
        // SMS line, block is 14 + 22 + 16 = 52, so in a 78 px tile drawing starts at y = 13.
        const int block = hSmall + hBig + (sms.isEmpty() ? 0 : hSmall + 2);
        int y = (height() - block) / 2;
        p.setFont(small);
        p.setPen(sub);
        p.drawText(QRect(0, y, width(), hSmall), Qt::AlignCenter, QStringLiteral("LKR"));
        y += hSmall;
        p.setFont(big);
        p.setPen(main);
        p.drawText(QRect(4, y, width() - 8, hBig), Qt::AlignCenter, fmtCount(m_amount));
        y += hBig + 2;
        if (!sms.isEmpty()) {
            p.setFont(pxFont(11));
            p.setPen(sub);
            p.drawText(QRect(4, y, width() - 8, hSmall), Qt::AlignCenter, sms);
        }
        if (hasFocus()) {
            // The app style draws it only for focus that came from the keyboard.
            QStyleOptionFocusRect ring;
            ring.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &p, this);
        }
    }

private:
    // The style rings a control with light text in white: the selected tile is dark blue.
    void ringColour()
    {
        QPalette pal = palette();
        pal.setColor(QPalette::ButtonText, m_selected ? colors::onDark : colors::nearBlack);
        setPalette(pal);
    }

    qint64 m_amount;
    std::optional<double> m_rate;
    bool m_selected = false;
};

// A label on the left, its value on the right.
QWidget* summaryLine(const QString& label, QLabel** value, bool bold, const char* name)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(textLabel(label, pxFont(13.5, bold ? QFont::Bold : QFont::Normal), colors::slate), 1);
    *value = textLabel(QString(), pxFont(14, bold ? QFont::Bold : QFont::DemiBold), colors::nearBlack, {.name = name});
    (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The value label goes back through the out-parameter so the page can update it later, while
    // the row itself goes into the caller's layout.
    h->addWidget(*value);
    return row;
}

// The waiting, success and failure views: icon, title, text and full-width buttons, centred.
struct Centered {
    // The scroll area to add to the stack; buttons and extra are empty layouts below the text for
    // the caller to fill, extra coming above the buttons.
    QWidget* root;
    QVBoxLayout* buttons;
    QVBoxLayout* extra;
};
// titleOut is optional, so only a caller that changes the title later needs to keep it; in this
// file that is the failed view.
Centered centered(QWidget* icon, const QString& title, QLabel** text, const char* titleName, QLabel** titleOut = nullptr)
{
    auto* inner = new QWidget;
    auto* outer = new QVBoxLayout(inner);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* column = nestedLayout<QVBoxLayout>(12);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* t = textLabel(title, pxFont(20, QFont::Bold), colors::navy,
                        {.name = titleName, .wrap = true, .align = Qt::AlignHCenter});
    column->addWidget(t);
    if (titleOut)
        *titleOut = t;
    *text = textLabel(QString(), pxFont(14), colors::grey);
    (*text)->setAlignment(Qt::AlignHCenter);
    (*text)->setWordWrap(true);
    column->addWidget(*text);
    auto* extra = new QVBoxLayout;
    column->addLayout(extra);
    column->addSpacing(8);
    auto* buttons = nestedLayout<QVBoxLayout>(10);
    column->addLayout(buttons);
    auto* limit = new QHBoxLayout;
    limit->addStretch(1);
    auto* holder = new QWidget;
    // The holder caps the column at 460 px, and the 1/100/1 stretches centre it in wider windows.
    holder->setMaximumWidth(460);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    holder->setLayout(column);
    limit->addWidget(holder, 100);
    limit->addStretch(1);
    outer->addLayout(limit);
    outer->addStretch(1);
    return {glassScroll(inner), buttons, extra};
}

QWidget* leaveDialog()
{
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("leaveDialog"));
    auto* column = layoutOn<QVBoxLayout>(dialog, {24, 22, 24, 14}, 10);
    column->addWidget(textLabel(QStringLiteral("Leave this page?"), pxFont(19, QFont::Bold), colors::nearBlack,
                                {.name = "leaveTitle"}));
    auto* text = textLabel(
        QStringLiteral("If you already paid, your balance is still added — you can check it on the Billing page."),
        pxFont(14), colors::grey, {.name = "leaveText", .wrap = true});
    column->addWidget(text);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* stay = plainButton(QStringLiteral("Stay"), "leaveStay");
    auto* leave = plainButton(QStringLiteral("Leave"), "leaveGo");
    buttons->addWidget(stay);
    buttons->addWidget(leave);
    column->addLayout(buttons);
    // Each button closes the overlay it sits in with a Bool: Stay gives false and Leave gives
    // true, which runLeave reads as the decision.
    QObject::connect(stay, &QPushButton::clicked, stay, [stay] { toolkit::closeOverlay(stay, false); });
    QObject::connect(leave, &QPushButton::clicked, leave, [leave] { toolkit::closeOverlay(leave, true); });
    return dialog;
}

}

// ---------------------------------------------------------------------------- PaymentLauncher

PaymentLauncher& PaymentLauncher::instance()
{
    // A function-local static: built on first use, initialised once even with concurrent callers,
    // and shared by every caller.
    static PaymentLauncher launcher;
    return launcher;
}

QUrl PaymentLauncher::redirectUrl(const data::RechargeCheckout& checkout)
{
    QString base = siteBaseUrl();
    // A trailing slash is dropped so that joining the redirect path never gives a double slash.
    if (base.endsWith(u'/'))
        base.chop(1);
    const QByteArray json = QByteArray::fromStdString(checkout.toJson().dump());
    // As a URI component: only A-Z a-z 0-9 - _ . ! ~ * ' ( ) stay as they are.
    const QByteArray fragment = QUrl::toPercentEncoding(QString::fromUtf8(json), "!*'()");
    // StrictMode turns a malformed result into an invalid QUrl, which open() treats as a refusal.
    return QUrl::fromEncoded(base.toUtf8() + "/payhere-redirect.html#" + fragment, QUrl::StrictMode);
}

bool PaymentLauncher::acceptable(const data::RechargeCheckout& checkout)
{
    // The site's own base address must pass isSafeAddress first; otherwise no checkout is opened,
    // whatever its target.
    const QUrl site(siteBaseUrl(), QUrl::StrictMode);
    if (!platform::isSafeAddress(site))
        return false;
    const QUrl target(checkout.checkoutUrl, QUrl::StrictMode);
    // Rejected: unparsable targets, addresses without a host, and any carrying user info.
    if (!target.isValid() || target.host().isEmpty() || !target.userInfo().isEmpty())
        return false;
    // Any valid https target with a host and no user info passes.
    if (target.scheme() == u"https")
        return true;
    // The sandbox's gateway stand-in: loopback http, only beside a loopback http site.
    return target.scheme() == u"http" && platform::isLoopbackHost(target.host()) && site.scheme() == u"http"
           && platform::isLoopbackHost(site.host());
}

// Returns false without launching when the checkout is refused or the redirect address is invalid;
// otherwise it returns the launcher's own result for the in-app view.
QCoro::Task<bool> PaymentLauncher::open(data::RechargeCheckout checkout)
{
    if (!acceptable(checkout))
        co_return false;
    const QUrl url = redirectUrl(checkout);
    if (!url.isValid())
        co_return false;
    co_return co_await urlLauncher().open(url, platform::UrlLauncher::Mode::InAppView);
}

// ---------------------------------------------------------------------------- RechargePage

qint64 RechargePage::smsFor(double amount, double rate)
{
    // Written as !(rate > 0) so that a NaN rate, for which every comparison is false, also returns
    // 0, as do zero or negative rates and infinite inputs.
    if (!(rate > 0) || !std::isfinite(amount) || !std::isfinite(rate))
        return 0;
    const double q = amount / rate;
    // Zero or negative amounts end here with 0.
    if (!std::isfinite(q) || q <= 0)
        return 0;
    // Very large quotients are capped at 9.0e15 before conversion, which keeps the value inside
    // qint64's range.
    if (q >= 9.0e15)
        return qint64(9.0e15);
    // 7 / 0.07 comes out as 99.999…: a quotient that is whole up to rounding noise stays whole.
    const double nearest = std::round(q);
    // The tolerance is 1e-9 times the nearest whole number, but never less than 1e-9. For 100 at
    // 0.35, q is 285.71 and 286 is 0.29 away, far outside the tolerance, so the result is floored
    // to 285.
    if (std::fabs(q - nearest) <= 1e-9 * std::max(1.0, nearest))
        return qint64(nearest);
    return qint64(std::floor(q));
}

RechargePage::RechargePage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent), m_session(session), m_packages(kBuiltInPackages)
{
    setObjectName(QStringLiteral("RechargePage"));
    // Every timeout runs tick(), which calls check() until the wait limit passes.
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    build();
    // LiveData is given load() as its callback; its parent is this page, so no member keeps it.
    new LiveData(this, &m_session->api(), [this] { platform::fireAndForget(load(), "recharge reload"); });
    // Returning from the browser triggers an immediate check, but only while mounted and waiting.
    connect(&toolkit::Lifecycle::instance(), &toolkit::Lifecycle::resumed, this, [this] {
        // Back from the browser: ask at once.
        if (mounted() && m_phase == Phase::waiting)
            check();
    });
    render();
    connect(this, &toolkit::Page::mountedChanged, this, [this](bool mounted) {
        // std::exchange returns the old m_started and sets it to true, so this first load runs on
        // the first mount only.
        if (mounted && !std::exchange(m_started, true))
            platform::fireAndForget(load(), "recharge load");
        // Leaving the screen stops polling.
        if (!mounted)
            m_timer.stop();
    });
}

RechargePage::~RechargePage() = default;

QCoro::Task<bool> RechargePage::open(const QWidget* context, data::Session* session)
{
    auto* nav = toolkit::Navigator::of(context);
    if (!nav)
        co_return false;
    const toolkit::Outcome result = co_await nav->push(new RechargePage(session));
    // Only a Bool true counts as a completed recharge; in this file only the Done button on the
    // paid view closes with true, so Close, Leave and any other outcome give false.
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

void RechargePage::build()
{
    // The scaffold is given no session here (nullptr).
    m_frame.scaffold = new SmsScaffold(nullptr, DrawerPlace::other, std::nullopt, QStringLiteral("Recharge balance"),
                                 QStringLiteral("Top up your SMS balance"));

    // loadingBody ties the load state in m_frame to this scaffold and uses load() as the retry.
    const LoadingBody body = loadingBody(this, m_frame.scaffold, m_frame.loadState, [this] { return load(); },
                                         "recharge retry");
    m_frame.content = new QWidget;
    // The views are added below in the order choose, waiting, paid, failed, and render() picks one
    // by int(m_phase), so this order must match Phase.
    m_stack = new QStackedLayout(m_frame.content);
    body.layout->addWidget(m_frame.content, 1);

    // ---- choose
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("chooseView"));
    auto* column = layoutOn<QVBoxLayout>(inner, {16, 16, 16, 24}, 12);
    auto* balancePanel = new DashPanel(18);
    auto* bp = nestedLayout<QHBoxLayout>(12);
    bp->addWidget(iconLabel(u"account_balance_wallet", 26, colors::primary));
    auto* bc = nestedLayout<QVBoxLayout>(2);
    bc->addWidget(textLabel(QStringLiteral("Current balance"), pxFont(12.5, QFont::DemiBold), colors::grey));
    m_balance = textLabel(QString(), pxFont(22, QFont::Bold), colors::navy, {.name = "currentBalance"});
    bc->addWidget(m_balance);
    bp->addLayout(bc, 1);
    balancePanel->contentLayout()->addLayout(bp);
    column->addWidget(balancePanel);
    m_rateLine = textLabel(QString(), pxFont(13), colors::slate, {.name = "rateLine"});
    column->addWidget(m_rateLine);
    m_inactive = new AlertBox(false, QString());
    m_inactive->setObjectName(QStringLiteral("inactiveBox"));
    column->addWidget(m_inactive);
    column->addWidget(new GroupTitle(QStringLiteral("Choose an amount")));
    m_tiles = new QGridLayout;
    m_tiles->setSpacing(10);
    // Three equal columns; renderTiles places tile i at row i / 3, column i % 3.
    for (int c = 0; c < 3; ++c)
        m_tiles->setColumnStretch(c, 1);
    column->addLayout(m_tiles);

    m_summaryBox = new QWidget;
    m_summaryBox->setObjectName(QStringLiteral("rechargeSummary"));
    m_summaryBox->setAttribute(Qt::WA_StyledBackground);
    m_summaryBox->setStyleSheet(StyleSheet(u"QWidget#rechargeSummary").background(colors::accentTint).radius(14));
    auto* sb = layoutOn<QVBoxLayout>(m_summaryBox, {16, 12, 16, 12}, 6);
    // The "About" row widget is kept so render() can hide it when there is no rate.
    sb->addWidget(summaryLine(QStringLiteral("Recharge"), &m_sumRecharge, false, "sumRecharge"));
    m_sumAboutRow = summaryLine(QStringLiteral("About"), &m_sumAbout, false, "sumAbout");
    sb->addWidget(m_sumAboutRow);
    sb->addWidget(summaryLine(QStringLiteral("New balance"), &m_sumNew, true, "sumNewBalance"));
    column->addWidget(m_summaryBox);

    m_chooseError = new AlertBox(false, QString());
    m_chooseError->setObjectName(QStringLiteral("payError"));
    column->addWidget(m_chooseError);
    // render() sets its text and icon, which have three states.
    m_payButton = filledButton(QString(), "payButton");
    m_payButton->setIconSize(QSize(18, 18));
    connect(m_payButton, &QPushButton::clicked, this, [this] { pay(); });
    column->addWidget(m_payButton);
    auto* note = textLabel(
        QStringLiteral("You pay on PayHere's secure page (card, eZ Cash, mCash, bank). Your balance is added "
                       "as soon as PayHere confirms the payment."),
        pxFont(12), colors::grey, {.wrap = true});
    column->addWidget(note);
    auto* orRow = new QHBoxLayout;
    auto line = [] {
        auto* l = new QWidget;
        l->setFixedHeight(1);
        l->setStyleSheet(StyleSheet().background(colors::border));
        return l;
    };
    orRow->addWidget(line(), 1);
    orRow->addWidget(textLabel(QStringLiteral("or"), pxFont(12), colors::grey));
    orRow->addWidget(line(), 1);
    column->addLayout(orRow);
    m_bankButton = outlinedButton(QStringLiteral("Pay by bank transfer"), "bankTransfer");
    m_bankButton->setIcon(toolkit::Icons::icon(u"account_balance", colors::navy));
    m_bankButton->setIconSize(QSize(18, 18));
    connect(m_bankButton, &QPushButton::clicked, this, [this] { bankTransfer(); });
    column->addWidget(m_bankButton);
    auto* bankNote = textLabel(
        QStringLiteral("Transfer to our bank account and upload the slip. Your balance is added once our "
                       "team confirms it."),
        pxFont(12), colors::grey, {.wrap = true});
    column->addWidget(bankNote);
    column->addStretch(1);
    m_stack->addWidget(glassScroll(inner));

    // ---- waiting
    {
        auto* spinner = new BusySpinner(44, 4, colors::primary);
        spinner->setObjectName(QStringLiteral("waitSpinner"));
        Centered v = centered(spinner, QStringLiteral("Waiting for payment"), &m_waitText, "waitTitle");
        m_waitText->setObjectName(QStringLiteral("waitText"));
        m_waitError = new AlertBox(false, QString());
        m_waitError->setObjectName(QStringLiteral("waitError"));
        v.extra->addWidget(m_waitError);
        m_openAgain = filledButton(QStringLiteral("Open payment page"), "openPaymentPage");
        m_openAgain->setIcon(toolkit::Icons::icon(u"open_in_new", colors::onDark));
        connect(m_openAgain, &QPushButton::clicked, this, [this] {
            // Nothing happens before a checkout exists. The checkout is copied into the
            // coroutine's parameter, so it stays valid after the handler returns, and the launch
            // result is ignored.
            if (m_checkout)
                platform::fireAndForget(
                    [](data::RechargeCheckout c) -> QCoro::Task<void> { co_await PaymentLauncher::instance().open(c); }(
                        *m_checkout),
                    "open payment page");
        });
        auto* paid = outlinedButton(QStringLiteral("I've paid — check now"), "checkNow");
        connect(paid, &QPushButton::clicked, this, [this] { check(); });
        auto* other = plainButton(QStringLiteral("Choose a different amount"), "chooseAgain");
        connect(other, &QPushButton::clicked, this, [this] { restart(); });
        v.buttons->addWidget(m_openAgain);
        v.buttons->addWidget(paid);
        v.buttons->addWidget(other);
        v.root->setObjectName(QStringLiteral("waitingView"));
        m_stack->addWidget(v.root);
    }
    // ---- paid
    {
        Centered v = centered(iconLabel(u"check_circle", 64, colors::success), QStringLiteral("Recharge successful"), &m_doneText,
                              "doneTitle");
        m_doneText->setObjectName(QStringLiteral("doneText"));
        auto* done = filledButton(QStringLiteral("Done"), "doneButton");
        connect(done, &QPushButton::clicked, this, [this] {
            // Closing with true is what makes open() report a completed recharge.
            if (auto* nav = navigator())
                nav->closePage(this, true);
        });
        v.buttons->addWidget(done);
        v.root->setObjectName(QStringLiteral("paidView"));
        m_stack->addWidget(v.root);
    }
    // ---- failed
    {
        m_failIcon = iconLabel(u"error", 64, colors::dangerText);
        m_failIcon->setObjectName(QStringLiteral("failIcon"));
        // The title comes back through m_failTitle because render() switches it between cancelled
        // and failed.
        Centered v = centered(m_failIcon, QString(), &m_failText, "failTitle", &m_failTitle);
        m_failText->setObjectName(QStringLiteral("failText"));
        auto* again = filledButton(QStringLiteral("Try again"), "tryAgain");
        connect(again, &QPushButton::clicked, this, [this] { restart(); });
        auto* close = plainButton(QStringLiteral("Close"), "closeButton");
        connect(close, &QPushButton::clicked, this, [this] {
            if (auto* nav = navigator())
                nav->closePage(this, false);
        });
        v.buttons->addWidget(again);
        v.buttons->addWidget(close);
        v.root->setObjectName(QStringLiteral("failedView"));
        m_stack->addWidget(v.root);
    }
    m_frame.scaffold->setBody(body.widget);
}

void RechargePage::renderTiles()
{
    // Only a positive rate counts; a missing, zero or negative rate becomes none, so tiles show no
    // SMS line.
    const std::optional<double> rate =
        m_summary && m_summary->ratePerSms && *m_summary->ratePerSms > 0 ? m_summary->ratePerSms : std::nullopt;
    // Tiles are rebuilt only when the amounts or the rate change; otherwise the existing tiles
    // stay, and only their selection and enabled state are refreshed below.
    if (m_tilesShown != m_packages || m_tilesRate != rate) {
        while (QLayoutItem* item = m_tiles->takeAt(0)) {
            // takeAt(0) shifts the remaining items down each time and returns null once the grid
            // is empty; both the widget and its layout item are deleted.
            delete item->widget();
            delete item;
        }
        QWidget* previous = nullptr;
        for (int i = 0; i < m_packages.size(); ++i) {
            const qint64 amount = m_packages[i];
            auto* tile = new PackageTile(amount, rate);
            connect(tile, &QAbstractButton::clicked, this, [this, amount] { select(amount); });
            m_tiles->addWidget(tile, i / 3, i % 3);
            if (previous)
                setTabOrder(previous, tile);
            previous = tile;
        }
        // New tiles join the end of the focus chain: Tab goes over them in reading order, then
        // to the buttons under them.
        if (previous) {
            setTabOrder(previous, m_payButton);
            setTabOrder(m_payButton, m_bankButton);
        }
        m_tilesShown = m_packages;
        m_tilesRate = rate;
    }
    // Tiles are disabled with no summary, for an inactive account, and while a checkout request is
    // in flight.
    const bool enabled = m_summary && m_summary->active() && !m_starting;
    for (int i = 0; i < m_tiles->count(); ++i) {
        auto* tile = static_cast<PackageTile*>(m_tiles->itemAt(i)->widget());
        // Tiles were added in package order, so grid item i is package i; if the selected amount
        // is no longer offered, no tile is highlighted although m_selected still holds it.
        tile->setSelected(m_selected && m_packages.value(i) == *m_selected);
        tile->setEnabled(enabled);
    }
}

void RechargePage::render()
{
    // showContent returns false while there is no summary, leaving the load state or error in view
    // and skipping everything below.
    if (!m_frame.showContent(m_summary.has_value(), m_loadError))
        return;
    const data::BillingSummary& s = *m_summary;
    const bool active = s.active();
    // A rate of 0 stands for "no usable rate": it hides the rate line and the "About" row.
    const double rate = s.ratePerSms && *s.ratePerSms > 0 ? *s.ratePerSms : 0.0;

    // Each render also fills the hidden views, so a phase change only needs m_phase set and
    // render() called.
    m_stack->setCurrentIndex(int(m_phase));
    // choose
    m_balance->setText(fmtLkr(s.balance));
    m_rateLine->setVisible(rate > 0);
    if (rate > 0)
        m_rateLine->setText(QStringLiteral("Your rate: LKR ") + rateText(rate) + QStringLiteral(" / SMS"));
    m_inactive->setVisible(!active);
    // The message is set even while hidden, so it is already current when the box appears.
    m_inactive->setMessage(QStringLiteral("This account can't be recharged online (status: ")
                           + (s.status ? *s.status : QStringLiteral("unknown")) + QStringLiteral("). Please contact VORNIX."));
    renderTiles();
    m_summaryBox->setVisible(m_selected.has_value());
    if (m_selected) {
        const double amount = double(*m_selected);
        m_sumRecharge->setText(fmtLkr(amount));
        m_sumAboutRow->setVisible(rate > 0);
        if (rate > 0)
            m_sumAbout->setText(fmtCount(smsFor(amount, rate)) + QStringLiteral(" SMS"));
        // Example: a balance of 120 with 500 selected shows 620 as the new balance.
        m_sumNew->setText(fmtLkr(s.balance + amount));
    }
    // The same m_payError shows in the choose view or the waiting view, depending on the phase.
    m_chooseError->setVisible(m_payError.has_value() && m_phase == Phase::choose);
    m_chooseError->setMessage(m_payError.value_or(QString()));
    if (!m_selected) {
        m_payButton->setText(QStringLiteral("Choose an amount"));
        m_payButton->setIcon(QIcon());
    } else if (m_starting) {
        m_payButton->setText(QStringLiteral("Starting..."));
        m_payButton->setIcon(QIcon());
    } else {
        m_payButton->setText(buttonText(QStringLiteral("Pay ") + fmtLkr(double(*m_selected)) + QStringLiteral(" with PayHere")));
        m_payButton->setIcon(toolkit::Icons::icon(u"lock", colors::onDark));
    }
    // Pay needs a selection, no request in flight and an active account.
    m_payButton->setEnabled(m_selected.has_value() && !m_starting && active);
    m_bankButton->setEnabled(active);

    // waiting
    m_waitText->setText(QStringLiteral("Complete the payment of ") + fmtLkr(double(m_checkoutAmount))
                        + QStringLiteral(" on the PayHere page. This screen updates by itself once PayHere confirms it."));
    m_waitError->setVisible(m_payError.has_value() && m_phase == Phase::waiting);
    m_waitError->setMessage(m_payError.value_or(QString()));
    m_openAgain->setEnabled(m_checkout.has_value());

    // paid
    const double doneAmount = m_status && m_status->amount ? *m_status->amount : double(m_checkoutAmount);
    QString done = fmtLkr(doneAmount) + QStringLiteral(" was added to your balance.");
    if (m_status && m_status->balanceAfter)
        done += QStringLiteral("\nNew balance: ") + fmtLkr(*m_status->balanceAfter);
    if (m_status && m_status->invoiceNumber)
        done += QStringLiteral("\nInvoice ") + *m_status->invoiceNumber;
    m_doneText->setText(done);

    // failed
    const bool cancelled = m_status && m_status->cancelled();
    toolkit::Icons::apply(m_failIcon, cancelled ? u"cancel" : u"error", 64, colors::dangerText);
    m_failTitle->setText(cancelled ? QStringLiteral("Payment cancelled") : QStringLiteral("Payment failed"));
    const QString gateway = m_status && m_status->gatewayStatusMessage ? *m_status->gatewayStatusMessage : QString();
    // When the gateway sends a message it replaces the generic first sentence.
    m_failText->setText(!gateway.isEmpty() ? gateway + QStringLiteral("\nNo money was added to your balance.")
                                           : QStringLiteral("No money was added to your balance. You can try again."));
}

namespace {

// The balance and the amounts on offer.
struct Offer {
    data::BillingSummary summary;
    QList<qint64> packages;
};

QCoro::Task<Offer> offerOf(data::ApiClient* api)
{
    Offer offer;
    // A billing failure is not caught here, so the whole load fails and its error is shown.
    offer.summary = co_await api->billing();
    // The built-in amounts stand when the service offers none, whatever went wrong.
    std::optional<QList<qint64>> offered = co_await work::orNone(api->rechargePackages());
    // The built-in list is also used when the service returns an empty list.
    offer.packages = offered && !offered->isEmpty() ? std::move(*offered) : kBuiltInPackages;
    co_return offer;
}

}

QCoro::Task<void> RechargePage::load()
{
    // On a retry the old error is cleared and rendered first, so the load state replaces the error
    // while the request runs.
    if (m_loadError) {
        m_loadError.reset();
        render();
    }
    data::ApiClient* api = &m_session->api();
    return ui::load<Offer>(m_loads, this, m_session, {
        .call = [api] { return offerOf(api); },
        .apply = [this](Offer offer) {
            m_summary = std::move(offer.summary);
            m_packages = std::move(offer.packages);
            render();
        },
        .failed = failedInto(m_loadError, [this] { render(); }, m_summary),
        .failure = QStringLiteral("Failed to load your balance."),
    });
}

void RechargePage::select(qint64 amount)
{
    // The amount cannot change while a checkout is starting, outside the choose view, or for an
    // inactive or unloaded account.
    if (m_starting || m_phase != Phase::choose || !m_summary || !m_summary->active())
        return;
    m_selected = amount;
    render();
}

void RechargePage::pay()
{
    // The same guards as select(), plus a selection; a second tap while starting is ignored.
    if (!m_selected || m_starting || m_phase != Phase::choose || !m_summary || !m_summary->active())
        return;
    const qint64 amount = *m_selected;
    data::ApiClient* api = &m_session->api();
    platform::fireAndForget(act<data::RechargeCheckout>(this, m_session, {
        .call = [api, amount] { return api->rechargeCheckout(amount); },
        .busy = busyFlag(m_starting, [this] { m_payError.reset(); render(); }),
        .done = [this, amount](data::RechargeCheckout checkout) {
            m_checkout = checkout;
            m_checkoutAmount = amount;
            // Bumping the sequence makes check() ignore any status reply still in flight for an
            // earlier checkout.
            ++m_checkoutSeq;
            m_status.reset();
            m_phase = Phase::waiting;
            // tick() measures the wait limit from this moment.
            m_waitingSince = toolkit::Clock::now();
            render();
            // Polling starts before the page is opened, so status checks run even when opening
            // fails.
            startPolling();
            openCheckout(std::move(checkout));
        },
        .failed = [this](std::exception_ptr failure) { payFailed(failure); },
    }), "recharge pay");
}

void RechargePage::openCheckout(data::RechargeCheckout checkout)
{
    // Whether the platform refused the page or failed to ask, the wait goes on with the message.
    platform::fireAndForget(act<bool>(this, m_session, {
        .call = [checkout = std::move(checkout)] { return PaymentLauncher::instance().open(checkout); },
        .done = [this](bool opened) {
            // The wait goes on; only the message changes, pointing to "Open payment page".
            if (!opened)
                couldNotOpen();
        },
        .failed = [this](std::exception_ptr failure) { payFailed(failure); },
    }), "recharge payment page");
}

void RechargePage::payFailed(const std::exception_ptr& failure)
{
    // work::message takes the text from the failure, with the fixed sentence as the fallback.
    m_payError = work::message(failure, QStringLiteral("Unable to start payment. Please try again."));
    render();
}

void RechargePage::couldNotOpen()
{
    m_payError = kCouldNotOpen;
    render();
}

void RechargePage::startPolling()
{
    m_timer.start();
}

void RechargePage::stopPolling()
{
    m_timer.stop();
}

void RechargePage::tick()
{
    // Once more than kWaitLimitMs has passed since the checkout, the timer stops.
    if (m_waitingSince && m_waitingSince->msecsTo(toolkit::Clock::now()) > kWaitLimitMs) {
        // Only "I've paid" and a return to the program ask from here on.
        stopPolling();
        return;
    }
    check();
}

void RechargePage::check()
{
    // There is nothing to ask without a waiting checkout that has an order id.
    if (m_phase != Phase::waiting || !m_checkout || m_checkout->orderId().isEmpty())
        return;
    // The sequence is captured now and compared when the reply arrives.
    const quint64 seq = m_checkoutSeq;
    const QString orderId = m_checkout->orderId();
    data::ApiClient* api = &m_session->api();
    platform::fireAndForget(act<data::RechargeStatus>(this, m_session, {
        .call = [api, orderId] { return api->rechargeStatus(orderId); },
        .done = [this, seq](data::RechargeStatus status) {
            // Counts only while still waiting on this very checkout.
            if (m_phase != Phase::waiting || seq != m_checkoutSeq)
                return;
            m_status = std::move(status);
            setOutcome();
        },
        // The next poll asks again.
        .failed = [](std::exception_ptr) {},
    }), "recharge status");
}

void RechargePage::setOutcome()
{
    // A status that is neither paid nor failed leaves the phase at waiting, with polling still
    // running.
    if (m_status->paid())
        m_phase = Phase::paid;
    else if (m_status->failed())
        m_phase = Phase::failed;
    if (m_phase != Phase::waiting) {
        stopPolling();
        // The outcome shows instead of the question.
        if (m_leaveDialog)
            toolkit::closeOverlay(m_leaveDialog);
    }
    render();
}

void RechargePage::restart()
{
    stopPolling();
    m_phase = Phase::choose;
    m_checkout.reset();
    // Makes replies to checks still in flight for the abandoned checkout be ignored.
    ++m_checkoutSeq;
    m_status.reset();
    m_payError.reset();
    m_waitingSince.reset();
    render();
}

bool RechargePage::canPop()
{
    // Only the waiting phase asks before leaving; while waiting the pop is always refused, and
    // runLeave closes the page itself if the user confirms.
    if (m_phase != Phase::waiting)
        return true;
    // A dialog starts only when none is open, so repeated back presses do not stack dialogs.
    if (!m_leaveDialog)
        platform::fireAndForget(runLeave(QPointer<RechargePage>(this)), "leave recharge");
    return false;
}

QCoro::Task<void> RechargePage::runLeave(QPointer<RechargePage> page)
{
    auto* host = page->overlays();
    if (!host)
        co_return;
    QWidget* dialog = leaveDialog();
    page->m_leaveDialog = dialog;
    toolkit::DialogOptions options;
    // Focus starts on Stay, the choice that keeps the page.
    options.focus = dialog->findChild<QPushButton*>(QStringLiteral("leaveStay"));
    const toolkit::Outcome answer = co_await host->showDialog(dialog, options);
    // The page may be gone or unmounted by the time the dialog answers.
    if (!page || !page->mounted())
        co_return;
    // Only an explicit true from Leave closes the page; Stay or any other outcome keeps it.
    if (!(answer && answer->typeId() == QMetaType::Bool && answer->toBool()))
        co_return;
    // Polling stops before the page closes with false, so open() reports no recharge.
    page->stopPolling();
    if (auto* nav = page->navigator())
        nav->closePage(page, false);
}

void RechargePage::bankTransfer()
{
    // m_bankOpen stops a second bank page from opening while one is up; without a loaded, active
    // account the route is closed.
    if (m_bankOpen || !m_summary || !m_summary->active())
        return;
    platform::fireAndForget(runBank(QPointer<RechargePage>(this)), "bank transfer");
}

QCoro::Task<void> RechargePage::runBank(QPointer<RechargePage> page)
{
    auto* nav = page->navigator();
    if (!nav)
        co_return;
    page->m_bankOpen = true;
    // The current selection, which may be none, goes to the bank page; its outcome is ignored.
    co_await nav->push(new BankRechargePage(page->m_session, page->m_selected));
    // The flag is cleared only if this page still exists.
    if (page)
        page->m_bankOpen = false;
}

}
