/*
 * Shows the account's sender IDs as lazily built cards, with per-status count tiles, status chips,
 * a type filter and one fee banner per unpaid invoice. The constructor builds the fixed widgets
 * once, and LiveData starts load(), which fills m_items or m_error and calls render(). render()
 * fills the tiles, chips, banners and cards from that one list and skips the rebuild when the list
 * and both filters match the last built snapshot. Request and Pay push another page through
 * runRequest/runPay, with m_opening blocking a second push. When that page closes, the list is
 * reloaded.
 */
#include "screens/sender_ids_page.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "platform/gui/url_launcher.h"
#include "platform/safe_url.h"
#include "screens/shared/nav.h"
#include "screens/shared/page_work.h"
#include "screens/request_sender_id_page.h"
#include "screens/sender_id_payment_page.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "widgets/app_drawer.h"
#include "widgets/chip_row.h"
#include "widgets/contact_widgets.h"
#include "widgets/bounded_label.h"
#include "widgets/dashboard/common.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/lazy_column.h"
#include "widgets/formats.h"
#include "widgets/list_panel.h"
#include "widgets/live_data.h"
#include "widgets/round_box.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QHash>
#include <QScrollArea>

#include <climits>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace vornix::ui {
namespace {

const QString kPath = QStringLiteral("/sender-ids");
// The order here is shared by the tiles, the chips, m_tileCounts and m_statusChips; render() reads
// the same index i from all of them.
const QStringList kStatuses{QStringLiteral("active"), QStringLiteral("pending"), QStringLiteral("suspended"),
                            QStringLiteral("rejected")};

// Converts to local time and formats with a fixed English (US) locale, so month names do not
// follow the system language: day, abbreviated month, four-digit year.
QString day(const QDateTime& t)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(t.toLocalTime(), QStringLiteral("d MMM yyyy"));
}

// QPushButton reads a single '&' as a mnemonic marker; doubling it shows the character itself, so
// "A & B" becomes "A && B".
QString escapeAmp(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

// The icon is set only for a non-empty name. The style sheet's radius is 10; the floating button
// later swaps each "10px" in this sheet for "16px".
QPushButton* filledButton(const QString& text, const QString& icon, const QColor& colour, int height, const char* name)
{
    auto* b = new QPushButton(escapeAmp(text));
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty())
        b->setIcon(toolkit::Icons::icon(icon, colors::onDark));
    b->setFixedHeight(height);
    b->setStyleSheet(StyleSheet(u"QPushButton").background(colour).color(colors::onDark).add(u"border: none").radius(10)
                         .add(u"padding: 0 16px; font-weight: 600"));
    return b;
}

// Returns the tile and hands its count label back through countOut, so render() can update the
// number without searching the tile. The count reads "0" until the first render with data.
QWidget* countTile(const QString& status, QLabel** countOut)
{
    const SenderStatusStyle style = senderStatusStyle(status);
    auto* tile = new RoundBox(colors::surface, 14, colors::border);
    tile->setObjectName(QStringLiteral("tile_") + status);
    auto* v = layoutOn<QVBoxLayout>(tile, {8, 10, 8, 10}, 2);
    auto* icon = new QLabel;
    toolkit::Icons::apply(icon, style.icon, 18, style.colour);
    auto* count = textLabel(QStringLiteral("0"), pxFont(20, QFont::Bold), colors::nearBlack, {.name = "tileCount"});
    auto* label = textLabel(style.label, pxFont(11), colors::grey, {.name = "tileLabel"});
    // A minimum width of 1 lets a long label shrink its tile, so the four stretch-1 tiles keep
    // equal shares of the row.
    label->setMinimumWidth(1);
    v->addWidget(icon);
    v->addWidget(count);
    v->addWidget(label);
    *countOut = count;
    return tile;
}

}

SenderStatusStyle senderStatusStyle(const QString& status)
{
    if (status == u"active")
        return {QStringLiteral("Active"), colors::success, QStringLiteral("verified")};
    if (status == u"pending")
        return {QStringLiteral("Pending"), colors::warning, QStringLiteral("schedule")};
    if (status == u"suspended")
        return {QStringLiteral("Suspended"), colors::attention, QStringLiteral("block")};
    if (status == u"rejected")
        return {QStringLiteral("Rejected"), colors::danger, QStringLiteral("cancel")};
    // An unknown status keeps its raw text as the label, with grey and a question icon, so new
    // service values still render.
    return {status, colors::grey, QStringLiteral("help_outline")};
}

bool nocLinkAllowed(const QString& link, const QString& serviceBase)
{
    // StrictMode makes a malformed link fail isValid() instead of being parsed loosely.
    const QUrl url(link, QUrl::StrictMode);
    if (link.trimmed().isEmpty() || !url.isValid() || !platform::isSafeAddress(url))
        return false;
    // Loopback http is the sandbox's; it counts only while the service is there too.
    if (url.scheme() == u"https")
        return true;
    // Any scheme other than https that passed isSafeAddress is allowed only when the service
    // base's host is loopback. An http link is therefore rejected against a remote service.
    return platform::isLoopbackHost(QUrl(serviceBase).host());
}

SenderIdsPage::SenderIdsPage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent), m_session(session)
{
    setObjectName(QStringLiteral("SenderIdsPage"));
    // build() must run before render(), which uses m_fab, the tiles and the chips; this first
    // render shows the loading state and hides the button.
    build();
    render();
    // load() is started without awaiting it. A failure is reported under the given label instead
    // of propagating.
    LiveData::whileMounted(this, &m_session->api(), [this] { platform::fireAndForget(load(), "sender ids load"); });
}

void SenderIdsPage::build()
{
    m_frame.scaffold = new SmsScaffold(m_session, DrawerPlace::other, kPath, QStringLiteral("Sender IDs"),
                                 QStringLiteral("Register the names your messages come from"));
    // Refresh returns the load task itself, so the scaffold can await the reload; the retry on the
    // loading body does the same.
    m_frame.scaffold->setRefreshAction([this] { return load(); });

    const LoadingBody body = loadingBody(this, m_frame.scaffold, m_frame.loadState, [this] { return load(); },
                                         "sender ids retry");

    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("senderContent"));
    QScrollArea* scroll = clearScroll(inner, "senderScroll");
    m_frame.content = scroll;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 96);  // room for the floating button
    column->setSpacing(0);

    m_banners = new QVBoxLayout;
    m_banners->setSpacing(0);
    column->addLayout(m_banners);

    auto* tiles = nestedLayout<QHBoxLayout>(8);
    for (const QString& status : kStatuses) {
        QLabel* count = nullptr;
        // Stretch 1 on every tile splits the row evenly among the four statuses.
        tiles->addWidget(countTile(status, &count), 1);
        m_tileCounts << count;
    }
    column->addLayout(tiles);
    column->addSpacing(14);

    auto* chipRow = new ChipRow;
    chipRow->setObjectName(QStringLiteral("statusChips"));
    m_allChip = new CountChip(QStringLiteral("All"), 0, true, colors::accent);
    m_allChip->setObjectName(QStringLiteral("chip_all"));
    connect(m_allChip, &QAbstractButton::clicked, this, [this] { setStatusFilter(std::nullopt); });
    chipRow->addChip(m_allChip);
    for (const QString& status : kStatuses) {
        const SenderStatusStyle style = senderStatusStyle(status);
        auto* chip = new CountChip(style.label, 0, false, style.colour);
        chip->setObjectName(QStringLiteral("chip_") + status);
        connect(chip, &QAbstractButton::clicked, this, [this, status] {
            // Pressing the chip that is already the filter clears it, so a chip toggles between
            // its status and All.
            setStatusFilter(m_statusFilter == status ? std::nullopt : std::optional<QString>(status));
        });
        chipRow->addChip(chip);
        m_statusChips << chip;
    }
    column->addWidget(chipRow);
    column->addSpacing(10);

    m_typeControl = new Segmented({{QString(), QStringLiteral("All types")},
                                   {QStringLiteral("Transactional"), QStringLiteral("Transactional")},
                                   {QStringLiteral("Promotional"), QStringLiteral("Promotional")}},
                                  QString(), true);
    m_typeControl->setObjectName(QStringLiteral("typeFilter"));
    connect(m_typeControl, &Segmented::changed, this, [this](const QVariant& v) {
        const QString type = v.toString();
        // The empty value of the "All types" segment maps to no type filter; any other value must
        // equal an item's type exactly.
        m_typeFilter = type.isEmpty() ? std::nullopt : std::optional<QString>(type);
        render();
    });
    column->addWidget(m_typeControl);
    column->addSpacing(14);

    auto* empty = new EmptyNote(
        QStringLiteral("badge"), QStringLiteral("No Sender IDs yet"),
        QStringLiteral("Request a Sender ID — the name your SMS come from — with a signed NOC letter."),
        EmptyNote::panel(colors::primary, 17, 10));
    empty->setObjectName(QStringLiteral("emptyPanel"));
    auto* emptyRequest = filledButton(QStringLiteral("Request Sender ID"), QString(), colors::navy, 44, "emptyRequest");
    connect(emptyRequest, &QPushButton::clicked, this, [this] { request(); });
    empty->column()->addWidget(emptyRequest);
    auto* noMatch = textLabel(QStringLiteral("No Sender IDs match."), pxFont(14), colors::grey,
                              {.name = "noMatch", .align = Qt::AlignHCenter});
    noMatch->setContentsMargins(0, 40, 0, 40);
    // CardList gets both the empty panel and the no-match label. Which one it shows depends on the
    // total and the passing counts given to show() in render().
    m_cards = new CardList(column, scroll, empty, noMatch, this);
    // Banners are also built lazily, inside m_banners, as the scroll area reaches them.
    m_lazyBanners = new LazyColumn(m_banners, scroll, this);
    body.layout->addWidget(scroll, 1);
    m_frame.scaffold->setBody(body.widget);

    auto* fab = filledButton(QStringLiteral("Request Sender ID"), QStringLiteral("add"), colors::navy, 48, "requestSenderId");
    // Only the radius changes, so the floating button is rounder than the other filled buttons
    // with the same colours and padding.
    fab->setStyleSheet(fab->styleSheet().replace(QStringLiteral("10px"), QStringLiteral("16px")));
    connect(fab, &QPushButton::clicked, this, [this] { request(); });
    m_fab = fab;
    m_frame.scaffold->setFloatingButton(fab);
}

// Builds one banner for an unpaid invoice; names is the comma-joined list of sender IDs on that
// invoice.
QWidget* SenderIdsPage::feeBanner(const data::FeeInvoiceRef& invoice, const QString& names)
{
    auto* holder = new QWidget;
    auto* spaced = new QVBoxLayout(holder);
    // The 12px bottom margin on a plain holder spaces stacked banners apart without padding the
    // coloured box itself.
    spaced->setContentsMargins(0, 0, 0, 12);
    auto* banner = new RoundBox(colors::attentionFill, 14, colors::attentionBorder);
    banner->setObjectName(QStringLiteral("feeDueBanner"));
    spaced->addWidget(banner);
    auto* h = layoutOn<QHBoxLayout>(banner, {14, 12, 12, 12}, 12);
    auto* icon = new QLabel;
    toolkit::Icons::apply(icon, u"receipt_long", 22, colors::attentionStrong);
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* v = nestedLayout<QVBoxLayout>(2);
    auto* title = textLabel(QStringLiteral("Registration fee due · ") + fmtLkr(invoice.amount), pxFont(14, QFont::Bold),
                            colors::attentionText, {.name = "bannerTitle", .wrap = true});
    // At most two lines, the second cut with "…"; the whole text in the tool tip.
    const QString namesText = names + QStringLiteral(" · ") + invoice.invoiceNumber;
    auto* names2 = new BoundedLabel(namesText);
    names2->setWordWrap(true);
    names2->setMaxLines(2);
    // The tool tip is capped at 1000 characters, so a very long list of names cannot produce a
    // huge tip.
    names2->setToolTip(namesText.left(1000));
    names2->setObjectName(QStringLiteral("bannerText"));
    names2->setFont(pxFont(12));
    setTextColor(names2, colors::attentionText);
    v->addWidget(title);
    v->addWidget(names2);
    h->addLayout(v, 1);
    auto* payButton = filledButton(QStringLiteral("Pay"), QString(), colors::attention, 40, "bannerPay");
    // The invoice is captured by value, so the button still works after render() replaces the data
    // it was built from.
    connect(payButton, &QPushButton::clicked, this, [this, invoice] { pay(invoice); });
    h->addWidget(payButton, 0, Qt::AlignVCenter);
    return holder;
}

QWidget* SenderIdsPage::senderCard(const data::SenderIdItem& item)
{
    // The base URL is read once per card for the NOC check; openNoc reads it again at the press.
    const QString base = m_session->api().baseUrl();
    const SenderStatusStyle style = senderStatusStyle(item.status);
    auto* card = new DashPanel(16);
    card->setObjectName(QStringLiteral("senderCard"));
    card->setProperty("senderId", item.senderId);
    auto* c = card->contentLayout();
    c->setSpacing(0);
    auto* top = nestedLayout<QHBoxLayout>(12);
    // Only the exact type "Promotional" gets the promotional tint and campaign icon; every other
    // type uses the accent colour and receipt icon.
    const bool promo = item.type == u"Promotional";
    const QColor tint = promo ? colors::promotional : colors::accent;
    auto* tile = new RoundBox(withOpacity(tint, 0.10), 12);
    tile->setFixedSize(42, 42);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    auto* tileIcon = new QLabel;
    toolkit::Icons::apply(tileIcon, promo ? u"campaign" : u"receipt", 22, tint);
    tileLayout->addWidget(tileIcon, 0, Qt::AlignCenter);
    top->addWidget(tile);
    auto* names = nestedLayout<QVBoxLayout>(2);
    auto* idLabel = textLabel(item.senderId, pxFont(16, QFont::Bold), colors::nearBlack, {.name = "cardSenderId"});
    idLabel->setFont(pxFont(16, QFont::Bold, 0.3));
    names->addWidget(idLabel);
    names->addWidget(textLabel(item.type, pxFont(12), colors::grey, {.name = "cardType"}));
    top->addLayout(names, 1);
    auto* pill = new StatusPill(style.label, style.colour, style.icon);
    pill->setObjectName(QStringLiteral("statusPill"));
    top->addWidget(pill, 0, Qt::AlignVCenter);
    c->addLayout(top);
    if (item.description) {
        c->addSpacing(10);
        // The record keeps the service's text; the card shows it without its edge blanks.
        auto* d = textLabel(item.description->trimmed(), pxFont(13), colors::descriptionText,
                            {.name = "cardDescription", .wrap = true});
        c->addWidget(d);
    }
    QStringList facts;
    if (item.createdAt)
        facts << QStringLiteral("Requested ") + day(*item.createdAt);
    if (item.approvedAt)
        facts << QStringLiteral("Approved ") + day(*item.approvedAt);
    // The fee status is listed only when no fee is due; a due fee is shown by the Pay button
    // instead.
    if (item.invoice && !item.feeDue())
        facts << QStringLiteral("Fee ") + item.invoice->status;
    if (!facts.isEmpty()) {
        c->addSpacing(10);
        auto* factRow = nestedLayout<QHBoxLayout>(14);
        for (const QString& fact : facts)
            factRow->addWidget(textLabel(fact, pxFont(12), colors::grey, {.name = "cardFact"}));
        factRow->addStretch(1);
        c->addLayout(factRow);
    }
    const bool link = item.nocFileUrl && nocLinkAllowed(*item.nocFileUrl, base);
    const bool payable = item.feeDue();
    if (link || payable) {
        c->addSpacing(10);
        auto* actions = new QHBoxLayout;
        if (link) {
            auto* view = new QToolButton;
            view->setObjectName(QStringLiteral("viewNoc"));
            view->setText(QStringLiteral("View NOC"));
            view->setIcon(toolkit::Icons::icon(u"description", colors::primary));
            view->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            view->setAutoRaise(true);
            view->setCursor(Qt::PointingHandCursor);
            setTextColor(view, colors::primary);
            const QString target = *item.nocFileUrl;
            connect(view, &QToolButton::clicked, this, [this, target] { openNoc(target); });
            actions->addWidget(view);
        }
        // The stretch keeps the NOC link at the left and the Pay button at the right, even when
        // only one of them exists.
        actions->addStretch(1);
        if (payable) {
            const data::FeeInvoiceRef invoice = *item.invoice;
            auto* payButton = filledButton(QStringLiteral("Pay ") + fmtLkr(invoice.amount), QStringLiteral("payments"),
                                           colors::attention, 38, "cardPay");
            connect(payButton, &QPushButton::clicked, this, [this, invoice] { pay(invoice); });
            actions->addWidget(payButton);
        }
        c->addLayout(actions);
    }
    return card;
}

// Re-renders right away; the Built comparison in render() turns a repeated press into a no-op.
void SenderIdsPage::setStatusFilter(std::optional<QString> status)
{
    m_statusFilter = std::move(status);
    render();
}

void SenderIdsPage::render()
{
    // The floating button is shown only once a list has loaded, and it stays visible if a later
    // load fails while the old list is kept.
    m_fab->setVisible(m_items.has_value());
    if (!m_frame.showContent(m_items.has_value(), m_error)) {
        // Clearing the snapshot forces a full rebuild the next time content is shown, even if the
        // list and filters are unchanged.
        m_built.reset();
        return;
    }
    Built now{*m_items, m_statusFilter, m_typeFilter};
    // The snapshot holds the items and both filters, so an identical reload or a repeated filter
    // choice keeps the existing banners and cards.
    if (m_built == now)
        return;
    m_built = std::move(now);
    const QList<data::SenderIdItem>& all = *m_items;

    // One banner per unpaid invoice, where it first appears, with the invoice of its last entry
    // and the sender IDs of all its entries: one pass over the list, banners built as shown.
    QList<qint64> order;
    // The hash keeps the reference from the last unpaid entry for each id, while order keeps the
    // first position. Example: A on invoice 7, B on 9, C on 7 gives banners 7 then 9, with names
    // "A, C" and "B".
    QHash<qint64, data::FeeInvoiceRef> invoices;
    QHash<qint64, QStringList> names;
    for (const data::SenderIdItem& item : all) {
        if (item.invoice && item.invoice->unpaid()) {
            if (!invoices.contains(item.invoice->id))
                order << item.invoice->id;
            invoices[item.invoice->id] = *item.invoice;
        }
    }
    // The second pass adds every entry sharing an unpaid invoice id, whatever its own copy of the
    // invoice says.
    for (const data::SenderIdItem& item : all)
        if (item.invoice && invoices.contains(item.invoice->id))
            names[item.invoice->id] << item.senderId;
    // LazyColumn takes an int count, so the size is clamped. The hashes and order are captured by
    // copy because banners are built after this function returns.
    m_lazyBanners->reset(int(std::min<qsizetype>(order.size(), INT_MAX)), [this, order, invoices, names](int index) {
        const qint64 id = order[index];
        return feeBanner(invoices[id], names[id].join(QStringLiteral(", ")));
    });

    // Counts come from the whole list, not the filtered one. Entries with a status outside
    // kStatuses count only toward All, so the four tiles can sum to less than the All chip.
    auto countOf = [&](const QString& status) {
        return qint64(std::count_if(all.begin(), all.end(), [&](const auto& i) { return i.status == status; }));
    };
    for (int i = 0; i < kStatuses.size(); ++i) {
        const qint64 n = countOf(kStatuses[i]);
        m_tileCounts[i]->setText(fmtCount(n));
        m_statusChips[i]->setCount(n);
        m_statusChips[i]->setSelected(m_statusFilter == kStatuses[i]);
    }
    m_allChip->setCount(all.size());
    m_allChip->setSelected(!m_statusFilter);
    // Keeps the segmented control in step with m_typeFilter, which can change without the control
    // being pressed.
    m_typeControl->setCurrent(m_typeFilter.value_or(QString()));

    // The cards are built as the page scrolls to them: a list of any length costs what shows.
    QList<qsizetype> passing;
    // passing holds indices into m_items for the entries that match both filters, in list order;
    // the card factory maps a visible row back to its item through it.
    for (qsizetype i = 0; i < all.size(); ++i) {
        const data::SenderIdItem& item = all[i];
        if ((m_statusFilter && item.status != *m_statusFilter) || (m_typeFilter && item.type != *m_typeFilter))
            continue;
        passing << i;
    }
    // The total decides between the empty panel and the no-match label, while the passing count
    // sets how many rows can be built.
    m_cards->show(all.size(), passing.size(), [this, passing](int index) -> QWidget* {
        // The factory may run after a later load has replaced m_items. It returns nullptr instead
        // of reading past the current list.
        if (!m_items || index >= passing.size() || passing[index] >= m_items->size())
            return nullptr;
        return senderCard((*m_items)[passing[index]]);
    });
}

void SenderIdsPage::openNoc(const QString& link)
{
    // Checked again at the press: the card was built from the same answer, but only a safe
    // address ever reaches the browser.
    if (!nocLinkAllowed(link, m_session->api().baseUrl()))
        return;
    // The URL is a parameter of the coroutine, so it lives in the coroutine frame until open()
    // completes.
    platform::fireAndForget(
        [](QUrl url) -> QCoro::Task<void> { co_await urlLauncher().open(url); }(QUrl(link)), "open NOC");
}

QCoro::Task<void> SenderIdsPage::load()
{
    data::ApiClient* api = &m_session->api();
    // The reply goes into m_items or m_error and then render() runs; the lambdas capture the
    // ApiClient pointer and this.
    return ui::load<QList<data::SenderIdItem>>(m_loads, this, m_session,
                                               {.call = [api] { return api->senderIdList(); },
                                                .failure = QStringLiteral("Failed to load Sender IDs.")},
                                               {.value = m_items, .error = m_error, .render = [this] { render(); }});
}

void SenderIdsPage::request()
{
    // While a pushed page is open, further presses are ignored, so one press opens one page.
    if (m_opening)
        return;
    // A QPointer lets the coroutine tell, after its await, whether the page was destroyed
    // meanwhile.
    platform::fireAndForget(runRequest(QPointer<SenderIdsPage>(this)), "request sender id");
}

void SenderIdsPage::pay(data::FeeInvoiceRef invoice)
{
    if (m_opening)
        return;
    platform::fireAndForget(runPay(QPointer<SenderIdsPage>(this), invoice.id), "pay sender id fee");
}

QCoro::Task<void> SenderIdsPage::runRequest(QPointer<SenderIdsPage> page)
{
    toolkit::Navigator* nav = page->navigator();
    // Without a navigator nothing is pushed and m_opening stays unchanged.
    if (!nav)
        co_return;
    page->m_opening = true;
    // The push resolves when the request page closes; its outcome carries whether a request was
    // made.
    const toolkit::Outcome outcome = co_await nav->push(new RequestSenderIdPage(page->m_session));
    // The page may have been destroyed while the request page was open; touching its members then
    // would be invalid.
    if (!page)
        co_return;
    page->m_opening = false;
    // The list is reloaded only while this page is mounted and the request page reported a result
    // that converts to true; a cancelled request leaves the list as it is.
    if (page->mounted() && outcome && outcome->toBool())
        co_await page->load();
}

QCoro::Task<void> SenderIdsPage::runPay(QPointer<SenderIdsPage> page, qint64 invoiceId)
{
    toolkit::Navigator* nav = page->navigator();
    if (!nav)
        co_return;
    page->m_opening = true;
    // The payment page opens in registration mode for the given invoice, not set-up fee mode and
    // not as a follow-up to a request. Its outcome is not used.
    co_await nav->push(new SenderIdPaymentPage(false, page->m_session, invoiceId, false));
    if (!page)
        co_return;
    page->m_opening = false;
    // Reloads whenever the page is still mounted, so a slip uploaded on the payment page shows in
    // the invoice's status without the outcome being checked.
    if (page->mounted())
        co_await page->load();
}

}
