/*
 * Builds four dashboard panels from one delivery-status report: a daily line chart with status
 * chips and an "All" / "Problems only" filter, a donut with a legend, per-sender stacked bars, and
 * a ranked list of references that opens a details sheet. Each panel's setStatus returns early
 * when its slice of the report has not changed since the first call. Otherwise it rebuilds its
 * view and switches a two-page stack between the empty note and the content. Each constructor
 * calls setStatus({}) and then clears m_hasData, so the first real report is always drawn. The
 * daily chart's chips and filter both write one hidden-status set through setHidden, and render
 * pushes that set back to chips, filter and chart.
 */
#include "widgets/dashboard/delivery_charts.h"

#include "platform/async.h"
#include "platform/gui/clipboard.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/contact_widgets.h"
#include "widgets/dashboard/charts.h"
#include "widgets/bounded_label.h"
#include "widgets/dashboard/delivery_status.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"

#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace vornix::ui {
namespace {

// The default text of every empty page; TopReferences replaces it on its own page 0.
const QString kNoSms = QStringLiteral("No SMS in this period");
// Row separator colour in TopReferences.
const QColor kLineGrey(0xF1, 0xF5, 0xF9);

// Every status colour in this file goes through here, so chips, lines, donut slices and bar parts
// all match for a status.
QColor colorOf(const QString& status) { return statusColor(status); }
QColor deliveredColor() { return colorOf(QStringLiteral("Delivered")); }
QColor failedColor() { return colorOf(QStringLiteral("Failed")); }

// The header goes into the content layout before anything else, so it sits above the content; it
// is returned so the caller can set a dot colour or an icon.
PanelHeader* panelHeader(DashPanel* panel, const QString& title, const QString& subtitle)
{
    auto* h = new PanelHeader(title, subtitle, panel);
    panel->contentLayout()->addWidget(h);
    return h;
}

// An empty message (13 px grey, 28 px around) on page 0 of a stack, the content on page 1.
QStackedLayout* emptyOrContent(DashPanel* panel, QWidget* content)
{
    auto* holder = new QWidget(panel);
    auto* stack = new QStackedLayout(holder);
    // The note has no parent here; adding it to the stack's layout reparents it to holder, and its
    // index 0 is what every showsEmpty checks.
    stack->addWidget(new EmptyNote({}, {}, kNoSms, EmptyNote::line()));
    stack->addWidget(content);
    panel->contentLayout()->addWidget(holder);
    return stack;
}

}

// ---- Chip ----

Chip::Chip(const QString& status, QWidget* parent) : QAbstractButton(parent), m_status(status)
{
    // One name per status (for example "chipFailed"), so each chip can be found on its own.
    setObjectName(QStringLiteral("chip") + status);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A toggle for readers and the keyboard (Tab, Space); a click leaves the focus where it was.
    setCheckable(true);
    setChecked(true);
    setFocusPolicy(Qt::TabFocus);
    // Sets the accessible name for count 0 now, because setCount returns early when the count
    // stays 0.
    name();
    // The fade drives m_opacity between its current value and the target; each step repaints.
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(150);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        update();
    });
}

QString Chip::countText() const { return fmtCount(m_count); }

void Chip::setCount(qint64 count)
{
    // An equal count returns early, so nothing is relaid out or repainted on every render.
    if (count == m_count)
        return;
    m_count = count;
    name();
    // sizeHint depends on the count text, so the parent FlowRow has to measure again; it reacts to
    // the resulting layout request.
    updateGeometry();
    update();
}

// The name joins the status and the formatted count with ", ", so a reader announces both.
void Chip::name() { setAccessibleName(m_status + QStringLiteral(", ") + countText()); }

void Chip::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    // Checked follows shown; nextCheckState is empty, so this is the only place the state changes.
    setChecked(!dimmed);
    const double target = dimmed ? 0.4 : 1.0;
    m_fade->stop();
    // Stopping first means a running fade cannot overwrite the jump. A hidden chip, or reduced
    // motion, takes the target at once.
    if (!isVisible() || toolkit::Motion::reduced()) {
        m_opacity = target;
        update();
        return;
    }
    // The fade starts from the current opacity, so reversing a fade halfway goes on from where it
    // stands.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

QSize Chip::sizeHint() const
{
    const QFontMetricsF name(pxFont(11, QFont::DemiBold));
    const QFontMetricsF count(pxFont(11));
    // The width uses the same steps as paintEvent: 10 padding, 14 sample, 6 gap, name, 5 gap,
    // count, 10 padding. A name of 40 px and a count of 12 px give 97 × 26.
    return QSize(int(std::ceil(10 + 14 + 6 + name.horizontalAdvance(m_status) + 5 + count.horizontalAdvance(countText()) + 10)), 26);
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The status never changes after construction, so only the count and the opacity go into the
    // key.
    const quint64 key = qHashMulti(0, m_count, m_opacity);
    m_picture.draw(this, painter, key, [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        // The half-pixel inset centres the 1 px border on pixels; a radius of half the height
        // makes a pill.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(colors::border, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QColor color = colorOf(m_status);
        const double cy = height() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Dashes start at 10, 15 and 20, 3.5 px each, ending at 23.5, inside the same 14 px slot
        // as the solid sample, so the text lines up for every chip.
        if (m_status == u"Sent") {
            // The dashed line's sample: three short dashes.
            for (int i = 0; i < 3; ++i)
                p.drawRect(QRectF(10 + i * 5.0, cy - 1.5, 3.5, 3));
        } else {
            p.drawRoundedRect(QRectF(10, cy - 1.5, 14, 3), 2, 2);
        }
        const QFont nameFont = pxFont(11, QFont::DemiBold);
        const QFont countFont = pxFont(11);
        double x = 10 + 14 + 6;
        p.setFont(nameFont);
        p.setPen(colors::nearBlack);
        const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(m_status);
        p.drawText(QRectF(x, 0, nameWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_status);
        x += nameWidth + 5;
        p.setFont(countFont);
        p.setPen(colors::grey);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, countText());
    });
    // The focus ring is drawn after the cached picture, so focus changes never need a new key.
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colors::primary, 1.5));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

// ---- DailyDeliveryChart ----

namespace {

// Wraps its children into rows, `gap` px apart both ways.
class FlowRow : public QWidget {
public:
    // Height-for-width lets the parent layout give the row more height when the chips wrap.
    FlowRow(int gap, QWidget* parent) : QWidget(parent), m_gap(gap)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(QWidget* w)
    {
        w->setParent(this);
        m_items << w;
        relayout();
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures only: with apply false no child is moved.
    int heightForWidth(int w) const override { return place(w, false); }
    // Measures at 300 px or more, so a row not yet laid out does not report a very tall height.
    QSize sizeHint() const override { return {300, place(std::max(width(), 300), false)}; }
    QSize minimumSizeHint() const override { return {60, 26}; }

protected:
    // Places the children again at every new width.
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    void showEvent(QShowEvent*) override { relayout(); }
    bool event(QEvent* event) override
    {
        // A child's size hint changed (a chip's count): its width follows its text.
        if (event->type() == QEvent::LayoutRequest)
            relayout();
        return QWidget::event(event);
    }

private:
    void relayout()
    {
        // updateGeometry tells the parent the height may have changed, then the children move at
        // the current width.
        updateGeometry();
        place(width(), true);
    }
    // Fills rows left to right. At width 200, gap 6 and three 90 × 26 chips: x = 0 and 96 fit,
    // then 192 + 90 > 200 wraps to y = 26 + 6 = 32, and the result is 58.
    int place(int width, bool apply) const
    {
        int x = 0, y = 0, rowH = 0;
        for (QWidget* w : m_items) {
            const QSize s = w->sizeHint();
            // The x > 0 test keeps a child wider than the row alone on its own row instead of
            // starting an empty one.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowH + m_gap;
                rowH = 0;
            }
            if (apply)
                w->setGeometry(x, y, s.width(), s.height());
            x += s.width() + m_gap;
            rowH = std::max(rowH, s.height());
        }
        return y + rowH;
    }
    int m_gap;
    QList<QWidget*> m_items;
};

}

DailyDeliveryChart::DailyDeliveryChart(QWidget* parent) : DashPanel(20, deliveredColor(), parent)
{
    setObjectName(QStringLiteral("dailyDeliveryChart"));
    auto* h = panelHeader(this, QStringLiteral("Daily Delivery Status"),
                          QStringLiteral("Messages per day by delivery status · tap a status to show or hide its line"));
    h->setDotColor(deliveredColor());

    auto* chips = new FlowRow(6, this);
    chips->setObjectName(QStringLiteral("deliveryChips"));
    // Chips are made in kDeliveryStatuses order; render reaches them by that index, so the order
    // must stay the same.
    for (QStringView s : data::kDeliveryStatuses) {
        auto* chip = new Chip(s.toString());
        connect(chip, &QAbstractButton::clicked, this, [this, status = s.toString()] { toggle(status); });
        chips->add(chip);
        m_chips << chip;
    }
    contentLayout()->addWidget(chips);
    contentLayout()->addSpacing(10);
    m_filter = new Segmented({{QStringLiteral("all"), QStringLiteral("All")},
                              {QStringLiteral("problems"), QStringLiteral("Problems only")}},
                             QStringLiteral("all"), false, this);
    m_filter->setObjectName(QStringLiteral("deliveryFilter"));
    // "Problems only" hides exactly Delivered and Sent, and "All" clears the set. Both go through
    // setHidden, so the chips follow.
    connect(m_filter, &Segmented::changed, this, [this](const QVariant& v) {
        if (v.toString() == u"problems")
            setHidden({QStringLiteral("Delivered"), QStringLiteral("Sent")});
        else
            setHidden({});
    });
    contentLayout()->addWidget(m_filter, 0, Qt::AlignLeft);
    contentLayout()->addSpacing(14);

    // The chart has no parent yet; emptyOrContent puts it on page 1 of the stack.
    m_chart = new LineChart;
    m_chart->setFixedHeight(240);
    m_body = emptyOrContent(this, m_chart);
    // Builds empty lines and chips and shows the empty page. Clearing m_hasData afterwards makes
    // sure a first report equal to the default is still drawn.
    setStatus({});
    m_hasData = false;
}

// For 31 day rows, ceil(6.2) = 7; 0 or 1 row gives 1.
int DailyDeliveryChart::labelStep(int rows) { return std::max(1, int(std::ceil(rows / 5.0))); }

bool DailyDeliveryChart::problemsOnly() const
{
    // True only for that exact pair; hiding any third status makes both this and showAll false.
    return m_hidden.size() == 2 && m_hidden.contains(QStringLiteral("Delivered")) && m_hidden.contains(QStringLiteral("Sent"));
}

Chip* DailyDeliveryChart::chip(const QString& status) const
{
    // Linear search; an unknown status gives nullptr.
    for (Chip* c : m_chips)
        if (c->status() == status)
            return c;
    return nullptr;
}

bool DailyDeliveryChart::showsEmpty() const { return m_body->currentIndex() == 0; }

void DailyDeliveryChart::toggle(const QString& status)
{
    // remove returns false when the status was not hidden, and then it is inserted, so two taps
    // restore the set.
    QSet<QString> next = m_hidden;
    if (!next.remove(status))
        next.insert(status);
    setHidden(std::move(next));
}

void DailyDeliveryChart::setHidden(QSet<QString> hidden)
{
    // There is no equality check: every call renders, which also re-syncs the filter after a chip
    // tap.
    m_hidden = std::move(hidden);
    render();
}

void DailyDeliveryChart::setStatus(const data::DeliveryStatus& status)
{
    // Before the first report nothing is skipped; after it, an equal report changes nothing.
    if (m_hasData && status == m_status)
        return;
    m_hasData = true;
    m_status = status;
    QStringList labels;
    for (const data::StatusCounts& row : status.daily)
        labels << row.label;
    QList<LineChart::Line> lines;
    for (QStringView s : data::kDeliveryStatuses) {
        LineChart::Line line;
        line.name = s.toString();
        line.color = colorOf(line.name);
        if (s == u"Sent") {
            line.width = 1.5;
            line.dashPx = {5, 4};
        }
        for (const data::StatusCounts& row : status.daily)
            line.values << double(std::max<qint64>(0, row[s]));
        lines << line;
    }
    LineChart::Style style;
    style.leftReserved = 34;
    style.numbers = AxisNumbers::compact;
    style.topLabelled = true;
    style.labelStep = labelStep(int(status.daily.size()));
    style.dropYear = true;
    m_chart->setData(labels, lines, style);
    // render applies the current hidden set to the new lines, so the set survives every report.
    render();
}

void DailyDeliveryChart::render()
{
    QList<bool> hidden;
    // The hidden list is built in kDeliveryStatuses order, the same order as the lines in
    // setStatus, so index i means the same status in the chips and in the chart.
    for (int i = 0; i < int(data::kDeliveryStatuses.size()); ++i) {
        const QString status = data::kDeliveryStatuses[size_t(i)].toString();
        hidden << m_hidden.contains(status);
        // A chip shows the status's count for the whole report (m_status[status]), not a daily
        // value.
        m_chips[i]->setCount(m_status[status]);
        m_chips[i]->setDimmed(hidden.last());
    }
    // Any other hidden set gives an empty QVariant, so neither segment is selected.
    m_filter->setCurrent(showAll() ? QVariant(QStringLiteral("all"))
                                   : problemsOnly() ? QVariant(QStringLiteral("problems")) : QVariant());
    m_chart->setHidden(hidden);
    // The empty page depends only on whether there are day rows; rows with all-zero counts still
    // show the chart.
    m_body->setCurrentIndex(m_status.daily.isEmpty() ? 0 : 1);
}

// ---- Distribution ----

Distribution::Distribution(QWidget* parent) : DashPanel(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("statusDistribution"));
    panelHeader(this, QStringLiteral("Status Distribution"), QStringLiteral("Share of all messages in the period"))
        ->setDotColor(deliveredColor());
    auto* content = new QWidget;
    auto* column = layoutOn<QVBoxLayout>(content, {}, 0);
    m_donut = new DonutChart(190, 60, 28, 2, content);
    column->addWidget(m_donut, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* legend = new QGridLayout;
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setHorizontalSpacing(8);
    legend->setVerticalSpacing(8);
    int row = 0;
    // setStatus fills these labels by kDeliveryStatuses index, and legendCount by
    // deliveryStatusIndex. The rows line up only if statusMetas lists the statuses in that same
    // order.
    for (const StatusMeta& meta : statusMetas()) {
        const QString status = meta.status.toString();
        legend->addWidget(iconLabel(meta.icon, 14, meta.color, content), row, 0);
        legend->addWidget(textLabel(status, pxFont(12, QFont::DemiBold), colors::nearBlack,
                                    {.parent = content}), row, 1);
        auto* count = textLabel({}, pxFont(12, QFont::Bold), colors::nearBlack, {.parent = content});
        count->setObjectName(QStringLiteral("legendCount") + status);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        legend->addWidget(count, row, 2);
        auto* share = textLabel({}, pxFont(11), colors::grey, {.parent = content});
        share->setObjectName(QStringLiteral("legendShare") + status);
        // A fixed width keeps the share column aligned whatever the text.
        share->setFixedWidth(52);
        share->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        legend->addWidget(share, row, 3);
        m_counts << count;
        m_shares << share;
        ++row;
    }
    // The name column takes the spare width and pushes counts and shares to the right.
    legend->setColumnStretch(1, 1);
    column->addLayout(legend);
    m_body = emptyOrContent(this, content);
    // Same as the daily chart: an empty report builds the labels, then m_hasData is cleared so the
    // first real report is drawn.
    setStatus({});
    m_hasData = false;
}

void Distribution::setStatus(const data::DeliveryStatus& status)
{
    if (m_hasData && status == m_status)
        return;
    m_hasData = true;
    m_status = status;
    QList<DonutChart::Slice> slices;
    bool any = false;
    for (int i = 0; i < int(data::kDeliveryStatuses.size()); ++i) {
        const QString s = data::kDeliveryStatuses[size_t(i)].toString();
        const qint64 n = status[s];
        // The empty page shows when no status has a count above 0, even if total is not 0.
        any = any || n > 0;
        slices << DonutChart::Slice{s, double(n), colorOf(s)};
        m_counts[i]->setText(fmtCount(n));
        m_shares[i]->setText(fmtPct(n, status.total));
    }
    m_donut->setSlices(slices);
    m_donut->setCentre(fmtCount(status.total), QStringLiteral("messages"));
    m_body->setCurrentIndex(any ? 1 : 0);
}

bool Distribution::showsEmpty() const { return m_body->currentIndex() == 0; }

QString Distribution::legendCount(const QString& status) const
{
    // An unknown status gives an empty string rather than an out-of-range label.
    const int i = data::deliveryStatusIndex(status);
    return i < 0 ? QString() : m_counts[i]->text();
}

QString Distribution::legendShare(const QString& status) const
{
    const int i = data::deliveryStatusIndex(status);
    return i < 0 ? QString() : m_shares[i]->text();
}

// ---- BySender ----

QList<StackedPart> stackedParts(const data::StatusTotals& counts, double filled)
{
    // First pass: the sum and number of positive counts. Zero and negative counts get no part and
    // no gap.
    QList<StackedPart> out;
    qint64 sum = 0;
    int count = 0;
    for (qint64 n : counts) {
        if (n > 0) {
            sum += n;
            ++count;
        }
    }
    // !(filled > 0) also turns away NaN, which filled <= 0 would let through.
    if (sum <= 0 || !(filled > 0))
        return out;
    // Each part is followed by a 1 px gap; the gaps come off the parts, never below 0.
    const double room = std::max(0.0, filled - count);
    double x = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] <= 0)
            continue;
        // For counts {6, 0, 2} and filled 50: sum 8, count 2, room 48. The parts are 36 at x 0 and
        // 12 at x 37; each part, the last too, is followed by 1 px.
        const double w = room * double(counts[i]) / double(sum);
        out << StackedPart{data::kDeliveryStatuses[i].toString(), x, w};
        x += w + 1;
    }
    return out;
}

namespace {

const SharedFont senderLabelFont{12, QFont::DemiBold};
const SharedFont senderTotalFont{11, QFont::Bold};
constexpr int kTrackHeight = 14;
constexpr int kSenderGap = 14;  // between rows

// Row height: the taller text line, 6 px, the 14 px track, the 14 px gap to the next row. paintRow
// uses the same line and 6 px offset.
int senderRowHeight()
{
    const int line = std::max(QFontMetrics(senderLabelFont()).height(), QFontMetrics(senderTotalFont()).height());
    return line + 6 + kTrackHeight + kSenderGap;
}

}

BySender::BySender(QWidget* parent) : DashPanel(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("bySender"));
    panelHeader(this, QStringLiteral("Sender ID-wise Delivery"), QStringLiteral("Your sender IDs by volume, split by status"))
        ->setDotColor(deliveredColor());
    m_list = new PaintedList(senderRowHeight());
    m_list->setObjectName(QStringLiteral("senderBars"));
    // The list only draws and reads rows through these callbacks. The text is the sender label, ",
    // " and the formatted total.
    m_list->setPainter([this](QPainter& p, const QRect& rect, int row, const PaintedList::RowState&) { paintRow(p, rect, row); });
    m_list->setText([this](int row) { return rowLabel(row) + QStringLiteral(", ") + rowTotal(row); });
    m_body = emptyOrContent(this, m_list);
    setStatus({});
    m_hasData = false;
}

void BySender::setStatus(const data::DeliveryStatus& status)
{
    // Only the sender rows are compared, so a report that differs elsewhere does not restart the
    // bar animation.
    if (m_hasData && status.bySender == m_rows)
        return;
    m_hasData = true;
    m_rows = status.bySender;
    // m starts at 1, so there is no division by zero and all-zero totals give fraction 0. Totals
    // 400 and 100 give 1.0 and 0.25.
    qint64 m = 1;
    for (const auto& row : std::as_const(m_rows))
        m = std::max(m, row.total);
    QList<double> fractions;
    fractions.reserve(m_rows.size());
    for (const auto& row : std::as_const(m_rows))
        fractions << double(std::max<qint64>(0, row.total)) / double(m);
    // The list takes an int count, so the size is clamped to INT_MAX.
    m_list->setRowCount(int(std::min<qsizetype>(m_rows.size(), INT_MAX)));
    m_list->setFractions(std::move(fractions), 900);
    m_body->setCurrentIndex(m_rows.isEmpty() ? 0 : 1);
}

void BySender::paintRow(QPainter& p, const QRect& rect, int row) const
{
    // Rows outside the current data draw nothing.
    if (row < 0 || row >= m_rows.size())
        return;
    const data::StatusCounts& r = m_rows[row];
    const QFontMetrics labelMetrics(senderLabelFont());
    const QFontMetrics totalMetrics(senderTotalFont());
    const int line = std::max(labelMetrics.height(), totalMetrics.height());
    const QString total = fmtCount(r.total);
    const int totalWidth = totalMetrics.horizontalAdvance(total);
    const QRect lineRect(rect.left(), rect.top(), rect.width(), line);
    p.setFont(senderTotalFont());
    p.setPen(colors::grey);
    // The total is drawn first at the right; the label gets the rest minus an 8 px gap, elided to
    // fit.
    p.drawText(lineRect, Qt::AlignRight | Qt::AlignVCenter, total);
    p.setFont(senderLabelFont());
    p.setPen(colors::nearBlack);
    const int labelWidth = std::max(0, rect.width() - totalWidth - 8);
    p.drawText(QRect(rect.left(), rect.top(), labelWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
               elideToWidth(labelMetrics, r.label, labelWidth));

    const QRectF track(rect.left(), rect.top() + line + 6, rect.width(), kTrackHeight);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(track, 4, 4);
    // The rounded clip gives rounded ends to the square fills of the track and the parts.
    p.setClipPath(clip);
    p.fillRect(track, colors::track);
    // target is the row's final fraction; at 0 only the empty track is drawn, and the division
    // below never sees 0.
    const double target = m_list->fraction(row);
    if (target <= 0)
        return;
    // The parts are laid out at the final width and scaled. With a 200 px track, target 0.5 and
    // shown 0.25, parts span 100 px and are drawn over 50.
    const double scale = m_list->shownFraction(row) / target;  // the parts grow together
    for (const StackedPart& part : stackedParts(r.counts, track.width() * target))
        p.fillRect(QRectF(track.left() + part.x * scale, track.top(), part.width * scale, track.height()),
                   colorOf(part.status));
}

bool BySender::showsEmpty() const { return m_body->currentIndex() == 0; }
int BySender::rowCount() const { return m_list->rowCount(); }

QString BySender::rowLabel(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows[index].label : QString();
}

QString BySender::rowTotal(int index) const
{
    return index >= 0 && index < m_rows.size() ? fmtCount(m_rows[index].total) : QString();
}

double BySender::rowFraction(int index) const { return m_list->fraction(index); }

QList<StackedPart> BySender::rowParts(int index, double trackWidth) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    // A negative track width counts as 0, so there are no negative parts.
    return stackedParts(m_rows[index].counts, std::max(0.0, trackWidth) * m_list->fraction(index));
}

// ---- RankBadge ----

RankBadge::RankBadge(int rank, QWidget* parent) : QWidget(parent), m_rank(rank)
{
    setObjectName(QStringLiteral("rankBadge"));
    setFixedSize(22, 22);
}

void RankBadge::setRank(int rank)
{
    m_rank = rank;
    update();
}

void RankBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(failedColor(), 0.10));
    // Radius 7 on 22 px, the same shape paintRankBadge draws inside list rows.
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    p.setPen(failedColor());
    p.setFont(pxFont(11, QFont::ExtraBold));
    p.drawText(rect(), Qt::AlignCenter, QString::number(m_rank));
}

// ---- TopReferences ----

namespace {

const SharedFont referenceFont{12.5, QFont::DemiBold};
const SharedFont figuresFont{11, QFont::Bold};
constexpr int kRefPadX = 6;
constexpr int kRefPadY = 10;
constexpr int kBadge = 22;
constexpr int kChevron = 18;

// Two lines of reference, 6 px, the bar and figures line: every row has room for two lines.
int referenceRowHeight()
{
    const int text = QFontMetrics(referenceFont()).lineSpacing() * 2;
    // The figures line is at least 6 px, the height of the bar drawn on it.
    const int figures = std::max(6, QFontMetrics(figuresFont()).height());
    return kRefPadY + text + 6 + figures + kRefPadY;
}

// The same look as RankBadge, painted straight into a list row with no widget.
void paintRankBadge(QPainter& p, const QRectF& box, int rank)
{
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(failedColor(), 0.10));
    p.drawRoundedRect(box, 7, 7);
    p.setPen(failedColor());
    p.setFont(pxFont(11, QFont::ExtraBold));
    p.drawText(box, Qt::AlignCenter, QString::number(rank));
}

}

TopReferences::TopReferences(QWidget* parent) : DashPanel(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("topReferences"));
    auto* h = panelHeader(this, QStringLiteral("Top Delivery Status References"),
                          QStringLiteral("Most common reasons the network reported for your messages in this period · "
                                         "tap one to read it in full"));
    h->setIcon(toolkit::Icons::icon(u"info_outline", failedColor()));
    m_list = new PaintedList(referenceRowHeight());
    m_list->setObjectName(QStringLiteral("referenceList"));
    // Clicks arrive as rowClicked(index), which opens that row's sheet.
    m_list->setClickable(true);
    m_list->setPainter([this](QPainter& p, const QRect& rect, int row, const PaintedList::RowState& state) {
        paintRow(p, rect, row, state);
    });
    m_list->setText([this](int row) { return reference(row) + QStringLiteral(", ") + figuresText(row); });
    connect(m_list, &PaintedList::rowClicked, this, &TopReferences::openDetails);
    m_body = emptyOrContent(this, m_list);
    // The cast relies on emptyOrContent putting the EmptyNote at index 0.
    static_cast<EmptyNote*>(m_body->widget(0))->setText(QStringLiteral("No delivery status references in this period"));
    setStatus({});
    m_hasData = false;
}

QString TopReferences::shareText(double share)
{
    // Non-finite shares show as 0. A share of 0.0004 is 0.04 % and reads "<0.1%"; 0.25 goes to
    // fmtPercent(25).
    const double p = std::isfinite(share) ? share * 100 : 0.0;
    if (p > 0 && p < 0.1)
        return QStringLiteral("<0.1%");
    return fmtPercent(p);
}

void TopReferences::setStatus(const data::DeliveryStatus& status)
{
    if (m_hasData && status.topReferences == m_refs)
        return;
    m_hasData = true;
    m_refs = status.topReferences;
    // m scales the bars against the largest total; m_sum, with negatives counted as 0, is the
    // denominator of every share.
    qint64 m = 1;
    m_sum = 0;
    for (const auto& r : std::as_const(m_refs)) {
        m = std::max(m, r.total);
        m_sum += std::max<qint64>(0, r.total);
    }
    QList<double> fractions;
    fractions.reserve(m_refs.size());
    for (const auto& r : std::as_const(m_refs))
        fractions << double(std::max<qint64>(0, r.total)) / double(m);
    m_list->setRowCount(int(std::min<qsizetype>(m_refs.size(), INT_MAX)));
    m_list->setFractions(std::move(fractions));
    m_body->setCurrentIndex(m_refs.isEmpty() ? 0 : 1);
}

bool TopReferences::showsEmpty() const { return m_body->currentIndex() == 0; }
int TopReferences::rowCount() const { return m_list->rowCount(); }

QString TopReferences::reference(int index) const
{
    return index >= 0 && index < m_refs.size() ? m_refs[index].reference : QString();
}

qint64 TopReferences::total(int index) const { return index >= 0 && index < m_refs.size() ? m_refs[index].total : 0; }

double TopReferences::share(int index) const
{
    // With m_sum below 1 every share is 0. Totals 30 and 10 give 0.75 and 0.25.
    if (index < 0 || index >= m_refs.size() || m_sum < 1)
        return 0.0;
    return double(std::max<qint64>(0, m_refs[index].total)) / double(m_sum);
}

double TopReferences::barFraction(int index) const { return m_list->fraction(index); }

QString TopReferences::figuresText(int index) const
{
    return fmtCount(total(index)) + QStringLiteral(" · ") + shareText(share(index));
}

QRect TopReferences::textRect(const QRect& row) const
{
    // The text sits between the badge (6 pad + 22 + 10) and the chevron (18 + 10 + 6 pad). A row
    // from 0 to 399 gives left 38, right 365, width 328.
    const int left = row.left() + kRefPadX + kBadge + 10;
    const int right = row.right() - kRefPadX - kChevron - 10;
    // Width is at least 1, so wrapping never gets a zero or negative width.
    return QRect(left, row.top() + kRefPadY, std::max(1, right - left + 1),
                 row.height() - 2 * kRefPadY);
}

QStringList TopReferences::shownReference(int index) const
{
    // Rebuilds a row at the viewport's width so callers get the same wrapping paintRow uses.
    const QRect row(0, 0, m_list->viewport()->width(), m_list->rowHeight());
    return wrapToWidth(referenceFont(), reference(index), textRect(row).width(), 2);
}

void TopReferences::paintRow(QPainter& p, const QRect& rect, int row, const PaintedList::RowState& state) const
{
    if (row < 0 || row >= m_refs.size())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    // Pressed rows get a darker wash (alpha 18) than hovered ones (8); the 1 px trimmed off the
    // bottom keeps the separator visible.
    if (state.pressed || state.hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0F, 0x17, 0x2A, state.pressed ? 18 : 8));
        p.drawRoundedRect(QRectF(rect).adjusted(0, 0, 0, -1), 10, 10);
    }
    // Every row but the last gets a separator on its bottom pixel, drawn at half a pixel so the
    // line is sharp.
    if (!state.last) {
        p.setPen(QPen(kLineGrey, 1));
        p.drawLine(QPointF(rect.left(), rect.bottom() + 0.5), QPointF(rect.right() + 1, rect.bottom() + 0.5));
    }
    const QRect text = textRect(rect);
    const QFontMetrics refMetrics(referenceFont());
    const QFontMetrics figMetrics(figuresFont());
    const QStringList lines = wrapToWidth(referenceFont(), m_refs[row].reference, text.width(), 2);
    const int figuresHeight = std::max(6, figMetrics.height());
    // The block is measured from the actual line count, so a one-line reference is centred in the
    // room kept for two.
    const int block = int(std::max<qsizetype>(1, lines.size())) * refMetrics.lineSpacing() + 6 + figuresHeight;
    int y = text.top() + std::max(0, (text.height() - block) / 2);

    // The badge top lines up with the first reference line.
    paintRankBadge(p, QRectF(rect.left() + kRefPadX, y, kBadge, kBadge), row + 1);
    p.setFont(referenceFont());
    p.setPen(colors::nearBlack);
    for (const QString& line : lines) {
        p.drawText(QRect(text.left(), y, text.width(), refMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += refMetrics.lineSpacing();
    }
    y += 6;
    const QString figures = figuresText(row);
    const int figuresWidth = figMetrics.horizontalAdvance(figures);
    p.setFont(figuresFont());
    p.setPen(colors::grey);
    p.drawText(QRect(text.right() - figuresWidth, y, figuresWidth + 1, figuresHeight), Qt::AlignRight | Qt::AlignVCenter,
               figures);
    // The bar takes the width to the left of the figures minus 8 px, clamped at 0, and is centred
    // on the figures line.
    const QRectF track(text.left(), y + (figuresHeight - 6) / 2.0, std::max(0, text.width() - figuresWidth - 8), 6);
    paintTrack(p, track, 3, m_list->shownFraction(row),
               {{0, colorOf(QStringLiteral("Undelivered"))}, {1, failedColor()}});
    // The pixmap is made at the device's pixel ratio so the chevron stays sharp on high-density
    // screens.
    const QPixmap chevron = toolkit::Icons::pixmap(u"chevron_right", kChevron, QColor(0x94, 0xA3, 0xB8), p.device()->devicePixelRatioF());
    p.drawPixmap(QPointF(rect.right() - kRefPadX - kChevron + 1, rect.top() + (rect.height() - kChevron) / 2.0), chevron);
}

void TopReferences::openDetails(int index)
{
    // Out-of-range rows and taps while a sheet is open are ignored.
    if (index < 0 || index >= m_refs.size() || m_detailsOpen)
        return;
    // The row's values are passed by value along with a QPointer, so the sheet keeps its text if a
    // new report replaces m_refs or the panel goes away.
    platform::fireAndForget(details(this, rank(index), reference(index), total(index), share(index)), "reference details");
}

namespace {

QWidget* fact(const QString& caption, const QString& value, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("fact"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#fact { border: 1px solid #E2E8F0; border-radius: 12px; background: white; }"));
    auto* column = layoutOn<QVBoxLayout>(box, {10, 8, 10, 8}, 2);
    auto* c = new ElidedText(pxFont(10.5), colors::grey, Qt::AlignLeft | Qt::AlignVCenter, box);
    // With an ignored horizontal policy a long caption elides instead of widening the card.
    c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    c->setText(caption);
    auto* v = textLabel(value, pxFont(15, QFont::Bold), colors::nearBlack, {.name = "factValue", .parent = box});
    column->addWidget(c);
    column->addWidget(v);
    return box;
}

}

QCoro::Task<void> TopReferences::details(QPointer<TopReferences> self, int rank, QString reference, qint64 total,
                                         double share)
{
    // With no overlay host nothing opens, and m_detailsOpen stays false.
    toolkit::OverlayHost* host = toolkit::OverlayHost::of(self);
    if (!host)
        co_return;
    // Set before the await and cleared after it; openDetails checks it to refuse a second sheet.
    self->m_detailsOpen = true;
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("referenceSheet"));
    auto* column = layoutOn<QVBoxLayout>(sheet, {20, 20, 20, 24}, 14);
    auto* top = nestedLayout<QHBoxLayout>(10);
    top->addWidget(new RankBadge(rank, sheet), 0, Qt::AlignVCenter);
    top->addWidget(textLabel(QStringLiteral("Delivery status reference"), pxFont(17, QFont::Bold), colors::nearBlack,
                             {.parent = sheet}), 1);
    column->addLayout(top);
    auto* text = textLabel(reference, pxFont(14), colors::nearBlack,
                           {.name = "referenceText", .wrap = true, .parent = sheet});
    // The reference can be selected with mouse or keyboard, as well as copied with the button.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* textBox = new QWidget(sheet);
    textBox->setObjectName(QStringLiteral("referenceBox"));
    textBox->setAttribute(Qt::WA_StyledBackground);
    textBox->setStyleSheet(QStringLiteral("#referenceBox { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    auto* boxLayout = new QVBoxLayout(textBox);
    boxLayout->setContentsMargins(14, 12, 14, 12);
    boxLayout->addWidget(text);
    column->addWidget(textBox);
    auto* facts = nestedLayout<QHBoxLayout>(10);
    facts->addWidget(fact(QStringLiteral("Messages"), fmtCount(total), sheet), 1);
    facts->addWidget(fact(QStringLiteral("Share of top reasons"), shareText(share), sheet), 1);
    facts->addWidget(fact(QStringLiteral("Rank"), QStringLiteral("#") + QString::number(rank), sheet), 1);
    column->addLayout(facts);
    auto* copy = new QPushButton(QStringLiteral("Copy reference"), sheet);
    copy->setObjectName(QStringLiteral("copyReference"));
    copy->setIcon(toolkit::Icons::icon(u"content_copy", colors::navy));
    copy->setCursor(Qt::PointingHandCursor);
    copy->setMinimumHeight(44);
    copy->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #0D2D6B; border: 1px solid #0D2D6B;"
                                       " border-radius: 12px; font-weight: 700; padding: 0 16px; }"));
    // The lambda holds its own copy of the reference and closes the sheet with "copy", which the
    // code after the await checks.
    QObject::connect(copy, &QPushButton::clicked, sheet, [sheet, reference] {
        clipboard().setText(reference);
        toolkit::closeOverlay(sheet, QStringLiteral("copy"));
    });
    column->addWidget(copy);

    toolkit::SheetOptions options;
    options.maxHeightFactor = 0.8;
    // The page is taken before the await; it is a QPointer because it may be gone when the sheet
    // closes.
    const QPointer<QWidget> page = host->host();
    const toolkit::Outcome outcome = co_await host->showSheet(sheet, options);
    // The panel may be destroyed while the sheet is open, so the flag is cleared only through a
    // live pointer.
    if (self)
        self->m_detailsOpen = false;
    // Closed by the copy: the message tells it on the page below.
    if (outcome && outcome->toString() == u"copy" && page)
        showResult(page, QStringLiteral("Reference copied"));
}

}
