/*
 * Shows the account's sent messages as a paged list with a date range, summary tiles, a debounced
 * search and status chips, and opens one message's details in a bottom sheet.
 * MessageHistoryPage::build makes every widget once, and render() then sets them all from the
 * page's state after each change. A reload copies the range, trimmed search and status into the
 * m_loaded* fields, clears the model and fetches page 1. Each answer appends its rows and replaces
 * the page, last page, total and summary. checkEnd asks for the next page with the same copied
 * query when the scroll nears the end, and a click on a row opens its details.
 */
#include "screens/message_history_page.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/dashboard.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/nav.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "widgets/dashboard/common.h"
#include "widgets/dashboard/delivery_status.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/live_data.h"
#include "widgets/chip_row.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QAbstractListModel>
#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// The page's path, handed to the scaffold.
const QString kPath = QStringLiteral("/sms/history");
// A card is 70 px and the gap under it 10 px, so each list row is 80 px: 25 loaded rows make a
// list 2000 px tall.
constexpr int kCardHeight = 70;
constexpr int kRowGap = 10;
constexpr int kRowHeight = kCardHeight + kRowGap;
// Side of the status square, centred on the card: its top is the card's centre minus 19.
constexpr int kStatusSquare = 38;

// `value` is what the history call is given as its range, `label` what the selector and the
// Messages tile show.
struct RangeOption {
    QString value;
    QString label;
};

// Built once; this order is the order of the selector's segments.
const QList<RangeOption>& rangeOptions()
{
    static const QList<RangeOption> options{{QStringLiteral("all"), QStringLiteral("All time")},
                                            {QStringLiteral("today"), QStringLiteral("Today")},
                                            {QStringLiteral("week"), QStringLiteral("7 days")},
                                            {QStringLiteral("month"), QStringLiteral("30 days")}};
    return options;
}

// A value not in the list comes back unchanged, so an unknown range still gets a caption.
QString rangeLabel(const QString& range)
{
    for (const RangeOption& o : rangeOptions())
        if (o.value == range)
            return o.label;
    return range;
}

// A fixed US English locale, so month names and AM/PM don't follow the system's language.
QLocale us() { return QLocale(QLocale::English, QLocale::UnitedStates); }

// Times read with a zone are shown in the user's zone, like every other time of the page.
QString timeText(const std::optional<QDateTime>& time, const QString& pattern)
{
    // A missing or invalid time gives an empty string, which the detail sheet turns into a dash.
    if (!time || !time->isValid())
        return {};
    return us().toString(time->toLocalTime(), pattern);
}

// One gives "1 message"; zero and every other count take " messages".
QString countLine(qint64 total) { return fmtCount(total) + (total == 1 ? u" message"_qs : u" messages"_qs); }

}

// Only "Sent" is relabelled, since such a message still waits for its delivery report; any other
// status is shown as it is.
QString statusLabel(const QString& status)
{
    return status == u"Sent" ? QStringLiteral("Sent (awaiting)") : status;
}

// The second line joins sender ID and time; the cost shown is cost plus levy. Colour, tint and
// icon come from statusMetaOrSent.
HistoryRowText historyRowText(const data::SmsLog& log)
{
    const StatusMeta& meta = statusMetaOrSent(log.status);
    return {log.phoneNumber,
            log.senderId + u" · "_qs + timeText(log.createdAt, QStringLiteral("d MMM, h:mm AP")),
            statusLabel(log.status),
            meta.color,
            meta.tint,
            meta.icon.toString(),
            fmtLkr(log.cost + log.levyAmount)};
}

// The loaded rows, in the order the pages came.
class HistoryListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A flat list: a valid parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // A row past the end gives an empty value instead of reading out of range.
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        // Only the number is exposed as display and accessible text; the delegate paints the rest
        // from at().
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_rows[index.row()].phoneNumber;
        return {};
    }

    const QList<data::SmsLog>& rows() const { return m_rows; }
    // No bounds check here: paint and openDetails check the row before calling.
    const data::SmsLog& at(int row) const { return m_rows[row]; }

    // An empty page returns early, because beginInsertRows needs last >= first. With 20 rows held
    // and 10 new, rows 20 to 29 are inserted.
    void append(QList<data::SmsLog> rows)
    {
        if (rows.isEmpty())
            return;
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
        m_rows.append(std::move(rows));
        endInsertRows();
    }
    // An empty model skips the reset, so views get no needless reset signal.
    void clear()
    {
        if (m_rows.isEmpty())
            return;
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }

private:
    QList<data::SmsLog> m_rows;
};

namespace {

// One message as a white card: the status square, number, sender and time, the status and the
// cost. Painted: the list grows by a page at a time without bound.
class HistoryRowDelegate : public QStyledItemDelegate {
public:
    // The four fonts are made once per delegate rather than on every paint.
    HistoryRowDelegate(const HistoryListModel* model, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_number(pxFont(14.5, QFont::Bold))
        , m_meta(pxFont(12))
        , m_status(pxFont(12, QFont::DemiBold))
        , m_cost(pxFont(12.5, QFont::DemiBold))
    {
    }

    // Every row is the same size, which matches the list's uniform item sizes; the width is only a
    // hint.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {320, kRowHeight}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Guards against an index from before the model shrank.
        if (index.row() >= m_model->rowCount())
            return;
        const HistoryRowText row = historyRowText(m_model->at(index.row()));
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The card leaves the bottom 10 px gap free and is inset by half a pixel so its 1 px
        // border lands on whole pixels; an 80 px row gives a card 69 px tall.
        const QRectF card = QRectF(option.rect.adjusted(0, 0, 0, -kRowGap)).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(card, 14, 14);
        // The hover state arrives only because the list tracks the mouse.
        const bool hovered = option.state & QStyle::State_MouseOver;
        p->fillPath(shape, hovered ? colors::subtleFill : colors::surface);
        p->setPen(QPen(colors::border, 1));
        p->drawPath(shape);

        // The square sits 14 px in from the card's left edge, centred vertically.
        const QRectF square(card.left() + 14, card.center().y() - kStatusSquare / 2.0, kStatusSquare, kStatusSquare);
        QPainterPath squareShape;
        squareShape.addRoundedRect(square, 11, 11);
        p->fillPath(squareShape, row.tint);
        const int iconPx = 20;
        // The icon is rendered at the device's pixel ratio, so it stays sharp on high-density
        // screens.
        p->drawPixmap(QPointF(square.center().x() - iconPx / 2.0, square.center().y() - iconPx / 2.0),
                      toolkit::Icons::pixmap(row.icon, iconPx, row.colour, p->device()->devicePixelRatioF()));

        // The right column first: what it needs is taken from the left one.
        const QString& status = row.status;
        const QString& cost = row.cost;
        const QFontMetrics statusFm(m_status);
        const QFontMetrics costFm(m_cost);
        // The column is as wide as the wider of status and cost, capped at card width / 2.5: a 400
        // px card caps it at 160 px.
        const int rightWidth = std::min<int>(int(card.width() / 2.5),
                                             std::max(statusFm.horizontalAdvance(status), costFm.horizontalAdvance(cost)));
        const int right = int(card.right()) - 14;
        const int top = int(card.top()) + 15;
        const QRect statusRect(right - rightWidth, top, rightWidth, statusFm.height());
        // The cost sits 15 px above the card's bottom, as the status sits 15 px below its top.
        const QRect costRect(right - rightWidth, int(card.bottom()) - 15 - costFm.height(), rightWidth, costFm.height());
        p->setFont(m_status);
        p->setPen(row.colour);
        // Eliding keeps a long status within the capped column.
        p->drawText(statusRect, Qt::AlignRight | Qt::AlignVCenter, statusFm.elidedText(status, Qt::ElideRight, rightWidth));
        p->setFont(m_cost);
        p->setPen(colors::nearBlack);
        p->drawText(costRect, Qt::AlignRight | Qt::AlignVCenter, costFm.elidedText(cost, Qt::ElideRight, rightWidth));

        const int left = int(square.right()) + 12;
        // The left texts get what lies between the square and the right column, less a 12 px gap,
        // and never below zero on a narrow card.
        const int textWidth = std::max(0, right - rightWidth - 12 - left);
        const QFontMetrics numberFm(m_number);
        const QFontMetrics metaFm(m_meta);
        p->setFont(m_number);
        p->setPen(colors::nearBlack);
        // The number is drawn 1 px higher than the status line on the right.
        p->drawText(QRect(left, top - 1, textWidth, numberFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    numberFm.elidedText(row.number, Qt::ElideRight, textWidth));
        p->setFont(m_meta);
        p->setPen(colors::grey);
        p->drawText(QRect(left, int(card.bottom()) - 15 - metaFm.height(), textWidth, metaFm.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, metaFm.elidedText(row.line, Qt::ElideRight, textWidth));
        // Restoring drops the fonts, pens and antialiasing set here, so later items start from the
        // painter's earlier state.
        p->restore();
    }

private:
    const HistoryListModel* m_model;
    QFont m_number;
    QFont m_meta;
    QFont m_status;
    QFont m_cost;
};

// The message's details in a bottom sheet: number and status, the label and value rows, and the
// awaiting-report note for "Sent".
QWidget* detailSheet(const data::SmsLog& log)
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("historyDetails"));
    auto* column = layoutOn<QVBoxLayout>(sheet, {20, 18, 20, 22}, 0);
    auto* head = nestedLayout<QHBoxLayout>(10);
    auto* title = textLabel(log.phoneNumber, pxFont(20, QFont::Bold), colors::navy,
                            {.name = "detailTitle", .wrap = true});
    head->addWidget(title, 1);
    const StatusMeta& meta = statusMetaOrSent(log.status);
    auto* pill = new StatusPill(statusLabel(log.status), meta.color, meta.icon.toString());
    pill->setObjectName(QStringLiteral("detailStatus"));
    head->addWidget(pill, 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addSpacing(14);

    const QString pattern = QStringLiteral("d MMM yyyy, h:mm:ss AP");
    // An empty time shows as an em dash rather than a blank value.
    const auto orDash = [](const QString& s) { return s.isEmpty() ? QStringLiteral("—") : s; };
    // Total is cost plus levy, the same sum the list row shows.
    QList<QPair<QString, QString>> rows{
        {QStringLiteral("Reference"), log.refId},
        {QStringLiteral("Sender ID"), log.senderId},
        {QStringLiteral("Sent"), orDash(timeText(log.createdAt, pattern))},
        {QStringLiteral("Delivery report"), orDash(timeText(log.finalStatusTime, pattern))},
        {QStringLiteral("Cost"), fmtLkr(log.cost, true)},
        {QStringLiteral("Tax / levy"), fmtLkr(log.levyAmount, true)},
        {QStringLiteral("Total"), fmtLkr(log.cost + log.levyAmount, true)},
        {QStringLiteral("Balance before"), fmtLkr(log.prevBalance)},
        {QStringLiteral("Balance after"), fmtLkr(log.afterBalance)},
    };
    // The network reason row appears only when the log carries an error.
    if (log.lastError)
        rows.append({QStringLiteral("Network reason"), *log.lastError});
    for (const auto& [label, value] : rows) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("detailRow"));
        auto* line = layoutOn<QHBoxLayout>(row, {0, 7, 0, 7}, 16);
        auto* l = textLabel(label, pxFont(13), colors::grey, {.name = "detailLabel"});
        line->addWidget(l, 0, Qt::AlignTop);
        auto* v = textLabel(value, pxFont(13, QFont::DemiBold), colors::nearBlack,
                            {.name = "detailValue", .wrap = true, .align = Qt::AlignRight | Qt::AlignTop});
        // Values can be selected, so a reference can be copied.
        v->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The label becomes the value's accessible name, so a screen reader says what the value
        // is.
        v->setAccessibleName(label);
        line->addWidget(v, 1);
        column->addWidget(row);
    }
    // The note goes with "Sent", the status shown as "Sent (awaiting)".
    if (log.status == u"Sent") {
        column->addSpacing(12);
        auto* note = textLabel(QStringLiteral("The delivery report for this message hasn't come in yet. Its status "
                               "will update when it arrives."), pxFont(12.5), colors::infoText,
                               {.name = "awaitingNote", .wrap = true});
        note->setStyleSheet(StyleSheet().background(colors::infoFill).radius(12).add(u"padding: 10px 12px"));
        column->addWidget(note);
    }
    return sheet;
}

}

// A summary figure: icon square and label, the value (shrunk to fit its width) and a caption.
class SummaryTile : public DashPanel {
public:
    SummaryTile(const QString& label, QStringView icon, const QColor& colour)
        : DashPanel(14)
    {
        setObjectName(QStringLiteral("summaryTile"));
        QVBoxLayout* column = contentLayout();
        column->setSpacing(6);
        auto* top = nestedLayout<QHBoxLayout>(8);
        auto* square = iconLabel(icon, 15, colour);
        square->setFixedSize(26, 26);
        square->setAlignment(Qt::AlignCenter);
        // The square is tinted with the tile's colour at alpha 31 of 255.
        square->setStyleSheet(StyleSheet().background(withAlpha(colour, 31)).radius(8));
        top->addWidget(square);
        m_label = textLabel(label, pxFont(12, QFont::DemiBold), colors::grey, {.name = "summaryLabel"});
        top->addWidget(m_label, 1);
        column->addLayout(top);
        m_value = new ElidedText(pxFont(22, QFont::Bold), colors::nearBlack);
        m_value->setObjectName(QStringLiteral("summaryValue"));
        m_value->setShrinkToFit(true);
        // The ignored width keeps a long value from widening the tile; shrink-to-fit makes the
        // text fit instead.
        m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        column->addWidget(m_value);
        m_caption = new ElidedText(pxFont(11), colors::grey);
        m_caption->setObjectName(QStringLiteral("summaryCaption"));
        m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        column->addWidget(m_caption);
    }

    // Called from render with fresh texts each time.
    void set(const QString& value, const QString& caption)
    {
        m_value->setText(value);
        m_caption->setText(caption);
    }
    QString label() const { return m_label->text(); }
    QString value() const { return m_value->text(); }
    QString caption() const { return m_caption->text(); }

private:
    QLabel* m_label;
    ElidedText* m_value;
    ElidedText* m_caption;
};

// build must run before render, which reads every widget it makes.
MessageHistoryPage::MessageHistoryPage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("MessageHistoryPage"));
    build();
    // A data change reloads only while at most the first page is loaded.
    new LiveData(this, &session->api(), [this] {
        // Once a further page is loaded, a reload would throw away where the user scrolled to.
        if (m_page <= 1)
            reload();
    });
    render();
    // The first load waits until the page is first mounted.
    whenFirstMounted([this] { reload(); });
}

const QList<data::SmsLog>& MessageHistoryPage::rows() const { return m_model->rows(); }

void MessageHistoryPage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new SmsScaffold(m_session, DrawerPlace::other, kPath, QStringLiteral("Message History"),
                                 QStringLiteral("Every message sent from this account"), this);
    layout->addWidget(m_scaffold);
    // The scaffold's refresh action gets the reload's task rather than a fire-and-forget call.
    m_scaffold->setRefreshAction([this] { return startReload(); });

    // One scroll for the header and the rows: the list is as tall as its rows and paints only
    // what the scroll area shows of it.
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("historyScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#historyScroll { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("historyContent"));
    auto* column = layoutOn<QVBoxLayout>(content, {16, 16, 16, 24}, 14);

    QList<Segmented::Option> ranges;
    for (const RangeOption& o : rangeOptions())
        ranges.append({o.value, o.label});
    // The selector starts on m_range; a change goes through setRange, which reloads.
    m_ranges = new Segmented(ranges, m_range, true);
    m_ranges->setObjectName(QStringLiteral("rangeSelector"));
    connect(m_ranges, &Segmented::changed, this, [this](const QVariant& v) { setRange(v.toString()); });
    column->addWidget(m_ranges);

    auto* grid = nestedLayout<QGridLayout>(12);
    // render sets these tiles by index 0 to 3 in this order.
    m_tiles = {new SummaryTile(QStringLiteral("Messages"), u"sms", colors::accent),
               new SummaryTile(QStringLiteral("Delivery rate"), u"check_circle_outline", colors::delivered),
               new SummaryTile(QStringLiteral("Awaiting report"), u"hourglass_empty", colors::grey),
               new SummaryTile(QStringLiteral("Total cost"), u"payments", colors::cost)};
    for (int i = 0; i < m_tiles.size(); ++i)
        grid->addWidget(m_tiles[i], i / 2, i % 2);
    column->addLayout(grid);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search number, reference or sender ID"));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setMinimumHeight(44);
    m_search->addAction(toolkit::Icons::icon(u"search", colors::grey), QLineEdit::LeadingPosition);
    // Hidden until there is text; searchEdited and render keep its visibility in step.
    m_clear = m_search->addAction(toolkit::Icons::icon(u"close", colors::grey), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, &MessageHistoryPage::clearSearch);
    // A debounce: each edit restarts the single-shot timer, so the reload runs only once typing
    // has paused for kSearchDelayMs.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, &MessageHistoryPage::reload);
    // Only what the user types starts the timer; the page's own clearing does not.
    connect(m_search, &QLineEdit::textEdited, this, &MessageHistoryPage::searchEdited);
    column->addWidget(m_search);

    // The shared row: its bar stands under the chips, never over them, and the chosen chip
    // stays in view.
    auto* chipScroll = new ChipRow;
    chipScroll->setObjectName(QStringLiteral("statusChips"));
    chipScroll->setMargins(6, 16);  // 12 px between the chips and the thin bar under them
    chipScroll->setThinBar();
    // "All" is m_chips[0] and the status chips follow in statusMetas order, which is why render
    // uses i + 1.
    auto* all = new CountChip(QStringLiteral("All"), 0, true, colors::accent);
    all->setObjectName(QStringLiteral("chip_All"));
    connect(all, &QAbstractButton::clicked, this, [this] { tapStatus(std::nullopt); });
    m_chips.append(all);
    chipScroll->addChip(all);
    for (const StatusMeta& meta : statusMetas()) {
        const QString status = meta.status.toString();
        auto* chip = new CountChip(statusLabel(status), 0, false, meta.color);
        chip->setObjectName(u"chip_"_qs + status);
        // The status is captured by value, so each chip keeps its own.
        connect(chip, &QAbstractButton::clicked, this, [this, status] { tapStatus(status); });
        m_chips.append(chip);
        chipScroll->addChip(chip);
    }
    column->addWidget(chipScroll);

    m_countLine = textLabel(QString(), pxFont(13, QFont::DemiBold), colors::grey, {.name = "countLine"});
    column->addWidget(m_countLine);

    m_model = new HistoryListModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setModel(m_model);
    // Uniform sizes let the view skip measuring each row.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Fixed height and no scroll bars of its own: render sizes the list to all its rows and the
    // outer scroll area does the scrolling.
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_list->setStyleSheet(QStringLiteral("QListView#historyList { background: transparent; }"));
    m_list->setItemDelegate(new HistoryRowDelegate(m_model, m_list));
    // The row goes to openDetails, which checks its bounds.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { openDetails(index.row()); });
    column->addWidget(m_list);

    m_footer = new LoadState(std::nullopt, [this] {
        // Under loaded rows the failed next page is asked again; alone, the whole list.
        if (m_model->rowCount() == 0)
            reload();
        else
            fetch();
    });
    m_footer->setObjectName(QStringLiteral("historyFooter"));
    column->addWidget(m_footer);
    m_empty = textLabel(QStringLiteral("No messages match."), pxFont(14), colors::grey,
                        {.name = "emptyNote", .align = Qt::AlignCenter});
    // The note is padded 24 px above and below.
    m_empty->setContentsMargins(0, 24, 0, 24);
    column->addWidget(m_empty);
    column->addStretch(1);

    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Both a move and a change of range check the end, so rows that grow or shrink the content can
    // start the next page too.
    connect(bar, &QScrollBar::valueChanged, this, &MessageHistoryPage::checkEnd);
    connect(bar, &QScrollBar::rangeChanged, this, &MessageHistoryPage::checkEnd);
    m_scaffold->setBody(m_scroll);
}

void MessageHistoryPage::render()
{
    // render sets every widget from state, so it can run after any change.
    m_ranges->setCurrent(m_range);
    // Before the first answer the tiles and chips show an empty summary.
    const data::HistorySummary summary = m_summary.value_or(data::HistorySummary{});
    m_tiles[0]->set(fmtCount(summary.messages), rangeLabel(m_range));
    m_tiles[1]->set(fmtPercent(summary.deliveryRate), QStringLiteral("Of reported messages"));
    m_tiles[2]->set(fmtCount(summary.awaiting), QStringLiteral("No delivery report yet"));
    m_tiles[3]->set(fmtLkr(summary.totalCost), QStringLiteral("Including tax"));
    m_clear->setVisible(!m_search->text().isEmpty());

    // "All" counts every message in the summary and is chosen when no status filter is set.
    m_chips[0]->setCount(summary.messages);
    m_chips[0]->setSelected(!m_statusFilter);
    for (size_t i = 0; i < statusMetas().size(); ++i) {
        const QString status = statusMetas()[i].status.toString();
        m_chips[int(i) + 1]->setCount(summary.count(status));
        m_chips[int(i) + 1]->setSelected(m_statusFilter == status);
    }

    const int n = m_model->rowCount();
    m_countLine->setText(countLine(m_total));
    // Hidden only while the first page loads with no rows yet.
    m_countLine->setVisible(n > 0 || !m_loading);
    m_list->setVisible(n > 0);
    // The list is as tall as its rows: 3 rows make 240 px.
    m_list->setFixedHeight(n * kRowHeight);
    m_footer->setVisible(m_loading || m_error);
    // While loading the footer carries no error; a failure shows once loading stops.
    m_footer->setError(m_loading ? std::nullopt : m_error);
    // The empty note shows only after a load that ended without error and gave no rows.
    m_empty->setVisible(!m_loading && !m_error && n == 0);
}

void MessageHistoryPage::reload()
{
    // The label names the task in platform::fireAndForget.
    platform::fireAndForget(startReload(), "history reload");
}

// The query is copied here, so later pages keep it even if the search, range or filter changes
// before the next reload.
QCoro::Task<void> MessageHistoryPage::startReload()
{
    m_page = 0;
    // A last page of 1 over page 0 lets more() pass until the first answer sets the true values.
    m_lastPage = 1;
    m_model->clear();
    m_loadedRange = m_range;
    m_loadedSearch = m_search->text().trimmed();
    m_loadedStatus = m_statusFilter;
    return startFetch();
}

void MessageHistoryPage::more()
{
    // No new page while one is loading, after the last page, or after a failure; after a failure
    // the footer's retry asks again.
    if (m_loading || m_page >= m_lastPage || m_error)
        return;
    fetch();
}

void MessageHistoryPage::fetch()
{
    platform::fireAndForget(startFetch(), "history fetch");
}

QCoro::Task<void> MessageHistoryPage::startFetch()
{
    // A reload for a data change leaves a failure shown until its own answer or failure: against
    // a stalled service such reloads come far more often than a time-out passes, and each one
    // would hide the failure behind the spinner again, for a whole further time-out.
    if (!(LiveData::reloading() && m_error)) {
        m_loading = true;
        m_error.reset();
    }
    render();
    data::ApiClient* api = &m_session->api();
    // One past the pages loaded: a reload asks for page 1, and after page 3 the next fetch asks
    // for page 4.
    const qint64 number = m_page + 1;
    return ui::load<data::HistoryPage>(m_fetches, this, m_session, {
        .call = [api, number, range = m_loadedRange, search = m_loadedSearch, status = m_loadedStatus] {
            return api->history(number, range, search, status);
        },
        .apply = [this](data::HistoryPage answer) {
            // The page before this answer, used to tell whether the answer moved on.
            const qint64 before = m_page;
            const bool added = !answer.rows.isEmpty();
            m_model->append(std::move(answer.rows));
            m_page = answer.page;
            m_lastPage = answer.lastPage;
            m_total = answer.total;
            m_summary = std::move(answer.summary);
            m_loading = false;
            m_error.reset();
            render();
            // A short list asks for the next page at once (a tall window never scrolls). Only an
            // answer that moved on does, so a service repeating an empty page is not asked forever.
            if (added && m_page > before)
                QTimer::singleShot(0, this, [this] { checkEnd(); });
        },
        .failed = [this](QString error) {
            m_error = std::move(error);
            m_loading = false;
            render();
        },
        .failure = QStringLiteral("Failed to load message history."),
    });
}

void MessageHistoryPage::checkEnd()
{
    // With no rows there is nothing to continue, and a fetch under way must end first.
    if (m_model->rowCount() == 0 || m_loading)
        return;
    // Measured on the content's layout rather than on the scroll bar's range, which follows a
    // change of the rows only once the posted layout requests have run.
    const int contentHeight = m_scroll->widget()->sizeHint().height();
    // The maximum scroll: content 2000 px in a 600 px viewport gives 1400, so more() runs once the
    // value passes 1400 - kMoreDistance. A list shorter than the viewport gives 0, which the value
    // 0 passes whenever kMoreDistance is positive.
    const int maximum = std::max(0, contentHeight - m_scroll->viewport()->height());
    if (m_scroll->verticalScrollBar()->value() > maximum - kMoreDistance)
        more();
}

void MessageHistoryPage::setRange(const QString& range)
{
    // The reload starts again from page 1 with the new range.
    m_range = range;
    reload();
}

void MessageHistoryPage::tapStatus(const std::optional<QString>& status)
{
    // Tapping the chosen chip again, or "All", clears the filter: with "Sent" chosen, tapping
    // "Sent" clears it, and tapping another status chooses that one.
    m_statusFilter = status && m_statusFilter != status ? status : std::nullopt;
    reload();
}

void MessageHistoryPage::searchEdited()
{
    // The clear action shows as soon as there is text, before the delayed reload.
    m_clear->setVisible(!m_search->text().isEmpty());
    m_searchTimer->start();
}

void MessageHistoryPage::clearSearch()
{
    // The reload runs now; a search still waiting would only ask for the same list again.
    m_searchTimer->stop();
    // clear() doesn't emit textEdited, so the search timer is not started again.
    m_search->clear();
    reload();
}

void MessageHistoryPage::openDetails(int row)
{
    // Ignores a row outside the loaded range.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The log goes into the coroutine by value and the page through a QPointer, so the sheet
    // doesn't rely on the model's row or a page that may be gone.
    platform::fireAndForget(runDetails(QPointer<MessageHistoryPage>(this), m_model->at(row)), "history details");
}

QCoro::Task<void> MessageHistoryPage::runDetails(QPointer<MessageHistoryPage> page, data::SmsLog log)
{
    // A page destroyed before this runs gives a null pointer, and nothing is shown.
    toolkit::OverlayHost* host = page ? page->overlays() : nullptr;
    if (!host)
        co_return;
    toolkit::SheetOptions options;
    // The sheet may grow to 90% of the host's height.
    options.maxHeightFactor = 0.9;
    co_await host->showSheet(detailSheet(log), options);
}

}
