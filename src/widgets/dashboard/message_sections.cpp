#include "widgets/dashboard/message_sections.h"

#include "toolkit/icons.h"
#include "widgets/dashboard/charts.h"
#include "widgets/formats.h"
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
#include <cmath>

namespace vornix::ui {
namespace {

// Removes the last item of a column, with its widget.
void dropLast(QVBoxLayout* column)
{
    QLayoutItem* item = column->takeAt(column->count() - 1);
    delete item->widget();
    delete item;
}

const QColor kIndigo(0x63, 0x66, 0xF1);
const QColor kPinkPart(0xE8, 0x79, 0xF9);

// The panels' empty line: 32 px above and below.
QWidget* emptyLine(const QString& text) { return new EmptyView(text, 32); }

PanelHeader* header(DashPanel* panel, const QString& title, QStringView icon, const QColor& color)
{
    auto* h = new PanelHeader(title, {}, panel);
    if (!icon.isEmpty())
        h->setIcon(toolkit::Icons::icon(icon, color));
    panel->contentLayout()->addWidget(h);
    return h;
}

QWidget* stackPage(QWidget* page, QStackedLayout* stack)
{
    stack->addWidget(page);
    return page;
}

}

// ---- MessageStatistics ----

MessageStatistics::MessageStatistics(QWidget* parent) : DashPanel(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("messageStatistics"));
    m_header = header(this, QStringLiteral("Message Statistics"), {}, {});
    m_toggle = new DaysToggle(m_days, m_header);
    m_toggle->setObjectName(QStringLiteral("chartDays"));
    m_header->setTrailing(m_toggle);
    connect(m_toggle, &DaysToggle::daysChanged, this, &MessageStatistics::daysChosen);

    auto* body = new QWidget(this);
    body->setFixedHeight(220);
    m_body = new QStackedLayout(body);
    auto* none = textLabel(QStringLiteral("No data"), pxFont(13), colors::grey);
    none->setObjectName(QStringLiteral("noDataText"));
    none->setAlignment(Qt::AlignCenter);
    stackPage(none, m_body);
    m_chart = new BarChart;
    stackPage(m_chart, m_body);
    contentLayout()->addWidget(body);
    setChart({}, m_days);
    m_hasData = false;
}

double MessageStatistics::barWidth(int days) { return days <= 7 ? 22 : days <= 30 ? 6 : 2.2; }
double MessageStatistics::topRadius(int days) { return days <= 30 ? 6 : 1; }
int MessageStatistics::labelStep(int days) { return days <= 7 ? 1 : int(std::ceil(days / 10.0)) + 1; }

void MessageStatistics::setChart(const data::SendChart& chart, int days)
{
    if (m_hasData && chart == m_data && days == m_days)
        return;
    m_hasData = true;
    m_data = chart;
    m_days = days;
    m_header->setSubtitle(QStringLiteral("Last %1 days performance").arg(days));
    m_toggle->setDays(days);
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

SenderRow::SenderRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("senderRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_sender = textLabel({}, pxFont(13.5, QFont::DemiBold), colors::nearBlack, this);
    m_sender->setObjectName(QStringLiteral("senderName"));
    m_sender->setWordWrap(true);
    m_sender->setMaximumHeight(2 * QFontMetrics(m_sender->font()).lineSpacing());
    m_type = textLabel({}, pxFont(11), colors::grey, this);
    m_type->setObjectName(QStringLiteral("senderType"));
    m_type->setWordWrap(true);
    m_type->setMaximumHeight(2 * QFontMetrics(m_type->font()).lineSpacing());
    m_badge = new StatusPill({}, colors::grey, {}, this);
    m_badge->setFont(pxFont(10, QFont::DemiBold));
    m_badge->setObjectName(QStringLiteral("senderBadge"));
    m_usage = textLabel({}, pxFont(13.5, QFont::Bold), colors::nearBlack, this);
    m_usage->setObjectName(QStringLiteral("senderUsage"));
    line->addWidget(m_sender, 0, Qt::AlignVCenter);
    line->addWidget(m_type, 0, Qt::AlignVCenter);
    line->addWidget(m_badge, 0, Qt::AlignVCenter);
    line->addStretch(1);
    line->addWidget(m_usage, 0, Qt::AlignVCenter);
    column->addLayout(line);
    m_bar = new GrowBar(0, 8, this);
    m_bar->setGradient({{0, kIndigo}, {1, QColor(0x3B, 0x82, 0xF6)}});
    column->addWidget(m_bar);
}

void SenderRow::setSender(const data::SenderIdUsage& sender, qint64 reference)
{
    m_sender->setText(sender.senderId);
    m_type->setText(sender.type);
    m_type->setVisible(!sender.type.isEmpty());
    const auto badge = SenderIdUsagePanel::badgeFor(sender.status);
    m_badge->set(badge.label, badge.text, {});
    m_badge->setBackground(badge.background);
    m_usage->setText(fmtCount(std::max<qint64>(0, sender.usageCount)));
    m_bar->setValue(double(std::max<qint64>(0, sender.usageCount)) / double(std::max<qint64>(1, reference)));
}

QString SenderRow::senderText() const { return m_sender->text(); }
QString SenderRow::typeText() const { return m_type->text(); }
QString SenderRow::badgeText() const { return m_badge->label(); }
QColor SenderRow::badgeColor() const { return m_badge->colour(); }
QString SenderRow::usageText() const { return m_usage->text(); }
double SenderRow::fraction() const { return m_bar->value(); }

SenderIdUsagePanel::SenderIdUsagePanel(QWidget* parent) : DashPanel(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("senderIdUsage"));
    header(this, QStringLiteral("Sender ID Usage"), u"cell_tower", QColor(0x4F, 0x46, 0xE5));
    auto* body = new QWidget(this);
    m_body = new QStackedLayout(body);
    stackPage(emptyLine(QStringLiteral("No sender IDs registered yet.")), m_body);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    stackPage(m_list, m_body);
    contentLayout()->addWidget(body);
    setSenders({});
    m_hasData = false;
}

void SenderIdUsagePanel::setSenders(const QList<data::SenderIdUsage>& senders)
{
    if (m_hasData && senders == m_senders)
        return;
    m_hasData = true;
    m_senders = senders;
    qint64 reference = 1;
    for (const auto& s : senders)
        reference = std::max(reference, s.usageCount);
    // Rows are kept and refilled; only a change in number adds or removes some.
    while (m_rows->count() > senders.size())
        dropLast(m_rows);
    while (m_rows->count() < senders.size())
        m_rows->addWidget(new SenderRow(m_list));
    for (qsizetype i = 0; i < senders.size(); ++i)
        row(int(i))->setSender(senders[i], reference);
    m_body->setCurrentIndex(senders.isEmpty() ? 0 : 1);
}

int SenderIdUsagePanel::rowCount() const { return m_rows->count(); }
SenderRow* SenderIdUsagePanel::row(int index) const
{
    auto* item = m_rows->itemAt(index);
    return item ? static_cast<SenderRow*>(item->widget()) : nullptr;
}
bool SenderIdUsagePanel::showsEmpty() const { return m_body->currentIndex() == 0; }

// ---- MessageTypeSplit ----

SplitBar::SplitBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("splitBar"));
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SplitBar::setWeights(qint64 t, qint64 p)
{
    m_t = std::max<qint64>(0, t);
    m_p = std::max<qint64>(0, p);
    update();
}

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

QWidget* splitRow(const QString& label, const QColor& dot, QLabel*& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* mark = new QWidget(row);
    mark->setFixedSize(10, 10);
    mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(dot.name()));
    line->addWidget(mark, 0, Qt::AlignVCenter);
    line->addWidget(textLabel(label, pxFont(13), colors::nearBlack, row), 1);
    value = textLabel({}, pxFont(13, QFont::DemiBold), colors::nearBlack, row);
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
    auto* column = new QVBoxLayout(split);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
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
    setCounts(0, 0);
}

int MessageTypeSplit::transactionalPercent(qint64 transactional, qint64 promotional)
{
    const double sum = double(transactional) + double(promotional);
    if (sum <= 0)
        return 0;
    return int(std::llround(double(transactional) / sum * 100.0));
}

void MessageTypeSplit::setCounts(qint64 transactional, qint64 promotional)
{
    transactional = std::max<qint64>(0, transactional);
    promotional = std::max<qint64>(0, promotional);
    if (transactional == m_t && promotional == m_p)
        return;
    m_t = transactional;
    m_p = promotional;
    if (m_t + m_p == 0) {
        m_body->setCurrentIndex(0);
        return;
    }
    const int q = transactionalPercent(m_t, m_p);
    m_bar->setWeights(m_t, m_p);
    m_tText->setText(fmtCount(m_t) + QStringLiteral(" (") + fmtCount(qint64(q)) + QStringLiteral("%)"));
    m_pText->setText(fmtCount(m_p) + QStringLiteral(" (") + fmtCount(qint64(100 - q)) + QStringLiteral("%)"));
    m_body->setCurrentIndex(1);
}

QString MessageTypeSplit::transactionalText() const { return m_tText->text(); }
QString MessageTypeSplit::promotionalText() const { return m_pText->text(); }
bool MessageTypeSplit::showsEmpty() const { return m_body->currentIndex() == 0; }
QPair<qint64, qint64> MessageTypeSplit::weights() const { return {m_bar->first(), m_bar->second()}; }

// ---- LiveActivity ----

namespace {

class ActivityIcon : public QWidget {
public:
    explicit ActivityIcon(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x10, 0xB9, 0x81));
        g.setColorAt(1, QColor(0x14, 0xB8, 0xA6));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        const QPixmap icon = toolkit::Icons::pixmap(u"insert_chart_outlined", 20, Qt::white, devicePixelRatioF());
        p.drawPixmap(QPointF(10, 10), icon);
    }
};

}

ActivityItem::ActivityItem(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("activityRow"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(0);
    line->addWidget(new ActivityIcon(this), 0, Qt::AlignVCenter);
    line->addSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(textLabel(QStringLiteral("Message Sent"), pxFont(13.5, QFont::DemiBold), colors::nearBlack, this));
    m_detail = new ElidedText(pxFont(12), colors::grey, Qt::AlignLeft | Qt::AlignVCenter, this);
    m_detail->setObjectName(QStringLiteral("activityDetail"));
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_detail);
    line->addLayout(column, 1);
    line->addSpacing(8);
    m_time = new ElidedText(pxFont(12), colors::grey, Qt::AlignRight | Qt::AlignVCenter, this);
    m_time->setObjectName(QStringLiteral("activityTime"));
    // Wide enough for every text below 100 days, so a tick that moves "9m ago" to "10m ago"
    // relayouts nothing.
    int widest = 0;
    for (const char* text : {"just now", "00m ago", "00h ago", "00d ago"}) {
        m_time->setText(QString::fromLatin1(text));
        widest = std::max(widest, m_time->naturalWidth());
    }
    m_time->setText({});
    m_time->setFixedWidth(widest + 4);
    line->addWidget(m_time, 0, Qt::AlignVCenter);
}

void ActivityItem::setRow(const data::ActivityRow& row)
{
    m_detail->setText(row.phoneNumber + QStringLiteral(" · Ref ") + row.refId);
    m_at = row.createdAt;
    updateTime();
}

void ActivityItem::updateTime()
{
    m_time->setText(timeAgo(m_at));
    // The box only ever grows (to "365d ago", say); a new text on its own never relayouts.
    const int need = m_time->naturalWidth() + 4;
    if (need > m_time->width())
        m_time->setFixedWidth(need);
}

QString ActivityItem::detailText() const { return m_detail->text(); }
QString ActivityItem::timeText() const { return m_time->text(); }

LiveActivity::LiveActivity(QWidget* parent) : DashPanel(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("liveActivity"));
    auto* h = header(this, QStringLiteral("Live Activity"), u"chat_bubble_outline", QColor(0x4F, 0x46, 0xE5));
    auto* trailing = new QWidget(h);
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new PingDot(9, QColor(0x10, 0xB9, 0x81), trailing), 0, Qt::AlignVCenter);
    auto* refresh = new QToolButton(trailing);
    refresh->setObjectName(QStringLiteral("activityRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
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
    m_list = new QWidget;
    m_items = new QVBoxLayout(m_list);
    m_items->setContentsMargins(0, 0, 0, 0);
    m_items->setSpacing(0);
    stackPage(m_list, m_body);
    contentLayout()->addWidget(body);
    setRows({});
}

void LiveActivity::setRows(const QList<data::ActivityRow>& rows)
{
    if (m_hasData && rows == m_rows) {
        for (int i = 0; i < rowCount(); ++i)
            row(i)->updateTime();
        return;
    }
    m_hasData = true;
    m_rows = rows;
    while (m_items->count() > rows.size())
        dropLast(m_items);
    while (m_items->count() < rows.size())
        m_items->addWidget(new ActivityItem(m_list));
    for (qsizetype i = 0; i < rows.size(); ++i)
        row(int(i))->setRow(rows[i]);
    m_body->setCurrentIndex(rows.isEmpty() ? 0 : 1);
}

int LiveActivity::rowCount() const { return m_items->count(); }
ActivityItem* LiveActivity::row(int index) const
{
    auto* item = m_items->itemAt(index);
    return item ? static_cast<ActivityItem*>(item->widget()) : nullptr;
}
bool LiveActivity::showsEmpty() const { return m_body->currentIndex() == 0; }

}
