/*
 * Shows the account's home screen: a set of message figures for an approved account, or a locked
 * panel for one that is not yet approved, with a setup-fee card when approval is pending.
 * SetupFeeCard fetches one fee invoice, maps it to one of four states and renders a badge, extra
 * lines and a pay or view button, then reloads after the payment route returns. DashboardPage
 * stacks a loader over a scrolling column that holds an error banner, the locked panel and the
 * figure sections, with a floating Send SMS button on top. When the page is first mounted, init
 * refreshes the session, syncs menus and, if the account is unlocked, runs four figure loads at
 * once before finishStart drops the loader and allows the activity timer. Every load reports
 * success through succeeded and failure through failed, and both share m_failures so that a
 * success clears only an error no newer than itself; render alone maps session, error and figure
 * state onto the widgets.
 */
#include "screens/dashboard_page.h"

#include "data/api_client.h"
#include "data/notifications.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/nav.h"
#include "screens/shared/page_work.h"
#include "toolkit/clock.h"
#include "toolkit/icons.h"
#include "toolkit/lifecycle.h"
#include "toolkit/navigator.h"
#include "widgets/app_drawer.h"
#include "widgets/dashboard/common.h"
#include "widgets/dashboard/delivery_status.h"
#include "widgets/dashboard/message_sections.h"
#include "widgets/dashboard/overview_section.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/live_data.h"
#include "widgets/paint_cache.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// Used for the setup-fee logs and for load failures that do not come from the service.
Q_LOGGING_CATEGORY(lcDashboard, "vornix.dashboard")

const QString kFailed = QStringLiteral("Failed to load dashboard.");
// Used twice: once for the scaffold's own subtitle label and once for the elided label that
// replaces it.
const QString kSubtitle = QStringLiteral("Here's what's happening with your messages");

// Sets a label's text only when it differs (a same text is free, but visibility is not).
void setShown(QWidget* w, bool shown)
{
    // isHidden() equal to `shown` means the widget's state disagrees with the wish (hidden but
    // wanted, or visible but not wanted), so setVisible runs only then; repeated renders with the
    // same state cause no show or hide events.
    if (w->isHidden() == shown)
        w->setVisible(shown);
}

}

// ---- SetupFeeCard ----

SetupFeeCard::SetupFeeCard(data::Session* session, QWidget* parent) : QWidget(parent), m_session(session)
{
    // The name lets the #setupFeeCard rule below match the card itself and not its child widgets.
    setObjectName(QStringLiteral("setupFeeCard"));
    // A plain QWidget paints a stylesheet background and border only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    // The strip's top corners take the card's 14 px radius, so its fill stays inside the card's
    // rounded top edge.
    setStyleSheet(StyleSheet(u"#setupFeeCard").background(colors::surface).border(colors::border).radius(14)
                      .rule(u"#feeStrip").background(colors::subtleFill)
                      .add(u"border-top-left-radius: 14px; border-top-right-radius: 14px")
                      .border(u"border-bottom", colors::border));
    // Zero side and top margins let the strip run edge to edge; the 14 px bottom margin pads under
    // the button.
    auto* column = layoutOn<QVBoxLayout>(this, {0, 0, 0, 14}, 0);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("feeStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(14, 10, 14, 10);
    // Wraps beside the badge in a narrow window rather than widen the card past it.
    auto* caption =
        textLabel(QStringLiteral("PAYMENT REQUIRED TO ACTIVATE"), pxFont(10.5, QFont::Bold, 0.8), colors::grey,
                  {.parent = strip});
    caption->setWordWrap(true);
    // Stretch 1 gives the caption all spare width, so the badge keeps its natural size at the
    // right.
    stripRow->addWidget(caption, 1);
    // The badge starts empty; render fills in its text and colour.
    m_badge = textLabel({}, pxFont(11, QFont::Bold), colors::grey, {.name = "feeBadge", .parent = strip});
    stripRow->addWidget(m_badge);
    column->addWidget(strip);

    auto* body = new QVBoxLayout;
    // The 14 px side margins line the body up with the strip's text.
    body->setContentsMargins(14, 12, 14, 0);
    body->setSpacing(6);
    auto* row = new QHBoxLayout;
    auto* names = nestedLayout<QVBoxLayout>(2);
    m_package = textLabel({}, pxFont(14, QFont::Bold), colors::nearBlack,
                          {.name = "feePackage", .wrap = true, .parent = this});
    m_number = textLabel({}, pxFont(12), colors::grey, {.name = "feeInvoiceNumber", .wrap = true, .parent = this});
    names->addWidget(m_package);
    names->addWidget(m_number);
    row->addLayout(names, 1);
    m_amount = textLabel({}, pxFont(15, QFont::Bold), colors::navy, {.name = "feeAmount", .parent = this});
    // Top alignment keeps the amount level with the package line when the names wrap onto more
    // lines.
    row->addWidget(m_amount, 0, Qt::AlignTop);
    body->addLayout(row);
    m_lines = textLabel({}, pxFont(12.5), colors::slate, {.name = "feeLines", .wrap = true, .parent = this});
    body->addWidget(m_lines);
    body->addSpacing(6);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("feeButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setMinimumHeight(42);
    // A guarded pointer goes to the coroutine, because the card can be destroyed while the payment
    // flow is open.
    connect(m_button, &QPushButton::clicked, this,
            [this] { platform::fireAndForget(openPayment(QPointer<SetupFeeCard>(this)), "setup-fee payment"); });
    body->addWidget(m_button);
    column->addLayout(body);

    // The card stays hidden until render has an invoice to show; the first fetch starts at once.
    hide();
    reload();
}

// Each call starts an independent load; m_loadSeq decides which answer is kept.
void SetupFeeCard::reload() { platform::fireAndForget(load(QPointer<SetupFeeCard>(this)), "setup-fee load"); }

QCoro::Task<void> SetupFeeCard::load(QPointer<SetupFeeCard> self)
{
    // The number is taken before the await. For example, two quick reloads get 1 and 2; if load 1
    // answers last, 1 != 2 and its answer is dropped.
    const int seq = ++self->m_loadSeq;
    // The client pointer is read before suspending, while `self` is known to be alive.
    data::ApiClient* api = &self->m_session->api();
    std::optional<data::FeeInvoice> invoice;
    // Hand-written: a card, not a page (no load sequence, no sign-in hand-off); a failure of any
    // kind, a 401 too, leaves it as it was and is logged by its kind.
    try {
        invoice = co_await api->setupFee();
    } catch (const data::ApiException& e) {
        // A failed load leaves the card as it was (the service's text is not logged).
        qCInfo(lcDashboard) << "setup fee not loaded, status" << e.status.value_or(0);
        // A failure without a status is logged as 0.
        co_return;
    } catch (const std::exception& e) {
        qCWarning(lcDashboard) << "setup fee unreadable:" << e.what();
        co_return;
    }
    // `self` is null if the card was destroyed during the await.
    if (!self || seq != self->m_loadSeq)
        co_return;
    // An empty answer makes render hide the card.
    self->m_invoice = std::move(invoice);
    self->render();
}

// The checks run in order of precedence: paid wins over any slip, and a pending slip wins over a
// rejected one. For example, a paid invoice with a pending slip is State::paid.
SetupFeeCard::State SetupFeeCard::stateOf(const data::FeeInvoice& invoice)
{
    if (invoice.invoice.status == u"paid")
        return State::paid;
    if (invoice.slip && invoice.slip->pending())
        return State::underReview;
    if (invoice.slip && invoice.slip->rejected())
        return State::slipRejected;
    return State::paymentDue;
}

// Empty while no invoice is loaded, even though the badge label may still hold earlier text.
QString SetupFeeCard::badgeText() const { return m_invoice ? m_badge->text() : QString(); }
QStringList SetupFeeCard::extraLines() const
{
    // Splitting an empty string would give one empty element, so the empty case returns an empty
    // list.
    return m_lines->text().isEmpty() ? QStringList() : m_lines->text().split(QLatin1Char('\n'));
}
// Undoes the && escaping done in render, so callers get the label as written.
QString SetupFeeCard::buttonText() const { return m_button->text().replace(QStringLiteral("&&"), QStringLiteral("&")); }

void SetupFeeCard::render()
{
    // With no invoice, the card is hidden and none of its labels are touched.
    if (!m_invoice) {
        hide();
        return;
    }
    const data::FeeInvoice& inv = *m_invoice;
    const State state = stateOf(inv);
    struct Look {
        const char* badge;
        QColor color;
    };
    // Picks the badge text and colour for the state; the badge background is the same colour at
    // low alpha.
    const Look look = state == State::paid          ? Look{"Paid", colors::success}
                      : state == State::underReview ? Look{"Under review", colors::info}
                      : state == State::slipRejected ? Look{"Slip rejected", colors::danger}
                                                     : Look{"Payment due", colors::warning};
    m_badge->setText(QString::fromLatin1(look.badge));
    m_badge->setStyleSheet(StyleSheet(u"QLabel").color(look.color).background(withAlpha(look.color, 26)).radius(9)
                               .add(u"padding: 3px 10px"));
    // With no package label, this reads "Package · Setup fee".
    m_package->setText(inv.packageLabel.value_or(QStringLiteral("Package")) + QStringLiteral(" · Setup fee"));
    m_number->setText(QStringLiteral("One-time · Invoice ") + inv.invoice.invoiceNumber);
    m_amount->setText(fmtLkr(inv.invoice.amount));

    // Each line on its own condition, so a paid invoice with a pending slip shows both.
    QStringList lines;
    // A rejected slip without a review note adds no line.
    if (inv.slip && inv.slip->rejected() && inv.slip->reviewNote)
        lines << QStringLiteral("Slip not accepted: ") + *inv.slip->reviewNote;
    if (inv.slip && inv.slip->pending())
        lines << QStringLiteral("We've received your bank slip and are verifying the payment.");
    if (inv.invoice.status == u"paid")
        lines << QStringLiteral("Setup fee received. Our team will activate your account shortly.");
    m_lines->setText(lines.join(QLatin1Char('\n')));
    // The label is hidden when there are no lines, so its empty space does not remain.
    m_lines->setVisible(!lines.isEmpty());

    // Only the rejected-slip and payment-due states ask for payment; paid and under-review get the
    // outlined "View payment" button.
    const bool pay = state == State::slipRejected || state == State::paymentDue;
    QString label = pay ? QStringLiteral("Pay ") + fmtLkr(inv.invoice.amount) : QStringLiteral("View payment");
    // QPushButton treats a single & as a mnemonic marker, so every & is doubled to show it
    // literally.
    m_button->setText(label.replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The bank icon appears only on the filled pay button.
    m_button->setIcon(pay ? toolkit::Icons::icon(u"account_balance", colors::onDark) : QIcon());
    m_button->setStyleSheet(pay ? StyleSheet(u"QPushButton").background(colors::navy).color(colors::onDark)
                                      .add(u"border: none").radius(10).add(u"font-weight: 700; padding: 0 16px")
                                : StyleSheet(u"QPushButton").background(colors::surface).color(colors::navy)
                                      .border(colors::navy).radius(10).add(u"font-weight: 700; padding: 0 16px"));
    show();
}

// Does nothing when the card is gone, when a payment flow is already open, or when no payment
// route is set.
QCoro::Task<void> SetupFeeCard::openPayment(QPointer<SetupFeeCard> self)
{
    // A second click while the payment page is open does nothing.
    if (!self || self->m_paymentOpen || !routes().setupFeePayment)
        co_return;
    // The flag is set before the await, so clicks during the flow return at the check above.
    self->m_paymentOpen = true;
    data::Session* session = self->m_session;
    co_await routes().setupFeePayment(self, session);
    // The card may have been destroyed while the payment page was open.
    if (!self)
        co_return;
    self->m_paymentOpen = false;
    // Fetches the invoice again, so a slip sent during the flow shows as under review.
    self->reload();
}

// ---- DashboardPage ----

QString DashboardPage::greeting(const QDateTime& now, const QString& name)
{
    // Hour boundaries: 11:59 is morning, 12:00 is afternoon, and 18:00 is evening.
    const int hour = now.time().hour();
    const QString greet = hour < 12   ? QStringLiteral("Good morning")
                          : hour < 18 ? QStringLiteral("Good afternoon")
                                      : QStringLiteral("Good evening");
    // Keeps the first word only, skipping repeated spaces: "  Ab  Cd " is trimmed to "Ab  Cd", and
    // section 0 gives "Ab".
    const QString first = name.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    // An empty or blank name gives the bare greeting, such as "Good evening".
    return first.isEmpty() ? greet : greet + QStringLiteral(", ") + first;
}

DashboardPage::DashboardPage(data::Session* session, int activityIntervalMs, QWidget* parent)
    : toolkit::Page(parent), m_session(session), m_api(&session->api()), m_intervalMs(activityIntervalMs)
{
    setObjectName(QStringLiteral("DashboardPage"));
    // Follows data changes first, so the listener is in place before the first load.
    m_live = new LiveData(this, m_api, [this] { platform::fireAndForget(runRefresh(this), "dashboard refresh"); });

    // The interval comes from the constructor; the timer is not started here but only through
    // updateTimer.
    m_timer.setInterval(m_intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DashboardPage::tick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new SmsScaffold(session, DrawerPlace::dashboard, std::nullopt, QString(), kSubtitle, this);
    layout->addWidget(m_scaffold);
    // The scaffold's refresh action and a live-data change both run the same refresh path.
    m_scaffold->setRefreshAction([this]() -> QCoro::Task<void> { return runRefresh(this); });
    // The title line and the subtitle, one line each, cut with an ellipsis at any width (the
    // bar's own labels are clipped once the bell and the refresh button leave them too little).
    QWidget* bar = m_scaffold->titleBar();
    m_title = new ElidedText(pxFont(18, QFont::Bold), colors::navy, Qt::AlignLeft | Qt::AlignVCenter, bar);
    m_title->setObjectName(QStringLiteral("dashboardTitle"));
    auto* subtitle = new ElidedText(pxFont(11.5), colors::grey, Qt::AlignLeft | Qt::AlignVCenter, bar);
    subtitle->setObjectName(QStringLiteral("dashboardSubtitle"));
    subtitle->setText(kSubtitle);
    // Swaps the named QLabel in the bar's layout for the elided text. The layout item returned by
    // replaceWidget is deleted, and the old label is only hidden, so it stays a child of the bar.
    // If no label has that name, nothing is swapped.
    const auto stand = [bar](const char* label, ElidedText* text) {
        // The Ignored horizontal policy lets the layout give the text less than its full width, so
        // it is elided instead of widening the bar.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        if (auto* old = bar->findChild<QLabel*>(QString::fromLatin1(label))) {
            delete bar->layout()->replaceWidget(old, text);
            old->hide();
        }
    };
    stand("titleText", m_title);
    stand("subtitleText", subtitle);
    if (auto* refresh = bar->findChild<QWidget*>(QStringLiteral("refreshButton")))
        refresh->setToolTip(QStringLiteral("Refresh"));
    if (routes().notificationBell) {
        // The bell factory may return null, and then nothing is inserted.
        if (QWidget* bell = routes().notificationBell(session, m_scaffold->titleBar())) {
            auto* row = static_cast<QHBoxLayout*>(m_scaffold->titleBar()->layout());
            auto* refresh = m_scaffold->titleBar()->findChild<QWidget*>(QStringLiteral("refreshButton"));
            // The bell goes just before the refresh button, or at the end of the row when there is
            // no refresh button.
            row->insertWidget(refresh ? row->indexOf(refresh) : row->count(), bell);
        }
    }

    // Index 0 is the loader and index 1 is the scroll area; render switches between them by these
    // indices.
    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("dashboardStack"));
    m_stack->setAttribute(Qt::WA_TranslucentBackground);

    // The loader.
    auto* loader = new QWidget;
    loader->setObjectName(QStringLiteral("dashboardLoader"));
    auto* loaderColumn = new QVBoxLayout(loader);
    loaderColumn->addStretch(1);
    auto* spinner = new LoadState;
    spinner->setFixedHeight(80);
    loaderColumn->addWidget(spinner);
    auto* loadingText = textLabel(QStringLiteral("Loading Dashboard"), pxFont(14, QFont::DemiBold), colors::slate,
                                  {.align = Qt::AlignHCenter, .parent = loader});
    loaderColumn->addWidget(loadingText);
    loaderColumn->addStretch(1);
    m_stack->addWidget(loader);

    // The figures, in a scrolling column under the panels' glass.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With horizontal scrolling off, the content is held to the viewport's width and wraps.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both the viewport and the scroll area's inner widget are made transparent, so the glass and
    // the backdrop show through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#dashboardScroll, QScrollArea#dashboardScroll > QWidget > QWidget"
                                         " { background: transparent; }"));
    auto* glass = new PanelGlass(0.86);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dashboardContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 96);  // room for the floating button
    column->setSpacing(0);

    // The banner and the 16 px under it come and go together.
    m_banner = new QWidget(content);
    // The 16 px gap is the bottom margin of m_banner's own layout, so hiding m_banner also removes
    // the gap.
    auto* bannerGap = new QVBoxLayout(m_banner);
    bannerGap->setContentsMargins(0, 0, 0, 16);
    auto* banner = new QWidget(m_banner);
    banner->setObjectName(QStringLiteral("dashboardBanner"));
    banner->setAttribute(Qt::WA_StyledBackground);
    banner->setStyleSheet(
        StyleSheet(u"#dashboardBanner").background(colors::dangerFill).border(colors::dangerBorder).radius(12));
    bannerGap->addWidget(banner);
    auto* bannerRow = layoutOn<QHBoxLayout>(banner, {12, 10, 12, 10}, 10);
    auto* wifi = new QLabel(banner);
    toolkit::Icons::apply(wifi, u"wifi_off", 18, colors::danger);
    bannerRow->addWidget(wifi, 0, Qt::AlignTop);
    m_bannerText = textLabel({}, pxFont(13, QFont::Medium), colors::dangerText,
                             {.name = "dashboardBannerText", .wrap = true, .parent = banner});
    bannerRow->addWidget(m_bannerText, 1);
    column->addWidget(m_banner);
    // The banner stays hidden until render has an error to show.
    m_banner->hide();

    // The locked panel.
    auto* locked = new DashPanel(24);
    locked->setObjectName(QStringLiteral("accountLocked"));
    // Kept as a plain widget pointer; render casts it back to DashPanel to add the fee card to its
    // column.
    m_lockedPanel = locked;
    auto* lockedColumn = locked->contentLayout();
    lockedColumn->setSpacing(0);
    m_lockedIcon = new QLabel(locked);
    // A 56 px square with a 28 px radius set in render draws as a circle.
    m_lockedIcon->setFixedSize(56, 56);
    m_lockedIcon->setAlignment(Qt::AlignCenter);
    lockedColumn->addWidget(m_lockedIcon, 0, Qt::AlignHCenter);
    lockedColumn->addSpacing(14);
    m_lockedHeading = textLabel({}, pxFont(18, QFont::Bold), colors::nearBlack,
                                {.name = "lockedHeading", .align = Qt::AlignHCenter, .parent = locked});
    lockedColumn->addWidget(m_lockedHeading);
    m_lockedCompany = textLabel({}, pxFont(13), colors::grey,
                                {.name = "lockedCompany", .wrap = true, .align = Qt::AlignHCenter, .parent = locked});
    lockedColumn->addSpacing(4);
    lockedColumn->addWidget(m_lockedCompany);
    lockedColumn->addSpacing(10);
    m_lockedMessage = textLabel({}, pxFont(13.5), colors::slate,
                                {.name = "lockedMessage", .wrap = true, .align = Qt::AlignHCenter, .parent = locked});
    lockedColumn->addWidget(m_lockedMessage);
    lockedColumn->addSpacing(22);
    column->addWidget(locked);
    locked->hide();

    // The sections.
    m_sections = new QWidget(content);
    m_sections->setObjectName(QStringLiteral("dashboardSections"));
    auto* sections = layoutOn<QVBoxLayout>(m_sections, {}, 0);
    m_overview = new OverviewSection;
    m_delivery = new DeliveryStatusSection;
    m_statistics = new MessageStatistics;
    m_senders = new SenderIdUsagePanel;
    m_split = new MessageTypeSplit;
    m_activity = new LiveActivity;
    // The sections are laid out in this order, with fixed gaps between them.
    sections->addWidget(m_overview);
    sections->addSpacing(28);
    sections->addWidget(m_delivery);
    sections->addSpacing(24);
    sections->addWidget(m_statistics);
    sections->addSpacing(16);
    sections->addWidget(m_senders);
    sections->addSpacing(16);
    sections->addWidget(m_split);
    sections->addSpacing(16);
    sections->addWidget(m_activity);
    column->addWidget(m_sections);
    column->addStretch(1);
    // Hidden until render knows whether the account is locked.
    m_sections->hide();

    glass->setContent(content);
    scroll->setWidget(glass);
    m_stack->addWidget(scroll);
    m_scaffold->setBody(m_stack);

    connect(m_overview, &OverviewSection::rechargeClicked, this,
            [this] { platform::fireAndForget(openRecharge(this), "recharge"); });
    // A range change updates only its own section, through chooseDeliveryDays or chooseChartDays.
    connect(m_delivery, &DeliveryStatusSection::daysChosen, this, &DashboardPage::chooseDeliveryDays);
    connect(m_statistics, &MessageStatistics::daysChosen, this, &DashboardPage::chooseChartDays);
    connect(m_activity, &LiveActivity::refreshClicked, this,
            [this] { platform::fireAndForget(loadActivity(), "activity"); });

    // Floats over the animated backdrop: its picture is kept between the backdrop's frames.
    m_sendButton = new CachedPushButton(QStringLiteral("Send SMS"));
    m_sendButton->setObjectName(QStringLiteral("sendSmsButton"));
    m_sendButton->setIcon(toolkit::Icons::icon(u"send", colors::onDark));
    m_sendButton->setIconSize(QSize(18, 18));
    m_sendButton->setCursor(Qt::PointingHandCursor);
    m_sendButton->setFixedHeight(52);
    m_sendButton->setFont(pxFont(14.5, QFont::Bold));
    m_sendButton->setStyleSheet(StyleSheet(u"QPushButton#sendSmsButton")
                                    .background(colors::navy).color(colors::onDark).add(u"border: none").radius(16)
                                    .add(u"padding: 0 20px")
                                    .rule(u"QPushButton#sendSmsButton:hover").background(colors::sendButtonHover));
    // openSendSms ignores clicks while a send page it opened is still recorded.
    connect(m_sendButton, &QPushButton::clicked, this, [this] { platform::fireAndForget(openSendSms(this), "send SMS"); });
    m_scaffold->setFloatingButton(m_sendButton);
    // Shown by render only after loading ends and only for an unlocked account.
    m_sendButton->hide();

    // The activity timer runs only while the page is in front of a running window and the
    // session is unlocked; it restarts when all of that holds again.
    connect(this, &toolkit::Page::onTopChanged, this, &DashboardPage::updateTimer);
    // A resume also reloads the overview, besides restarting the timer.
    connect(&toolkit::Lifecycle::instance(), &toolkit::Lifecycle::resumed, this, &DashboardPage::resumed);
    connect(&toolkit::Lifecycle::instance(), &toolkit::Lifecycle::paused, this, &DashboardPage::updateTimer);
    // A session change can lock or unlock the account or rename the user, so the timer and the
    // whole view are brought up to date.
    connect(session, &data::Session::changed, this, [this] {
        updateTimer();
        render();
    });

    // Lays out the initial state before any data has arrived.
    render();
    // Once on the stack: the drawer pushes the page after it has closed, and a quick session
    // refresh would otherwise find it not yet mounted and leave it loading for ever.
    whenFirstMounted([this] { platform::fireAndForget(init(this), "dashboard start"); });
}

// Stopping the timer first means no tick fires while the page is being torn down.
DashboardPage::~DashboardPage() { m_timer.stop(); }

// With no session info, the page counts as not locked.
bool DashboardPage::locked() const { return m_session->info() && m_session->info()->locked(); }

QString DashboardPage::titleLine() const
{
    // With no session info, the name is empty and the greeting has no name.
    const QString name = m_session->info() ? m_session->info()->user.name : QString();
    return greeting(toolkit::Clock::now(), name);
}

void DashboardPage::showEvent(QShowEvent* event)
{
    toolkit::Page::showEvent(event);
    // The parked notice is checked only on the first show in the page's lifetime.
    if (m_everShown)
        return;
    m_everShown = true;
    // After the first frame: a notice opened while no page could show it.
    QTimer::singleShot(0, this, &DashboardPage::openParkedNotice);
}

void DashboardPage::openParkedNotice()
{
    // The queued call can run after the page has left the stack.
    if (!mounted())
        return;
    data::NoticeCenter& notices = m_session->notices();
    if (!notices.pendingOpen())
        return;
    // The notice is taken out of the centre before it opens, so a later show cannot open it a
    // second time.
    const std::optional<data::AppNotice> notice = notices.takePendingOpen();  // cleared before it opens
    if (notice && routes().openNotice)
        routes().openNotice(this, m_session, *notice);
}

// Returns whether the caller should go on and load figures.
QCoro::Task<bool> DashboardPage::refreshSession(QPointer<DashboardPage> self, bool offlineBanner)
{
    data::Session* session = self->m_session;
    // Not a load of the page's own: most failures of the session's refresh still go on to the figures.
    auto refreshing = work::failureOf(session->refresh());
    const std::exception_ptr failure = (co_await std::move(refreshing)).failure;
    if (!self)
        co_return false;
    if (failure) {
        const std::optional<data::ApiException> e = work::serviceError(failure);
        // Outcomes: a non-service failure or a 401 goes to failed and stops; an offline failure
        // goes to failed only when offlineBanner is set and then continues; any other service
        // error is ignored and continues. init passes true, while runRefresh passes false and
        // leaves the banner to the figure loads.
        if (!e || e->status == 401 || (offlineBanner && e->offline))
            self->failed(failure);
        if (!e || e->status == 401)
            co_return false;
    }
    // Goes on only while the page is still on the stack.
    co_return self->mounted();
}

QCoro::Task<void> DashboardPage::init(QPointer<DashboardPage> self)
{
    data::Session* session = self->m_session;
    const bool goOn = co_await refreshSession(self, true);
    if (!goOn)
        co_return;
    // The menus are a nicety: a failed sync keeps the ones shown.
    platform::fireAndForget(work::succeeded(session->syncMenus()), "menu sync");
    // A locked account skips the figures, but finishStart still runs so the loader gives way to
    // the locked panel.
    if (!self->locked())
        co_await loadAll(self);
    // The page may have been destroyed during loadAll.
    if (self)
        self->finishStart();
}

void DashboardPage::finishStart()
{
    // failed can call this before init does; a second call repeats the same settings.
    if (!mounted())
        return;
    m_loading = false;
    // From here the timer may run, but updateTimer still checks that the page is on top, that the
    // app is not paused and that session info exists.
    m_timerWanted = true;
    render();
    updateTimer();
}

QCoro::Task<void> DashboardPage::refresh() { return runRefresh(this); }

QCoro::Task<void> DashboardPage::runRefresh(QPointer<DashboardPage> self)
{
    if (!self)
        co_return;
    // The figures' loads of a reload for a data change are one still, after the session's refresh.
    const bool change = LiveData::reloading();
    // Offline, the figures' own loads set the banner.
    const bool goOn = co_await refreshSession(self, false);
    if (!goOn)
        co_return;
    self->render();  // the locked state and the greeting may have changed
    if (self->locked())
        co_return;
    // The captured flag and a factory for the four loads go to asReload.
    auto all = LiveData::asReload(change, [self] { return loadAll(self); });
    co_await std::move(all);
}

// All four loads start before any is awaited, so they run at the same time; the fixed order of the
// awaits only makes loadAll finish after all four.
QCoro::Task<void> DashboardPage::loadAll(QPointer<DashboardPage> self)
{
    auto overview = self->loadOverview();
    auto activity = self->loadActivity();
    // The chart and delivery loads use the ranges chosen when they start.
    auto chart = self->loadChart(self->m_chartDays);
    auto delivery = self->loadDelivery(self->m_deliveryDays);
    co_await overview;
    co_await activity;
    co_await chart;
    co_await delivery;
}

// `since` is the failure count when a load started. For example, a load starts at 3, another load
// fails (4, banner shown), then the first succeeds with since 3 != 4, so the newer error stays.
void DashboardPage::succeeded(int since)
{
    if (m_error && since == m_failures) {
        m_error.reset();
        render();
    }
}

void DashboardPage::failed(std::exception_ptr error)
{
    // Rethrown, not work::serviceError: a failure outside the service is logged with its own text.
    try {
        std::rethrow_exception(error);
    } catch (const data::ApiException& e) {
        // A 401 signs out; an offline failure sets the banner and counts as a failure; other
        // service errors change nothing.
        if (e.status == 401) {
            signedOut();
        } else if (e.offline) {
            m_error = messageOr(e.message, kFailed);
            ++m_failures;
            render();
        }
        // Any other service error: the section keeps what it showed.
    } catch (const std::exception& e) {
        qCWarning(lcDashboard) << "dashboard load failed:" << e.what();
        m_error = kFailed;
        ++m_failures;
        // While the first load is still running, finishStart drops the loader, so the banner
        // replaces the spinner.
        if (m_loading)
            finishStart();
        else
            render();
    }
}

void DashboardPage::signedOut()
{
    // A late 401 for a page that left must not lock the next sign-in.
    if (!mounted())
        return;
    // The timer stops before the session locks, so no tick starts another load.
    m_timer.stop();
    m_session->lock();
    openSignIn(this, m_session);
}

// Each loader: the answer is applied only while the page is mounted, only when no newer one
// was applied, and (for the ranges) only when its range is still the one chosen.
template <typename Answer>
QCoro::Task<void> DashboardPage::loadFigures(LoadsInOrder& order, Load<Answer> what)
{
    // The failure count at the start goes to succeeded.
    const int since = m_failures;
    // Wraps the section's own apply, so every figure answer also clears an error that has gone
    // stale and re-renders the page.
    what.apply = [this, since, apply = std::move(what.apply)](Answer answer) {
        apply(std::move(answer));
        succeeded(since);
        render();
    };
    what.failedWith = [this](std::exception_ptr error) { failed(error); };
    // ui::load applies the mounted, newest-answer and current-range rules described above, using
    // the section's own order object.
    return ui::load<Answer>(order, this, m_session, std::move(what));
}

QCoro::Task<void> DashboardPage::loadOverview()
{
    data::ApiClient* api = m_api;
    return loadFigures<data::DashboardOverview>(m_overviewOrder, {
        .call = [api] { return api->dashboardOverview(); },
        .apply = [this](data::DashboardOverview overview) { m_overviewData = std::move(overview); },
    });
}

QCoro::Task<void> DashboardPage::loadActivity()
{
    // One activity load at a time: a tick or refresh while one runs starts none.
    if (m_activityRunning)
        co_return;
    m_activityRunning = true;
    QPointer<DashboardPage> self(this);
    // Taken for the same stale-error rule that loadFigures uses.
    const int since = m_failures;
    data::ApiClient* api = m_api;
    // With one load at a time, the newest started is the newest applied.
    // Named before the co_await (the g++ 12 note in platform/async.h).
    Load<QList<data::ActivityRow>> what{
        .call = [api] { return api->dashboardActivity(); },
        .apply = [this, since](QList<data::ActivityRow> rows) {
            m_activityRows = std::move(rows);
            succeeded(since);
            render();
        },
        .failedWith = [this](std::exception_ptr error) { failed(error); },
    };
    co_await ui::load<QList<data::ActivityRow>>(m_activityLoads, this, m_session, std::move(what));
    // Also off the stack, so a tick after the page's return loads again.
    if (self)
        self->m_activityRunning = false;
}

QCoro::Task<void> DashboardPage::loadChart(int days)
{
    data::ApiClient* api = m_api;
    return loadFigures<data::SendChart>(m_chartOrder, {
        .call = [api, days] { return api->dashboardChart(days); },
        .apply = [this, days](data::SendChart chart) {
            m_chart = std::move(chart);
            // The range the data belongs to is stored separately, so the chart stays labelled
            // correctly while a newer range loads.
            m_chartShownDays = days;
        },
        .current = [this, days] { return days == m_chartDays; },
    });
}

QCoro::Task<void> DashboardPage::loadDelivery(int days)
{
    data::ApiClient* api = m_api;
    return loadFigures<data::DeliveryStatus>(m_deliveryOrder, {
        .call = [api, days] { return api->deliveryStatus(days); },
        .apply = [this, days](data::DeliveryStatus status) {
            m_deliveryData = std::move(status);
            m_deliveryShownDays = days;
        },
        .current = [this, days] { return days == m_deliveryDays; },
    });
}

void DashboardPage::chooseChartDays(int days)
{
    m_chartDays = days;
    // Renders at once so the section shows the new choice before its data arrives.
    render();
    platform::fireAndForget(loadChart(days), "chart");
}

void DashboardPage::chooseDeliveryDays(int days)
{
    m_deliveryDays = days;
    render();
    platform::fireAndForget(loadDelivery(days), "delivery status");
}

void DashboardPage::updateTimer()
{
    // All four conditions must hold for the timer to run.
    const bool run = m_timerWanted && isOnTop() && !toolkit::Lifecycle::instance().isPaused() && m_session->info();
    // An active timer is left alone, because restarting it would reset its countdown.
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run)
        m_timer.stop();
}

void DashboardPage::tick()
{
    // A locked account does not poll for activity.
    if (!locked())
        platform::fireAndForget(loadActivity(), "activity tick");
}

void DashboardPage::resumed()
{
    // Resuming permits the timer again, even if finishStart has not run yet.
    m_timerWanted = true;
    m_timer.stop();  // restarts the 20 s from now
    updateTimer();
    // The overview is reloaded on resume, but not during the first load or while locked.
    if (!m_loading && !locked())
        platform::fireAndForget(loadOverview(), "overview on resume");
}

QCoro::Task<void> DashboardPage::openRecharge(QPointer<DashboardPage> self)
{
    if (!self)
        co_return;
    // Named before the co_await (the g++ 12 note in platform/async.h).
    auto recharging = rechargeFrom(self, self->m_session, &self->m_rechargeOpen);
    const bool recharged = co_await std::move(recharging);
    // Only a completed recharge reloads the overview.
    if (recharged)
        co_await self->loadOverview();
}

QCoro::Task<void> DashboardPage::openSendSms(QPointer<DashboardPage> self)
{
    // Opens at most one send page, and only when a sendSms route is set.
    if (!self || self->m_sendPage || !routes().sendSms)
        co_return;
    auto* nav = toolkit::Navigator::of(self);
    toolkit::Page* page = routes().sendSms(self->m_session);
    // Without a navigator, a created page is deleted instead of being left unowned; deleting null
    // does nothing.
    if (!nav || !page) {
        delete page;
        co_return;
    }
    // The page is recorded before the push, so clicks during the push hit the guard above.
    self->m_sendPage = page;
    co_await nav->push(page);
}

void DashboardPage::render()
{
    const bool isLocked = locked();
    m_title->setText(titleLine());
    // Refresh is disabled while the first load runs.
    if (auto* refresh = m_scaffold->titleBar()->findChild<QWidget*>(QStringLiteral("refreshButton")))
        refresh->setEnabled(!m_loading);
    // The loader shows at index 0 while loading, and the scroll area at index 1 afterwards.
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    setShown(m_sendButton, !m_loading && !isLocked);

    m_bannerText->setText(m_error.value_or(QString()));
    setShown(m_banner, m_error.has_value());

    setShown(m_lockedPanel, isLocked);
    setShown(m_sections, !isLocked);
    if (isLocked) {
        // locked() is true only when session info exists, so it is present here.
        const data::SessionInfo& info = *m_session->info();
        const bool rejected = info.accountStatus == QStringLiteral("rejected");
        const QColor color = rejected ? colors::danger : colors::warning;
        const QString icon = rejected ? QStringLiteral("block") : QStringLiteral("hourglass_top");
        // The icon name is kept as a property, so the pixmap and style are rebuilt only when the
        // name changes; the colour always follows the name.
        if (m_lockedIcon->property("vxIcon").toString() != icon) {
            m_lockedIcon->setProperty("vxIcon", icon);
            m_lockedIcon->setPixmap(toolkit::Icons::pixmap(icon, 28, color, devicePixelRatioF()));
            m_lockedIcon->setStyleSheet(StyleSheet().background(withAlpha(color, 31)).radius(28));
        }
        m_lockedHeading->setText(rejected ? QStringLiteral("Registration rejected") : QStringLiteral("Awaiting approval"));
        m_lockedCompany->setText(info.companyName.value_or(QString()));
        // The company line is hidden when the company name is missing or empty.
        setShown(m_lockedCompany, info.companyName.has_value() && !info.companyName->isEmpty());
        m_lockedMessage->setText(rejected
                                     ? QStringLiteral("Your registration was rejected. Please contact VORNIX.")
                                     : QStringLiteral("Your account is awaiting approval. Your dashboard will open once "
                                                      "our team approves it."));
        // The fee card exists only while awaiting approval. It is created on first need and starts
        // its fetch in its constructor, and it is deleted when the registration is rejected.
        if (!rejected && !m_feeCard) {
            m_feeCard = new SetupFeeCard(m_session, m_lockedPanel);
            static_cast<DashPanel*>(m_lockedPanel)->contentLayout()->addWidget(m_feeCard);
        } else if (rejected && m_feeCard) {
            delete m_feeCard;
            m_feeCard = nullptr;
        }
        // Returns early, so the figure sections are not fed while the account is locked.
        return;
    }
    // Unlocking removes the fee card.
    if (m_feeCard) {
        delete m_feeCard;
        m_feeCard = nullptr;
    }
    // The overview section is given the chart as well as the overview figures.
    m_overview->setData(m_overviewData, m_chart);
    // Until a delivery answer arrives, the chosen range is shown as the current one.
    m_delivery->setStatus(m_deliveryData, m_deliveryShownDays.value_or(m_deliveryDays));
    m_statistics->setChart(m_chart, m_chartShownDays.value_or(m_chartDays));
    m_senders->setSenders(m_overviewData.senderIds);
    m_split->setCounts(m_overviewData.transactional, m_overviewData.promotional);
    m_activity->setRows(m_activityRows);
}

}
