/*
 * Four dashboard panels: a per-day send bar chart with a period toggle, a painted list of sender
 * IDs with usage bars, a transactional/promotional split bar, and a painted list of recent sends
 * with relative times and a refresh button. Every panel has a body that is a stacked layout: page
 * 0 is the empty state and page 1 the content, so the order of stackPage calls fixes those
 * indexes. Each setter stores its input, skips the work when the input equals what was last
 * applied, and then picks the page. The row lists paint each row through a callback that reads the
 * stored list by row, so painting needs no widgets per row.
 */
#include "widgets/dashboard/message_sections.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "widgets/bounded_label.h"
#include "widgets/contact_widgets.h"
#include "widgets/dashboard/charts.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vornix::ui {
namespace {

// kIndigo colours the statistics bars, the first part of the split bar and the start of the sender
// usage gradient; kPinkPart colours the split bar's second part.
const QColor kIndigo(0x63, 0x66, 0xF1);
const QColor kPinkPart(0xE8, 0x79, 0xF9);

// The panels' empty line: 32 px above and below.
QWidget* emptyLine(const QString& text) { return new EmptyNote({}, {}, text, EmptyNote::line(32)); }

// Appends the header to the panel's content layout, so it must be called before the panel adds its
// body; that order keeps the header on top. An empty icon name leaves the header without an icon.
PanelHeader* header(DashPanel* panel, const QString& title, QStringView icon, const QColor& color)
{
    auto* h = new PanelHeader(title, {}, panel);
    if (!icon.isEmpty())
        h->setIcon(toolkit::Icons::icon(icon, color));
    panel->contentLayout()->addWidget(h);
    return h;
}

// Returns the page so a call can both create and stack it. The first page added gets index 0 and
// the second index 1, which the panels' setters and show queries rely on.
QWidget* stackPage(QWidget* page, QStackedLayout* stack)
{
    stack->addWidget(page);
    return page;
}

}

// ---- MessageStatistics ----

MessageStatistics::MessageStatistics(QWidget* parent) : DashPanel(20, std::nullopt, parent)
{
    // The header subtitle and toggle are filled by setChart, so the header must exist before the
    // setChart call at the end.
    setObjectName(QStringLiteral("messageStatistics"));
    m_header = header(this, QStringLiteral("Message Statistics"), {}, {});
    // The toggle starts on m_days, which is 7 until a chart arrives. Its choice is only forwarded
    // as daysChosen; the panel's own period changes only when setChart is called.
    m_toggle = new DaysToggle(m_days, m_header);
    m_toggle->setObjectName(QStringLiteral("chartDays"));
    m_header->setTrailing(m_toggle);
    connect(m_toggle, &DaysToggle::daysChanged, this, &MessageStatistics::daysChosen);

    auto* body = new QWidget(this);
    // A fixed height keeps the panel from changing size when the stack switches between "No data"
    // and the chart.
    body->setFixedHeight(220);
    m_body = new QStackedLayout(body);
    auto* none = textLabel(QStringLiteral("No data"), pxFont(13), colors::grey,
                           {.name = "noDataText", .align = Qt::AlignCenter});
    stackPage(none, m_body);
    m_chart = new BarChart;
    stackPage(m_chart, m_body);
    contentLayout()->addWidget(body);
    // This call fills the subtitle and toggle and shows the no-data page. Clearing m_hasData
    // afterwards means the first real setChart is applied even when it equals this empty start.
    setChart({}, m_days);
    m_hasData = false;
}

// For example, 7 days gives 22 px bars with 6 px tops, 30 days gives 6 px bars with 6 px tops, and
// 90 days gives 2.2 px bars with 1 px tops. For labels, 7 days shows every label, 30 days every
// ceil(3.0)+1 = 4th and 90 days every ceil(9.0)+1 = 10th.
double MessageStatistics::barWidth(int days) { return days <= 7 ? 22 : days <= 30 ? 6 : 2.2; }
double MessageStatistics::topRadius(int days) { return days <= 30 ? 6 : 1; }
int MessageStatistics::labelStep(int days) { return days <= 7 ? 1 : int(std::ceil(days / 10.0)) + 1; }

void MessageStatistics::setChart(const data::SendChart& chart, int days)
{
    // The early return only applies after a first call, so a repeated identical chart and period
    // costs nothing.
    if (m_hasData && chart == m_data && days == m_days)
        return;
    m_hasData = true;
    m_data = chart;
    m_days = days;
    // The subtitle and toggle follow the period even when the chart is empty, so the header always
    // names the period shown.
    m_header->setSubtitle(QStringLiteral("Last %1 days performance").arg(days));
    m_toggle->setDays(days);
    // With no counts, only the page changes; the bar chart keeps whatever it showed before, hidden
    // behind page 0.
    if (chart.counts.isEmpty()) {
        m_body->setCurrentIndex(0);
        return;
    }
    BarChart::Style style;
    style.barWidth = barWidth(days);
    style.topRadius = topRadius(days);
    style.labelStep = labelStep(days);
    style.color = kIndigo;
    m_chart->setData(chart.labels, chart.counts, style);
    m_body->setCurrentIndex(1);
}

QString MessageStatistics::subtitle() const { return m_header->subtitleLabel()->text(); }
bool MessageStatistics::showsNoData() const { return m_body->currentIndex() == 0; }

// ---- SenderIdUsagePanel ----

SenderIdUsagePanel::Badge SenderIdUsagePanel::badgeFor(const QString& status, bool lowerRest)
{
    // Colours are matched on the lower-cased status, but the label keeps the received case unless
    // lowerRest is set. For example, "PENDING" gives the label "PENDING" by default and "Pending"
    // with lowerRest; both get the pending colours. Any status not listed falls through to the
    // grey pair.
    const QString key = status.toLower();
    Badge b;
    if (status.isEmpty())
        b.label = lowerRest ? QStringLiteral("\u2014") : QString();
    else
        b.label = status.left(1).toUpper() + (lowerRest ? status.mid(1).toLower() : status.mid(1));
    if (key == u"active" || key == u"approved") {
        b.background = QColor(0xD1, 0xFA, 0xE5);
        b.text = QColor(0x04, 0x78, 0x57);
    } else if (key == u"pending") {
        b.background = QColor(0xFE, 0xF3, 0xC7);
        b.text = QColor(0xB4, 0x53, 0x09);
    } else if (key == u"rejected") {
        b.background = QColor(0xFF, 0xE4, 0xE6);
        b.text = QColor(0xBE, 0x12, 0x3C);
    } else {
        b.background = QColor(0xF3, 0xF4, 0xF6);
        b.text = QColor(0x4B, 0x55, 0x63);
    }
    return b;
}

namespace {

const SharedFont senderFont{13.5, QFont::DemiBold};
const SharedFont typeFont{11};
const SharedFont usageFont{13.5, QFont::Bold};
const SharedFont badgeFont{10, QFont::DemiBold};
constexpr int kBadgeHeight = 22;
// Wider labels are elided to this width before the pill is measured.
constexpr int kBadgeMaxText = 120;  // a pill never takes more of the row than this

// Two lines of sender ID, 6 px, the 8 px bar, 14 px to the next row.
int senderRowHeight()
{
    // This must match textHeight in paintRow: the text band is two sender lines or the 22 px pill,
    // whichever is taller. With a 17 px line spacing, for example, the row is max(34, 22) + 6 + 8
    // + 14 = 62 px.
    const int text = std::max(2 * QFontMetrics(senderFont()).lineSpacing(), kBadgeHeight);
    return text + 6 + 8 + 14;
}

void paintPill(QPainter& p, const QRect& box, const QString& text, const QColor& fg, const QColor& bg)
{
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    // A corner radius of half the height makes both ends fully round.
    p.drawRoundedRect(QRectF(box), box.height() / 2.0, box.height() / 2.0);
    p.setPen(fg);
    p.setFont(badgeFont());
    // The 8 px inset on each side is the 16 px that paintRow adds to the measured label width.
    p.drawText(box.adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextSingleLine, text);
}

}

SenderIdUsagePanel::SenderIdUsagePanel(QWidget* parent) : DashPanel(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("senderIdUsage"));
    header(this, QStringLiteral("Sender ID Usage"), u"cell_tower", QColor(0x4F, 0x46, 0xE5));
    auto* body = new QWidget(this);
    m_body = new QStackedLayout(body);
    stackPage(emptyLine(QStringLiteral("No sender IDs registered yet.")), m_body);
    m_list = new PaintedList(senderRowHeight());
    m_list->setObjectName(QStringLiteral("senderList"));
    // Both callbacks reach back into this panel by row, so they are only valid while m_senders and
    // the list's row count agree; setSenders keeps them in step.
    m_list->setPainter([this](QPainter& p, const QRect& rect, int row, const PaintedList::RowState&) { paintRow(p, rect, row); });
    m_list->setText([this](int row) { return senderText(row) + QStringLiteral(", ") + usageText(row); });
    stackPage(m_list, m_body);
    contentLayout()->addWidget(body);
    // Like MessageStatistics, the empty start shows page 0 and then clears m_hasData, so the first
    // real list is always applied.
    setSenders({});
    m_hasData = false;
}

void SenderIdUsagePanel::setSenders(const QList<data::SenderIdUsage>& senders)
{
    if (m_hasData && senders == m_senders)
        return;
    m_hasData = true;
    m_senders = senders;
    // The busiest count is the 100% mark. Starting at 1 keeps the division defined when the list
    // is empty or every count is zero or negative. Negative counts are clamped to 0, so each
    // fraction lies in 0..1. For example, counts 50, 200 and 0 give 0.25, 1 and 0.
    qint64 reference = 1;
    for (const auto& s : senders)
        reference = std::max(reference, s.usageCount);
    QList<double> fractions;
    fractions.reserve(senders.size());
    for (const auto& s : senders)
        fractions << double(std::max<qint64>(0, s.usageCount)) / double(reference);
    // PaintedList takes an int count, so a larger list is capped at INT_MAX rows.
    m_list->setRowCount(int(std::min<qsizetype>(senders.size(), INT_MAX)));
    m_list->setFractions(std::move(fractions));
    m_body->setCurrentIndex(senders.isEmpty() ? 0 : 1);
}

void SenderIdUsagePanel::paintRow(QPainter& p, const QRect& rect, int row) const
{
    // Rows outside the stored list are painted blank rather than indexed.
    if (row < 0 || row >= m_senders.size())
        return;
    const data::SenderIdUsage& s = m_senders[row];
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics senderMetrics(senderFont());
    const QFontMetrics typeMetrics(typeFont());
    const QFontMetrics badgeMetrics(badgeFont());
    // This is the same band height as senderRowHeight; the usage bar is placed just below it.
    const int textHeight = std::max(2 * senderMetrics.lineSpacing(), kBadgeHeight);
    const QRect line(rect.left(), rect.top(), rect.width(), textHeight);

    const QString usage = usageText(row);
    const int usageWidth = QFontMetrics(usageFont()).horizontalAdvance(usage);
    p.setFont(usageFont());
    p.setPen(colors::nearBlack);
    // The count is right-aligned at the row's right edge; the rectangle is one pixel wider than
    // the measured text.
    p.drawText(QRect(line.right() - usageWidth, line.top(), usageWidth + 1, line.height()), Qt::AlignRight | Qt::AlignVCenter,
               usage);

    // The sender ID and its type share what the pill and the count leave, two lines each.
    const Badge badge = badgeFor(s.status);
    // A status with no label still gets a 16 px pill, which is only its padding.
    const QString pillText = elideToWidth(badgeMetrics, badge.label, kBadgeMaxText);
    const int pillWidth = badge.label.isEmpty() ? 16 : badgeMetrics.horizontalAdvance(pillText) + 16;
    // Room for the sender ID and type is what remains after the count, the pill and the gaps: 8 px
    // before the count, 8 px before the pill, and another 8 px between sender and type when there
    // is a type. For example, width 400, count 40 and pill 70 with a type give 400 − 40 − 8 − 70 −
    // 8 − 8 = 266.
    const int room = std::max(0, line.width() - usageWidth - 8 - pillWidth - 8 - (s.type.isEmpty() ? 0 : 8));
    // Only the first 200 characters are measured, so very long IDs cost a bounded measurement.
    const int senderNatural = senderMetrics.horizontalAdvance(s.senderId.left(200)) + 3;  // the wrap measures a little wider
    const int typeNatural = s.type.isEmpty() ? 0 : typeMetrics.horizontalAdvance(s.type.left(200)) + 3;
    // The sender ID takes what it needs first. If that leaves the type less than the smaller of
    // its own width and a third of the room, the type gets that share and the sender ID shrinks.
    // For example, with room 266, a sender needing 300 and a type needing 60, the type first gets
    // 0, is raised to min(60, 88) = 60, and the sender ID is cut to 206.
    int senderWidth = std::min(senderNatural, room);
    int typeWidth = std::min(typeNatural, room - senderWidth);
    if (typeNatural > 0 && typeWidth < std::min(typeNatural, room / 3)) {
        typeWidth = std::min(typeNatural, room / 3);
        senderWidth = room - typeWidth;
    }
    int x = line.left();
    // Each block of up to two lines is centred vertically in the text band. Afterwards x moves
    // past the block and an 8 px gap, so the type and then the pill follow the sender ID.
    const auto drawLines = [&](const QStringList& lines, const QFont& font, const QColor& color, int width) {
        const QFontMetrics fm(font);
        const int block = int(lines.size()) * fm.lineSpacing();
        int y = line.top() + (line.height() - block) / 2;
        p.setFont(font);
        p.setPen(color);
        for (const QString& text : lines) {
            p.drawText(QRect(x, y, width, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += fm.lineSpacing();
        }
        x += width + 8;
    };
    drawLines(wrapToWidth(senderFont(), s.senderId, senderWidth, 2), senderFont(), colors::nearBlack, senderWidth);
    if (!s.type.isEmpty())
        drawLines(wrapToWidth(typeFont(), s.type, typeWidth, 2), typeFont(), colors::grey, typeWidth);
    // The pill sits at the x left by the text blocks, centred in the text band.
    paintPill(p, QRect(x, line.top() + (line.height() - kBadgeHeight) / 2, pillWidth, kBadgeHeight), pillText, badge.text,
              badge.background);

    // The 8 px usage bar starts 6 px below the text band and spans the full row. It is filled to
    // the list's shown fraction for the row with a two-stop gradient.
    const QRectF track(rect.left(), line.bottom() + 1 + 6, rect.width(), 8);
    paintTrack(p, track, 4, m_list->shownFraction(row), {{0, kIndigo}, {1, QColor(0x3B, 0x82, 0xF6)}});
}

// The query methods read the stored list; each returns an empty string or an invalid colour for a
// row out of range.
int SenderIdUsagePanel::rowCount() const { return m_list->rowCount(); }

QString SenderIdUsagePanel::senderText(int row) const
{
    return row >= 0 && row < m_senders.size() ? m_senders[row].senderId : QString();
}

QString SenderIdUsagePanel::typeText(int row) const
{
    return row >= 0 && row < m_senders.size() ? m_senders[row].type : QString();
}

QString SenderIdUsagePanel::badgeText(int row) const
{
    // These use badgeFor without lowerRest, so they report the same label and colours that
    // paintRow draws.
    return row >= 0 && row < m_senders.size() ? badgeFor(m_senders[row].status).label : QString();
}

QColor SenderIdUsagePanel::badgeColor(int row) const
{
    return row >= 0 && row < m_senders.size() ? badgeFor(m_senders[row].status).text : QColor();
}

QString SenderIdUsagePanel::usageText(int row) const
{
    return row >= 0 && row < m_senders.size() ? fmtCount(std::max<qint64>(0, m_senders[row].usageCount)) : QString();
}

double SenderIdUsagePanel::fraction(int row) const { return m_list->fraction(row); }

bool SenderIdUsagePanel::showsEmpty() const { return m_body->currentIndex() == 0; }

// ---- MessageTypeSplit ----

SplitBar::SplitBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("splitBar"));
    // A 12 px height with the 6 px corner radius in paintEvent gives a pill.
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SplitBar::setWeights(qint64 t, qint64 p)
{
    // Negative weights count as 0, so a negative part is left out of the bar.
    m_t = std::max<qint64>(0, t);
    m_p = std::max<qint64>(0, p);
    update();
}

// Everything is clipped to the rounded track, so the square fills get rounded ends. With both
// weights at 0, only the empty track is drawn. Otherwise the boundary is at width × first ÷ sum:
// for example, width 300 with weights 3 and 1 splits at 225 px.
void SplitBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(track);
    p.fillRect(rect(), colors::track);
    const double sum = double(m_t + m_p);
    if (sum <= 0)
        return;
    const double split = width() * double(m_t) / sum;
    if (m_t > 0)
        p.fillRect(QRectF(0, 0, split, height()), kIndigo);
    if (m_p > 0)
        p.fillRect(QRectF(split, 0, width() - split, height()), kPinkPart);
}

namespace {

// The value label is handed back through the reference, so the caller keeps a pointer to set its
// text. The name label takes the stretch, which pushes the value to the right.
QWidget* splitRow(const QString& label, const QColor& dot, QLabel*& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    QHBoxLayout* line = dotLine(row, dot);
    line->addWidget(textLabel(label, pxFont(13), colors::nearBlack, {.parent = row}), 1);
    value = textLabel({}, pxFont(13, QFont::DemiBold), colors::nearBlack, {.parent = row});
    line->addWidget(value, 0, Qt::AlignRight);
    return row;
}

}

MessageTypeSplit::MessageTypeSplit(QWidget* parent) : DashPanel(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("messageTypeSplit"));
    header(this, QStringLiteral("Message Type Split"), u"layers", QColor(0xC0, 0x26, 0xD3));
    auto* body = new QWidget(this);
    m_body = new QStackedLayout(body);
    stackPage(emptyLine(QStringLiteral("No messages sent yet.")), m_body);
    auto* split = new QWidget;
    auto* column = layoutOn<QVBoxLayout>(split, {}, 0);
    m_bar = new SplitBar(split);
    column->addWidget(m_bar);
    column->addSpacing(16);
    auto* tRow = splitRow(QStringLiteral("Transactional"), kIndigo, m_tText, split);
    m_tText->setObjectName(QStringLiteral("transactionalText"));
    column->addWidget(tRow);
    column->addSpacing(8);
    auto* pRow = splitRow(QStringLiteral("Promotional"), kPinkPart, m_pText, split);
    m_pText->setObjectName(QStringLiteral("promotionalText"));
    column->addWidget(pRow);
    stackPage(split, m_body);
    contentLayout()->addWidget(body);
    // m_t and m_p start at −1, so this call is never skipped. It shows the empty page and leaves
    // both value labels blank until real counts arrive.
    setCounts(0, 0);
}

// The sum is taken in double, so two large qint64 counts cannot overflow when added. For example,
// 1 and 2 give 33.33, which rounds to 33; 1 and 1 give exactly 50.
int MessageTypeSplit::transactionalPercent(qint64 transactional, qint64 promotional)
{
    const double sum = double(transactional) + double(promotional);
    if (sum <= 0)
        return 0;
    return int(std::llround(double(transactional) / sum * 100.0));
}

void MessageTypeSplit::setCounts(qint64 transactional, qint64 promotional)
{
    // Clamping before the comparison makes negative inputs equal to 0, so repeating them is a
    // no-op.
    transactional = std::max<qint64>(0, transactional);
    promotional = std::max<qint64>(0, promotional);
    if (transactional == m_t && promotional == m_p)
        return;
    m_t = transactional;
    m_p = promotional;
    // With no messages at all, only the page changes; the bar and labels keep their last values,
    // hidden behind page 0.
    if (m_t + m_p == 0) {
        m_body->setCurrentIndex(0);
        return;
    }
    const int q = transactionalPercent(m_t, m_p);
    m_bar->setWeights(m_t, m_p);
    m_tText->setText(fmtCount(m_t) + QStringLiteral(" (") + fmtCount(qint64(q)) + QStringLiteral("%)"));
    // The promotional share is 100 minus the rounded transactional share, so the two always add up
    // to 100. For example, 1 and 2 show 33% and 67%.
    m_pText->setText(fmtCount(m_p) + QStringLiteral(" (") + fmtCount(qint64(100 - q)) + QStringLiteral("%)"));
    m_body->setCurrentIndex(1);
}

QString MessageTypeSplit::transactionalText() const { return m_tText->text(); }
QString MessageTypeSplit::promotionalText() const { return m_pText->text(); }
bool MessageTypeSplit::showsEmpty() const { return m_body->currentIndex() == 0; }
// These are the weights after SplitBar's clamping, not the raw counts.
QPair<qint64, qint64> MessageTypeSplit::weights() const { return {m_bar->first(), m_bar->second()}; }

// ---- LiveActivity ----

namespace {

const SharedFont activityTitleFont{13.5, QFont::DemiBold};
const SharedFont activityLineFont{12};

// The 20 px icon is drawn at the device pixel ratio and offset by 10 px, which centres it in the
// 40 px tile.
void paintActivityIcon(QPainter& p, const QRectF& box)
{
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor(0x10, 0xB9, 0x81));
    g.setColorAt(1, QColor(0x14, 0xB8, 0xA6));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(box, 12, 12);
    const QPixmap icon = toolkit::Icons::pixmap(u"insert_chart_outlined", 20, Qt::white, p.device()->devicePixelRatioF());
    p.drawPixmap(box.topLeft() + QPointF(10, 10), icon);
}

}

// The header's trailing widget holds a ping dot and a refresh button; a click is only re-emitted
// as refreshClicked.
LiveActivity::LiveActivity(QWidget* parent) : DashPanel(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("liveActivity"));
    auto* h = header(this, QStringLiteral("Live Activity"), u"chat_bubble_outline", QColor(0x4F, 0x46, 0xE5));
    auto* trailing = new QWidget(h);
    auto* row = layoutOn<QHBoxLayout>(trailing, {}, 4);
    row->addWidget(new PingDot(9, QColor(0x10, 0xB9, 0x81), trailing), 0, Qt::AlignVCenter);
    auto* refresh = new QToolButton(trailing);
    refresh->setObjectName(QStringLiteral("activityRefresh"));
    toolkit::Accessibility::nameIcon(refresh, QStringLiteral("Refresh"));
    refresh->setIcon(toolkit::Icons::icon(u"refresh", colors::grey));
    refresh->setIconSize(QSize(18, 18));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QToolButton::clicked, this, &LiveActivity::refreshClicked);
    row->addWidget(refresh, 0, Qt::AlignVCenter);
    h->setTrailing(trailing);

    auto* body = new QWidget(this);
    m_body = new QStackedLayout(body);
    stackPage(emptyLine(QStringLiteral("No recent activity yet.")), m_body);
    // A 40 px tile with 6 px above and below.
    m_list = new PaintedList(6 + 40 + 6);
    m_list->setObjectName(QStringLiteral("activityList"));
    // As in the sender panel, the callbacks read m_rows by row index.
    m_list->setPainter([this](QPainter& p, const QRect& rect, int row, const PaintedList::RowState&) { paintRow(p, rect, row); });
    m_list->setText([this](int row) { return QStringLiteral("Message Sent, ") + detailText(row); });
    stackPage(m_list, m_body);
    contentLayout()->addWidget(body);
    // This call leaves m_hasData set, so a later empty list takes the early path and only
    // refreshes the list.
    setRows({});
}

void LiveActivity::setRows(const QList<data::ActivityRow>& rows)
{
    // The relative times are drawn from the rows at every paint: an unchanged list only repaints.
    if (m_hasData && rows == m_rows) {
        m_list->refresh();
        return;
    }
    m_hasData = true;
    m_rows = rows;
    // As with sender IDs, the row count is capped at INT_MAX.
    m_list->setRowCount(int(std::min<qsizetype>(rows.size(), INT_MAX)));
    m_body->setCurrentIndex(rows.isEmpty() ? 0 : 1);
}

void LiveActivity::paintRow(QPainter& p, const QRect& rect, int row) const
{
    if (row < 0 || row >= m_rows.size())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    // The tile starts 6 px below the row top, matching the 6 + 40 + 6 row height.
    paintActivityIcon(p, QRectF(rect.left(), rect.top() + 6, 40, 40));
    const QFontMetrics lineMetrics(activityLineFont());
    const QString time = timeText(row);
    // The time column is sized to its text plus 4 px. Title and detail get what remains right of
    // the 40 px icon and its 12 px gap, minus the time column and an 8 px gap when there is a
    // time.
    const int timeWidth = time.isEmpty() ? 0 : lineMetrics.horizontalAdvance(time) + 4;
    const int left = rect.left() + 40 + 12;
    const int width = std::max(0, rect.right() + 1 - (timeWidth > 0 ? timeWidth + 8 : 0) - left);
    const QFontMetrics titleMetrics(activityTitleFont());
    // The title and detail lines, with 2 px between them, are centred as one block in the row.
    const int block = titleMetrics.height() + 2 + lineMetrics.height();
    const int y = rect.top() + (rect.height() - block) / 2;
    p.setFont(activityTitleFont());
    p.setPen(colors::nearBlack);
    p.drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               elideToWidth(titleMetrics, QStringLiteral("Message Sent"), width));
    p.setFont(activityLineFont());
    p.setPen(colors::grey);
    p.drawText(QRect(left, y + titleMetrics.height() + 2, width, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               elideToWidth(lineMetrics, detailText(row), width));
    // The time is right-aligned at the row's edge and centred over the full row height, not on
    // either text line.
    if (timeWidth > 0)
        p.drawText(QRect(rect.right() + 1 - timeWidth, rect.top(), timeWidth, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                   time);
}

int LiveActivity::rowCount() const { return m_list->rowCount(); }

QString LiveActivity::detailText(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // An out-of-range row gives an empty string, which the text callback then shows after "Message
    // Sent, ".
    return m_rows[row].phoneNumber + QStringLiteral(" · Ref ") + m_rows[row].refId;
}

QString LiveActivity::timeText(int row) const
{
    // timeAgo is computed from createdAt each time this is called, so the text advances with the
    // clock even when the rows are unchanged.
    return row >= 0 && row < m_rows.size() ? timeAgo(m_rows[row].createdAt) : QString();
}

bool LiveActivity::showsEmpty() const { return m_body->currentIndex() == 0; }

}
