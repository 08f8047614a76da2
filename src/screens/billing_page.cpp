/*
 * Shows the account balance, four figure tiles and a searchable recharge history, all from one
 * BillingSummary fetched by load(). render() fills the balance card and tiles, hands the
 * transactions to BillingHistoryModel and calls renderHistory(). renderHistory() filters by the
 * trimmed, lowercased search text, switches between the empty note and the list, and sets the
 * list's height to fit its rows. RechargeRowDelegate paints each row from the model. A click or
 * Enter opens a bottom sheet with that recharge's details, and the recharge button runs a recharge
 * flow that reloads the summary when it reports a recharge.
 */
#include "screens/billing_page.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/nav.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/app_drawer.h"
#include "widgets/bounded_label.h"
#include "widgets/contact_widgets.h"
#include "widgets/dashboard/common.h"
#include "widgets/form_page.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/live_data.h"
#include "widgets/round_box.h"
#include "widgets/sms_widgets.h"
#include "widgets/row_list.h"
#include "widgets/theme.h"

#include <QAbstractListModel>
#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// Used both for the delegate's row height and to size the list: 5 rows make it 320 px tall.
constexpr int kRowHeight = 64;
// Side of the tinted arrow square; the 20 px icon drawn at offset 10 sits centred, since (40 − 20)
// / 2 = 10.
constexpr int kArrowTile = 40;

// Empty for a missing or invalid time; the fixed US English locale keeps month names stable.
QString shortDate(const std::optional<QDateTime>& t)
{
    if (!t || !t->isValid())
        return {};
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(t->toLocalTime(), QStringLiteral("d MMM yyyy"));
}

// Prefers the payment date and falls back to the creation time; the result refers into r.
const std::optional<QDateTime>& whenOf(const data::billing::Recharge& r)
{
    return r.paymentDate ? r.paymentDate : r.createdAt;
}

// Falls back from invoice number, to description, to the word "Recharge".
QString rowTitle(const data::billing::Recharge& r)
{
    if (r.invoiceNumber && !r.invoiceNumber->isEmpty())
        return *r.invoiceNumber;
    if (r.description && !r.description->isEmpty())
        return *r.description;
    return QStringLiteral("Recharge");
}

// Joins date and balance-after with a middle dot; empty when neither is known, which the delegate
// uses to draw a single line.
QString rowLine(const data::billing::Recharge& r)
{
    QStringList parts;
    const QString date = shortDate(whenOf(r));
    if (!date.isEmpty())
        parts << date;
    if (r.balanceAfter)
        parts << QStringLiteral("Balance ") + fmtMoney(*r.balanceAfter);
    return parts.join(QStringLiteral(" · "));
}

QString lkrOrDash(const std::optional<double>& v)
{
    return v ? fmtLkr(*v) : QStringLiteral("—");
}

}

// The recharges that match the search, over the loaded list; the search texts are worked out
// once per load, so a keystroke costs one pass of substring tests.
class BillingHistoryModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Copies the list and works out each recharge's search text once, so that filter() only runs
    // substring tests.
    void setAll(const QList<data::billing::Recharge>& all)
    {
        m_all = all;
        m_texts.clear();
        m_texts.reserve(all.size());
        for (const auto& r : all)
            m_texts << r.searchText();
        // A control character no typed search holds, so the next filter() rebuilds even if the
        // search equals the previous one.
        m_search = QStringLiteral("\x01");  // forces the next filter
    }

    // An unchanged search returns at once; otherwise the model resets with the indices of matching
    // recharges. An empty search keeps every row, and contains() here is case-sensitive.
    void filter(const QString& search)
    {
        if (search == m_search)
            return;
        m_search = search;
        beginResetModel();
        m_shown.clear();
        for (int i = 0; i < m_all.size(); ++i)
            if (search.isEmpty() || m_texts[i].contains(search))
                m_shown << i;
        endResetModel();
    }

    // Maps a shown row to its index in the full list; row must be below rowCount().
    const data::billing::Recharge& at(int row) const { return m_all[m_shown[row]]; }
    // A flat list: any valid parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_shown.size())
            return {};
        if (role == Qt::DisplayRole)
            return rowTitle(at(index.row()));
        // Readers hear the whole row: title, date and balance, amount.
        if (role == Qt::AccessibleTextRole) {
            const data::billing::Recharge& r = at(index.row());
            QStringList parts{rowTitle(r)};
            if (const QString line = rowLine(r); !line.isEmpty())
                parts << line;
            parts << QStringLiteral("+ ") + fmtMoney(r.amount);
            return parts.join(QStringLiteral(", "));
        }
        return {};
    }

private:
    QList<data::billing::Recharge> m_all;
    QStringList m_texts;
    QList<int> m_shown;
    QString m_search;
};

namespace {

// One recharge: green arrow, title and date line, "+ amount" at the right.
class RechargeRowDelegate : public QStyledItemDelegate {
public:
    RechargeRowDelegate(const BillingHistoryModel* model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kRowHeight}; }

    // Draws a 1-pixel rule along the top of every row but the first, then the arrow tile, the
    // title and line, and the amount.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const data::billing::Recharge& r = m_model->at(index.row());
        const QRect rect = option.rect;
        // save() and restore() keep font, pen and hints from leaking into the next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (index.row() > 0)
            p->fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), colors::listRule);
        // Vertically centred: for a 64 px row, (64 − 40) / 2 = 12 px from the top.
        const QRectF tile(rect.left(), rect.top() + (rect.height() - kArrowTile) / 2.0, kArrowTile, kArrowTile);
        QPainterPath shape;
        shape.addRoundedRect(tile, 12, 12);
        p->fillPath(shape, withOpacity(colors::success, 0.12));
        p->drawPixmap(tile.topLeft() + QPointF(10, 10),
                      toolkit::Icons::pixmap(u"south_west", 20, colors::success, p->device()->devicePixelRatioF()));

        const QString amount = QStringLiteral("+ ") + fmtMoney(r.amount);
        const QFont amountFont = pxFont(15, QFont::Bold);
        // The amount is measured first, so the title and line get only the width left of it.
        const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
        const int left = rect.left() + kArrowTile + 12;
        // The text width is the row's right edge less the amount, a 12 px gap and the left inset,
        // and never below 0.
        const int textWidth = std::max(0, rect.right() - amountWidth - 12 - left);
        const QFont titleFont = pxFont(14.5, QFont::DemiBold);
        const QFont lineFont = pxFont(12);
        const QString line = rowLine(r);
        const int titleHeight = QFontMetrics(titleFont).height();
        const int lineHeight = QFontMetrics(lineFont).height();
        // The text block is centred as a whole: one title line, or title, 2 px and the second
        // line.
        const int block = line.isEmpty() ? titleHeight : titleHeight + 2 + lineHeight;
        int y = rect.top() + (rect.height() - block) / 2;
        p->setFont(titleFont);
        p->setPen(colors::nearBlack);
        p->drawText(QRect(left, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    elideToWidth(p->fontMetrics(), rowTitle(r), textWidth));
        if (!line.isEmpty()) {
            y += titleHeight + 2;
            p->setFont(lineFont);
            p->setPen(colors::grey);
            p->drawText(QRect(left, y, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                        elideToWidth(p->fontMetrics(), line, textWidth));
        }
        p->setFont(amountFont);
        p->setPen(colors::success);
        // Width amountWidth + 1 puts the rect's right edge exactly at rect.right(), since
        // QRect::right() is left + width − 1.
        p->drawText(QRect(rect.right() - amountWidth, rect.top(), amountWidth + 1, rect.height()),
                    Qt::AlignRight | Qt::AlignVCenter, amount);
        p->restore();
    }

private:
    const BillingHistoryModel* m_model;
};

// The dark blue balance card.
class BalanceCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Clipping to the path fillDiagonal returns keeps the light circle at the top right inside
        // the card's shape.
        p.setClipPath(fillDiagonal(p, rect(), 20, colors::navy, colors::primary));
        p.setPen(Qt::NoPen);
        p.setBrush(colors::glassHover);
        p.drawEllipse(QPointF(width() - 30, 20), 80, 80);
    }
};

// A figure tile: icon on a light tint of its colour, label, value, caption.
DashPanel* figureTile(const QString& label, QStringView icon, const QColor& colour, QLabel** value, QLabel** caption,
                      const char* name)
{
    auto* tile = new DashPanel(14);
    tile->setObjectName(QString::fromLatin1(name));
    auto* v = tile->contentLayout();
    v->setSpacing(4);
    auto* badge = new QLabel;
    badge->setFixedSize(34, 34);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(toolkit::Icons::pixmap(icon, 18, colour, badge->devicePixelRatioF()));
    badge->setStyleSheet(StyleSheet(u"QLabel").background(withOpacity(colour, 0.12)).radius(10));
    v->addWidget(badge);
    v->addSpacing(4);
    v->addWidget(textLabel(label, pxFont(12, QFont::DemiBold), colors::grey, {.name = "tileLabel"}));
    *value = textLabel(QString(), pxFont(18, QFont::Bold), colors::nearBlack, {.name = "tileValue"});
    // Value and caption are handed back through the pointers, so render() can fill them later.
    v->addWidget(*value);
    *caption = textLabel(QString(), pxFont(11.5), colors::grey, {.name = "tileCaption"});
    (*caption)->setWordWrap(true);
    v->addWidget(*caption);
    v->addStretch(1);
    return tile;
}

// The details of one recharge, in a bottom sheet.
QWidget* detailsSheet(const data::billing::Recharge& r)
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("rechargeDetails"));
    auto* v = layoutOn<QVBoxLayout>(sheet, {20, 20, 20, 24}, 10);
    v->addWidget(textLabel(QStringLiteral("+ ") + fmtLkr(r.amount), pxFont(26, QFont::Bold), colors::success,
                           {.name = "detailsAmount"}));
    v->addSpacing(6);
    // These four rows are always shown, with a dash for missing values; reference and description
    // follow only when non-empty.
    QList<QPair<QString, QString>> rows{
        {QStringLiteral("Date"), shortDate(whenOf(r)).isEmpty() ? QStringLiteral("—") : shortDate(whenOf(r))},
        {QStringLiteral("Invoice"), r.invoiceNumber && !r.invoiceNumber->isEmpty() ? *r.invoiceNumber : QStringLiteral("—")},
        {QStringLiteral("Balance before"), lkrOrDash(r.balanceBefore)},
        {QStringLiteral("Balance after"), lkrOrDash(r.balanceAfter)},
    };
    if (r.referenceId && !r.referenceId->isEmpty())
        rows.append({QStringLiteral("Reference"), *r.referenceId});
    if (r.description && !r.description->isEmpty())
        rows.append({QStringLiteral("Description"), *r.description});
    for (const auto& [label, value] : rows) {
        auto* h = nestedLayout<QHBoxLayout>(12);
        auto* l = textLabel(label, pxFont(13), colors::grey, {.name = "detailLabel"});
        l->setFixedWidth(120);
        auto* val = textLabel(value, pxFont(13.5, QFont::DemiBold), colors::nearBlack,
                              {.name = "detailValue", .wrap = true, .align = Qt::AlignRight | Qt::AlignTop});
        // Lets the user select values such as an invoice or reference with the mouse.
        val->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(l, 0, Qt::AlignTop);
        h->addWidget(val, 1);
        v->addLayout(h);
    }
    return sheet;
}

}

// Turns underscores into spaces and upper-cases the first letter of each word, leaving the rest as
// is: "prepaid_account" gives "Prepaid Account". Missing or empty gives a dash.
QString BillingPage::heading(const std::optional<QString>& word)
{
    if (!word || word->isEmpty())
        return QStringLiteral("—");
    QStringList pieces = QString(*word).replace(u'_', u' ').split(u' ');
    for (QString& piece : pieces)
        if (!piece.isEmpty())
            piece[0] = piece[0].toUpper();
    return pieces.join(u' ');
}

BillingPage::BillingPage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent), m_session(session)
{
    setObjectName(QStringLiteral("BillingPage"));
    // build() creates the widgets render() writes to, so it must come first.
    build();
    render();
    // The callback LiveData gets starts load() without awaiting it; LiveData decides when it runs.
    LiveData::whileMounted(this, &m_session->api(), [this] { platform::fireAndForget(load(), "billing load"); });
}

void BillingPage::build()
{
    m_frame.scaffold = new SmsScaffold(m_session, DrawerPlace::other, QStringLiteral("/finance/billings"),
                                 QStringLiteral("Billing"), QStringLiteral("Your balance and recharge history"));
    m_frame.scaffold->setRefreshAction([this] { return load(); });

    const LoadingBody body = loadingBody(this, m_frame.scaffold, m_frame.loadState, [this] { return load(); },
                                         "billing retry");

    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("billingContent"));
    auto* column = layoutOn<QVBoxLayout>(inner, {16, 16, 16, 24}, 14);

    // Balance card.
    auto* card = new BalanceCard;
    card->setObjectName(QStringLiteral("balanceCard"));
    auto* c = layoutOn<QVBoxLayout>(card, {20, 18, 20, 20}, 6);
    auto* top = nestedLayout<QHBoxLayout>(8);
    top->addWidget(iconLabel(u"account_balance_wallet", 20, withAlpha(colors::onDark, 230)));
    top->addWidget(textLabel(QStringLiteral("Available balance"), pxFont(13, QFont::DemiBold),
                             withAlpha(colors::onDark, 230)), 1);
    // Starts blank; render() sets its text and colour from the account status.
    m_statusPill = new StatusPill(QString(), colors::onDark, QString());
    m_statusPill->setBackground(colors::glassFill);
    top->addWidget(m_statusPill, 0, Qt::AlignVCenter);
    c->addLayout(top);
    c->addSpacing(6);
    c->addWidget(textLabel(QStringLiteral("LKR"), pxFont(13, QFont::DemiBold), withAlpha(colors::onDark, 200)));
    // Formats each value it shows with fmtMoney.
    m_balance = new CountUp([](double v) { return fmtMoney(v); });
    m_balance->setObjectName(QStringLiteral("balanceValue"));
    m_balance->setFont(pxFont(34, QFont::Bold));
    setTextColor(m_balance, colors::onDark);
    c->addWidget(m_balance);
    c->addSpacing(8);
    auto* rechargeButton = new QPushButton(QStringLiteral("Recharge balance"));
    rechargeButton->setObjectName(QStringLiteral("rechargeBalance"));
    rechargeButton->setIcon(toolkit::Icons::icon(u"add", colors::navy));
    rechargeButton->setIconSize(QSize(18, 18));
    rechargeButton->setCursor(Qt::PointingHandCursor);
    rechargeButton->setFont(pxFont(14, QFont::Bold));
    rechargeButton->setFixedHeight(42);
    rechargeButton->setStyleSheet(StyleSheet(u"QPushButton#rechargeBalance")
                                      .background(colors::surface).color(colors::navy).add(u"border: none").radius(21)
                                      .add(u"padding: 0 18px")
                                      .rule(u"QPushButton#rechargeBalance:hover").background(colors::accentFill)
                                      .rule(u"QPushButton#rechargeBalance:pressed").background(colors::accentTint));
    // recharge() ignores clicks while a recharge flow is already open.
    connect(rechargeButton, &QPushButton::clicked, this, [this] { recharge(); });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(rechargeButton);
    buttonRow->addStretch(1);
    c->addLayout(buttonRow);
    column->addWidget(card);

    // Figures, two by two.
    auto* grid = nestedLayout<QGridLayout>(12);
    struct TileSpec {
        const char* label;
        QStringView icon;
        QColor colour;
        const char* name;
    };
    const TileSpec specs[] = {
        {"Total recharged", u"trending_up", colors::accent, "tileTotal"},
        {"Last recharge", u"history", colors::success, "tileLast"},
        {"Rate per SMS", u"sms", colors::cost, "tileRate"},
        {"Account type", u"badge", colors::accountKind, "tileAccount"},
    };
    // i / 2 and i % 2 lay the tiles out two by two: 0 at (0,0), 1 at (0,1), 2 at (1,0), 3 at
    // (1,1). m_tileValues and m_tileCaptions keep this order, which render() indexes by.
    for (int i = 0; i < 4; ++i) {
        QLabel* value = nullptr;
        QLabel* caption = nullptr;
        grid->addWidget(figureTile(QString::fromLatin1(specs[i].label), specs[i].icon, specs[i].colour, &value, &caption,
                                   specs[i].name),
                        i / 2, i % 2);
        m_tileValues << value;
        m_tileCaptions << caption;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    column->addWidget(new GroupTitle(QStringLiteral("Recharge history")));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("billingSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search invoice, reference or amount"));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->addAction(toolkit::Icons::icon(u"search", colors::grey), QLineEdit::LeadingPosition);
    m_clearSearch = m_search->addAction(toolkit::Icons::icon(u"close", colors::grey), QLineEdit::TrailingPosition);
    m_clearSearch->setObjectName(QStringLiteral("clearSearch"));
    m_clearSearch->setToolTip(QStringLiteral("Clear"));
    // The trailing action empties the field; textChanged then hides it again through
    // renderHistory().
    connect(m_clearSearch, &QAction::triggered, this, [this] { m_search->clear(); });
    // Every change to the text, typed or cleared, refilters the list.
    connect(m_search, &QLineEdit::textChanged, this, [this] { renderHistory(); });
    column->addWidget(m_search);

    EmptyNote::Look emptyLook = EmptyNote::panel(colors::hint, 15, 6, 36, 20);
    emptyLook.titleSpans = true;
    m_empty = new EmptyNote(QStringLiteral("receipt_long"), QString(),
                            QStringLiteral("Your recharges will appear here once you top up your balance."), emptyLook);
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    m_empty->titleLine()->setObjectName(QStringLiteral("emptyTitle"));
    m_empty->textLine()->setObjectName(QStringLiteral("emptyLine"));
    column->addWidget(m_empty);

    auto* listPanel = new DashPanel(12);
    listPanel->setObjectName(QStringLiteral("historyPanel"));
    m_model = new BillingHistoryModel(this);
    m_list = new RowList;
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setModel(m_model);
    // Uniform sizes hold, since the delegate gives every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setCursor(Qt::PointingHandCursor);
    // Enter opens the current row as a click does.
    m_list->setOpenable(true);
    // Returning true marks the press as handled.
    m_list->setPress([this](int row, int) {
        openDetails(row);
        return true;
    });
    // The page scrolls, not the list: it is as tall as its rows.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The delegate is parented to the list and reads rows from the same model.
    m_list->setItemDelegate(new RechargeRowDelegate(m_model, m_list));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { openDetails(index.row()); });
    listPanel->contentLayout()->addWidget(m_list);
    m_listPanel = listPanel;
    column->addWidget(listPanel);
    column->addStretch(1);

    m_frame.content = glassScroll(inner);
    body.layout->addWidget(m_frame.content, 1);
    m_frame.scaffold->setBody(body.widget);
}

void BillingPage::render()
{
    // Everything below reads *m_summary, so it runs only when showContent lets the content show.
    if (!m_frame.showContent(m_summary.has_value(), m_loadError))
        return;
    const data::BillingSummary& s = *m_summary;

    // Only the status "active" gets the success colour; any other status gets the danger colour.
    const QColor pillText = s.status == u"active" ? colors::successOnDark : colors::dangerOnDark;
    m_statusPill->set(heading(s.status), pillText, QString());
    m_balance->setValue(s.balance);

    const qint64 n = s.transactions.size();
    m_tileValues[0]->setText(fmtLkr(s.totalRecharged));
    // The plural follows the count: 1 gives "1 recharge", 3 gives "3 recharges".
    m_tileCaptions[0]->setText(fmtCount(n) + QStringLiteral(" recharge") + (n == 1 ? QString() : QStringLiteral("s")));
    // The first transaction in the list is shown as the last recharge.
    const data::billing::Recharge* last = n > 0 ? &s.transactions.front() : nullptr;
    m_tileValues[1]->setText(last ? fmtLkr(last->amount) : QStringLiteral("—"));
    const QString lastDate = last ? shortDate(whenOf(*last)) : QString();
    m_tileCaptions[1]->setText(lastDate.isEmpty() ? QStringLiteral("No recharges yet") : lastDate);
    // The rate is shown with two decimals, or a dash when the summary has none.
    m_tileValues[2]->setText(s.ratePerSms ? QStringLiteral("LKR ") + QString::number(*s.ratePerSms, 'f', 2)
                                          : QStringLiteral("—"));
    m_tileCaptions[2]->setText(QStringLiteral("Your price per message"));
    m_tileValues[3]->setText(heading(s.accountType));
    m_tileCaptions[3]->setText(QStringLiteral("Status: ") + heading(s.status));

    // setAll() resets the stored search, so the renderHistory() call that follows always rebuilds
    // the rows from the new list.
    m_model->setAll(s.transactions);
    renderHistory();
}

void BillingPage::renderHistory()
{
    // Set before the guard, so the clear icon follows the text even before data arrives.
    m_clearSearch->setVisible(!m_search->text().isEmpty());
    if (!m_summary)
        return;
    // The search is trimmed and lowercased before it reaches the model's filter.
    m_model->filter(m_search->text().trimmed().toLower());
    const int rows = m_model->rowCount();
    const bool none = rows == 0;
    const bool any = !m_summary->transactions.isEmpty();
    m_empty->setVisible(none);
    // With transactions but no match, the title says so and the explanatory line is hidden; only
    // with no transactions at all does the line show.
    m_empty->setTitle(any ? QStringLiteral("No matching recharges") : QStringLiteral("No recharges yet"));
    m_empty->textLine()->setVisible(!any);
    m_listPanel->setVisible(!none);
    // The list is exactly as tall as its rows, since the page does the scrolling; with 0 rows the
    // panel is hidden instead.
    m_list->setFixedHeight(rows * kRowHeight);
}

// Titles of the rows the filter currently shows, in list order.
QStringList BillingPage::shownTitles() const
{
    QStringList out;
    for (int i = 0; i < m_model->rowCount(); ++i)
        out << rowTitle(m_model->at(i));
    return out;
}

void BillingPage::openDetails(int row)
{
    // Out-of-range rows and pages without an overlay host open nothing.
    if (row < 0 || row >= m_model->rowCount())
        return;
    auto* host = overlays();
    if (!host)
        return;
    platform::fireAndForget(
        [](toolkit::OverlayHost* h, QWidget* sheet) -> QCoro::Task<void> { co_await h->showSheet(sheet); }(
            host, detailsSheet(m_model->at(row))),
        "recharge details");
}

QCoro::Task<void> BillingPage::load()
{
    data::ApiClient* api = &m_session->api();
    return ui::load<data::BillingSummary>(
        m_loads, this, m_session, {.call = [api] { return api->billing(); }, .failure = u"Failed to load billing."_qs},
        {.value = m_summary, .error = m_loadError, .render = [this] { render(); }, .keepShown = true});
}

void BillingPage::recharge()
{
    // While a recharge flow is open, further clicks are ignored; rechargeFrom gets a pointer to
    // this flag.
    if (m_rechargeOpen)
        return;
    platform::fireAndForget(runRecharge(QPointer<BillingPage>(this)), "billing recharge");
}

QCoro::Task<void> BillingPage::runRecharge(QPointer<BillingPage> page)
{
    // Named before the co_await (the g++ 12 note in platform/async.h).
    auto recharging = rechargeFrom(page, page->m_session, &page->m_rechargeOpen);
    const bool recharged = co_await std::move(recharging);
    // The summary is reloaded only when the flow reports a recharge.
    if (recharged)
        co_await page->load();
}

}
