/*
 * Builds and fills the analytics screen: a hero card, stat cards, a delivery-status section, chart
 * sections and painted lists. All of it is made once in build() and found again by object name,
 * with prefixes such as hero:, stat:, chart:, section: and list:, whenever render() writes a
 * report into it. The page keeps the report and its period, the delivery report, the chosen days,
 * the two chart switches and the busy flag, and every change to them ends in render(). runLoad
 * starts the usage and delivery loads together; a usage failure after a report is already on
 * screen moves the period back to that report's.
 */
#include "screens/analytics_page.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/shared/nav.h"
#include "screens/shared/page_work.h"
#include "screens/shared/sms_form.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "widgets/app_drawer.h"
#include "widgets/bounded_label.h"
#include "widgets/contact_widgets.h"
#include "widgets/dashboard/charts.h"
#include "widgets/dashboard/common.h"
#include "widgets/dashboard/delivery_status.h"
#include "widgets/dashboard/message_sections.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/live_data.h"
#include "widgets/painted_list.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace vornix::ui {
namespace {


const QString kPath = QStringLiteral("/analytics");
const QString kFailed = QStringLiteral("Failed to load analytics.");
const QString kNoMessages = QStringLiteral("No messages sent in this period.");
const QString kNothingYet = QStringLiteral("Nothing in this period yet.");

// period(30) gives "last 30 days"; render uses it in the period line and in four section
// subtitles.
QString period(int days) { return QStringLiteral("last %1 days").arg(days); }

// A square with a diagonal two-colour gradient and a white icon at 0.48 of its size.
class IconTile : public QWidget {
public:
    IconTile(QString icon, const Gradient& fill, int size, QWidget* parent = nullptr)
        : QWidget(parent), m_icon(std::move(icon)), m_fill(fill)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs corner to corner, top left to bottom right, whatever the tile's size.
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, m_fill.from);
        g.setColorAt(1, m_fill.to);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // The corner radius is 0.3 of the width: 11.4 px for the 38 px stat tile and 10.8 px for
        // the 36 px section tile.
        p.drawRoundedRect(QRectF(rect()), 0.3 * width(), 0.3 * width());
        // For a 38 px tile, 0.48 × 38 = 18.24 rounds to an 18 px glyph, placed 10 px in from each
        // side by the half-differences below.
        const int glyph = int(std::lround(0.48 * width()));
        const QPixmap pm = toolkit::Icons::pixmap(m_icon, glyph, colors::onDark, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - glyph) / 2.0, (height() - glyph) / 2.0), pm);
    }

private:
    QString m_icon;
    Gradient m_fill;
};

// The account snapshot card: deep indigo to purple, a faint circle top right.
class Hero : public QWidget {
public:
    explicit Hero(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("analyticsHero"));
        auto* column = layoutOn<QVBoxLayout>(this, {20, 20, 20, 20}, 0);
        auto* caption = nestedLayout<QHBoxLayout>(6);
        caption->addWidget(iconLabel(u"verified_user", 14, withOpacity(colors::onDark, 0.85), this));
        caption->addWidget(textLabel(QStringLiteral("ACCOUNT SNAPSHOT"), pxFont(11, QFont::DemiBold, 1.0),
                                     withOpacity(colors::onDark, 0.85), {.parent = this}), 1);
        column->addLayout(caption);
        column->addSpacing(8);
        auto* headline = textLabel(QStringLiteral("Everything about your gateway usage, in one place"),
                                   pxFont(18, QFont::Bold), colors::onDark, {.wrap = true, .parent = this});
        column->addWidget(headline);
        column->addSpacing(16);
        // Two equal columns; addStat fills them row by row.
        m_grid = new QGridLayout;
        m_grid->setSpacing(10);
        m_grid->setColumnStretch(0, 1);
        m_grid->setColumnStretch(1, 1);
        column->addLayout(m_grid);
    }

    // A hero tile; its value and caption labels are named after the label.
    void addStat(QStringView icon, const QString& label)
    {
        auto* tile = new QWidget(this);
        tile->setObjectName(QStringLiteral("heroStat"));
        tile->setAttribute(Qt::WA_StyledBackground);
        tile->setStyleSheet(StyleSheet(u"#heroStat").background(colors::glassFill).radius(16));
        auto* c = layoutOn<QVBoxLayout>(tile, {12, 12, 12, 12}, 4);
        auto* box = new QWidget(tile);
        box->setFixedSize(32, 32);
        box->setObjectName(QStringLiteral("heroIcon"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(StyleSheet(u"#heroIcon").background(colors::glassIcon).radius(10));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->addWidget(iconLabel(icon, 18, colors::onDark, box), 0, Qt::AlignCenter);
        c->addWidget(box);
        auto* name = new ElidedText(pxFont(11), withOpacity(colors::onDark, 0.8), Qt::AlignLeft | Qt::AlignVCenter, tile);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        name->setText(label);
        c->addWidget(name);
        auto* value = new ElidedText(pxFont(17, QFont::Bold), colors::onDark, Qt::AlignLeft | Qt::AlignVCenter, tile);
        // render() finds this label by hero: plus the label text, so the label given here must
        // match the one render uses.
        value->setObjectName(QStringLiteral("hero:") + label);
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        value->setShrinkToFit(true);
        c->addWidget(value);
        auto* caption = new ElidedText(pxFont(10), withOpacity(colors::onDark, 0.7), Qt::AlignLeft | Qt::AlignVCenter, tile);
        // Captions start empty; render sets the runway caption and hides the other three.
        caption->setObjectName(QStringLiteral("heroCaption:") + label);
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        c->addWidget(caption);
        c->addStretch(1);
        // Each tile takes the next cell, row n / 2 and column n % 2: the first two tiles fill row
        // 0 and the next two fill row 1.
        const int n = m_grid->count();
        m_grid->addWidget(tile, n / 2, n % 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The card stops 3 px short of the bottom; the same shape moved down 3 px and painted
        // first shows as a shadow strip under it.
        const QRectF card = QRectF(rect()).adjusted(0, 0, 0, -3);
        QPainterPath shape;
        shape.addRoundedRect(card, 24, 24);
        p.fillPath(shape.translated(0, 3), colors::snapshotShadow);
        QLinearGradient g(card.topLeft(), card.bottomRight());
        g.setColorAt(0, colors::snapshotCard.from);
        g.setColorAt(1, colors::snapshotCard.to);
        p.fillPath(shape, g);
        // Clipping to the card keeps the 80 px circle, centred 20 px in from the top-right corner,
        // inside the rounded edge.
        p.setClipPath(shape);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors::onDark, 0.07));
        p.drawEllipse(QPointF(card.right() - 20, card.top() + 20), 80, 80);
    }

private:
    QGridLayout* m_grid;
};

// A key figure card: icon tile, label and value (scaled down to one line).
QWidget* statCard(QStringView icon, const Gradient& tile, const QString& label)
{
    auto* card = new DashPanel(16);
    card->setObjectName(QStringLiteral("statCard"));
    auto* row = nestedLayout<QHBoxLayout>(12);
    row->addWidget(new IconTile(icon.toString(), tile, 38, card), 0, Qt::AlignVCenter);
    auto* column = nestedLayout<QVBoxLayout>(2);
    auto* name = new ElidedText(pxFont(12), colors::grey, Qt::AlignLeft | Qt::AlignVCenter, card);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    name->setText(label);
    auto* value = new ElidedText(pxFont(19, QFont::Bold), colors::nearBlack, Qt::AlignLeft | Qt::AlignVCenter, card);
    // render() writes the value through the name stat: plus the label, so the label must match the
    // one render uses.
    value->setObjectName(QStringLiteral("stat:") + label);
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    value->setShrinkToFit(true);
    column->addWidget(name);
    column->addWidget(value);
    row->addLayout(column, 1);
    card->contentLayout()->addLayout(row);
    return card;
}

// A titled panel: icon tile, title over subtitle, an optional control under them, the content.
class Section : public DashPanel {
public:
    Section(QStringView icon, const Gradient& tile, const QString& title, const QString& name)
        : DashPanel(20)
    {
        // render() finds a section by section: plus this name to set its subtitle.
        setObjectName(QStringLiteral("section:") + name);
        auto* head = nestedLayout<QHBoxLayout>(12);
        head->addWidget(new IconTile(icon.toString(), tile, 36, this), 0, Qt::AlignVCenter);
        auto* column = nestedLayout<QVBoxLayout>(2);
        auto* t = textLabel(title, pxFont(15.5, QFont::Bold), colors::nearBlack, {.wrap = true, .parent = this});
        column->addWidget(t);
        m_subtitle = textLabel({}, pxFont(11.5), colors::faint,
                               {.name = "sectionSubtitle", .wrap = true, .parent = this});
        // Hidden until setSubtitle gives it non-empty text, so a section without a subtitle keeps
        // no empty line.
        m_subtitle->hide();
        column->addWidget(m_subtitle);
        head->addLayout(column, 1);
        contentLayout()->addLayout(head);
    }
    void setSubtitle(const QString& text)
    {
        m_subtitle->setText(text);
        m_subtitle->setVisible(!text.isEmpty());
    }
    // Each call appends to the content layout after what is already there, so the order of
    // setControl and setContent calls is the order on screen.
    void setControl(QWidget* control)
    {
        contentLayout()->addSpacing(12);
        contentLayout()->addWidget(control, 0, Qt::AlignLeft);
    }
    void setContent(QWidget* content)
    {
        contentLayout()->addSpacing(16);
        contentLayout()->addWidget(content);
    }

private:
    QLabel* m_subtitle;
};

// A bar chart of the page, or its empty text when every value is 0.
class Bars : public QWidget {
public:
    Bars(const QString& name, QColor color, QString unit, int height, int labelEvery = 0)
        : m_color(color), m_unit(std::move(unit)), m_labelEvery(labelEvery)
    {
        // bars(), line(), emptyText() and render() all find this widget by chart: plus the name.
        setObjectName(QStringLiteral("chart:") + name);
        m_stack = new QStackedLayout(this);
        // The stack's index 0 is the empty note and index 1 is the chart; chart() and emptyText()
        // read the index to tell which one shows.
        m_empty = new EmptyNote({}, {}, kNoMessages, EmptyNote::line());
        m_stack->addWidget(m_empty);
        m_chart = new BarChart;
        m_chart->setFixedHeight(height);
        m_stack->addWidget(m_chart);
    }

    // Bar width 220 ÷ n within 3 … 18; a label every `labelEvery`, else every ceil(n ÷ 6) past 7.
    static BarChart::Style style(int n, QColor color, const QString& unit, int labelEvery)
    {
        BarChart::Style s;
        // 220 px shared among the bars, clamped to 3–18 px: 30 bars give 7.33 px, 24 give 9.17 px
        // and 7 give 31.4 px, cut to 18. A count of 0 is treated as 1.
        s.barWidth = std::clamp(220.0 / std::max(1, n), 3.0, 18.0);
        // The top rounding is half the bar width, up to 6 px.
        s.topRadius = std::min(s.barWidth / 2, 6.0);
        // With 30 days, ceil(30 / 6) = 5 puts a label on every fifth bar; 7 bars or fewer label
        // each one. A positive labelEvery wins, as in the hourly chart, which passes 4.
        s.labelStep = labelEvery > 0 ? labelEvery : n > 7 ? int(std::ceil(n / 6.0)) : 1;
        s.coverLargest = true;
        s.color = color;
        s.valueCaption.clear();
        s.valueSuffix = QStringLiteral(" ") + unit;
        s.leftReserved = 36;
        s.numbers = AxisNumbers::compactThousands;
        s.fadeTo = 0.35;
        return s;
    }

    void setData(const QStringList& labels, const QList<double>& values)
    {
        // The chart shows only when some value is not 0; all zeros, or no values at all, shows the
        // empty note and leaves the chart's earlier data untouched.
        const bool any = std::any_of(values.begin(), values.end(), [](double v) { return v != 0; });
        m_stack->setCurrentIndex(any ? 1 : 0);
        if (any)
            m_chart->setValues(labels, values, style(int(values.size()), m_color, m_unit, m_labelEvery));
    }
    // Null while the empty note shows, so callers can tell a hidden chart from a drawn one.
    BarChart* chart() const { return m_stack->currentIndex() == 1 ? m_chart : nullptr; }
    QString emptyText() const { return m_stack->currentIndex() == 0 ? m_empty->text() : QString(); }

private:
    QColor m_color;
    QString m_unit;
    int m_labelEvery;
    QStackedLayout* m_stack;
    EmptyNote* m_empty;
    BarChart* m_chart;
};

// A line chart of one series, 220 px tall, or its empty text.
class TrendLine : public QWidget {
public:
    TrendLine(const QString& name, QColor color, bool money, bool filled, bool dots)
        : m_color(color), m_money(money), m_filled(filled), m_dots(dots)
    {
        setObjectName(QStringLiteral("chart:") + name);
        m_stack = new QStackedLayout(this);
        m_empty = new EmptyNote({}, {}, kNothingYet, EmptyNote::line());
        m_stack->addWidget(m_empty);
        m_chart = new LineChart;
        m_chart->setFixedHeight(220);
        m_stack->addWidget(m_chart);
    }

    void setSeries(const data::DailySeries& series)
    {
        // Hidden when the series is empty or every value is 0; the chart then keeps its earlier
        // data.
        const bool any = std::any_of(series.values.begin(), series.values.end(), [](double v) { return v != 0; });
        const bool shown = !series.isEmpty() && any;
        m_stack->setCurrentIndex(shown ? 1 : 0);
        if (!shown)
            return;
        LineChart::Line line;
        line.values = series.values;
        line.color = m_color;
        line.width = 2.2;
        line.filled = m_filled;
        line.dots = m_dots;
        LineChart::Style style;
        style.leftReserved = 36;
        style.numbers = AxisNumbers::compactThousands;
        const int n = int(series.labels.size());
        // The same label spacing as Bars: 14 points give ceil(14 / 6) = 3, a label on every third
        // point.
        style.labelStep = n > 7 ? int(std::ceil(n / 6.0)) : 1;
        // A money line formats its values as money, any other as counts.
        style.value = m_money ? LineChart::Value::money : LineChart::Value::count;
        m_chart->setData(series.labels, {line}, style);
    }
    LineChart* chart() const { return m_stack->currentIndex() == 1 ? m_chart : nullptr; }
    QString emptyText() const { return m_stack->currentIndex() == 0 ? m_empty->text() : QString(); }

private:
    QColor m_color;
    bool m_money;
    bool m_filled;
    bool m_dots;
    QStackedLayout* m_stack;
    EmptyNote* m_empty;
    LineChart* m_chart;
};

// A list of the report's rows, or its empty text: one painted list whatever the number of rows.
class ReportRows : public QWidget {
public:
    ReportRows(const QString& name, const QString& empty, int rowHeight)
    {
        setObjectName(QStringLiteral("list:") + name);
        m_stack = new QStackedLayout(this);
        m_empty = new EmptyNote({}, {}, empty, EmptyNote::line());
        m_stack->addWidget(m_empty);
        m_list = new PaintedList(rowHeight);
        m_list->setObjectName(QStringLiteral("rows:") + name);
        m_stack->addWidget(m_list);
    }
    PaintedList* list() const { return m_list; }
    void setRows(qsizetype rows, QList<double> fractions = {})
    {
        // The count given to the list is capped at INT_MAX, while the empty test below still uses
        // the full count.
        m_list->setRowCount(int(std::min<qsizetype>(rows, INT_MAX)));
        m_list->setFractions(std::move(fractions));
        // Zero rows shows the empty note instead of the list.
        m_stack->setCurrentIndex(rows == 0 ? 0 : 1);
    }

private:
    QStackedLayout* m_stack;
    EmptyNote* m_empty;
    PaintedList* m_list;
};

const QFont& font(double px, int weight = QFont::Normal)
{
    // The rows' few fonts, made once.
    static QHash<QPair<int, int>, QFont> fonts;
    // Fonts are keyed by the size in tenths of a pixel, cut towards zero, and the weight; 13.5 px
    // DemiBold keys as (135, DemiBold), and each key is made only once.
    const QPair<int, int> key(int(px * 10), weight);
    auto it = fonts.find(key);
    if (it == fonts.end())
        it = fonts.insert(key, pxFont(px, weight));
    return *it;
}

void drawLine(QPainter& p, const QRect& box, const QString& text, const QFont& f, const QColor& c,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(f);
    p.setPen(c);
    // The text is elided to the box width first, and TextSingleLine keeps a line break in the text
    // from starting a second line.
    p.drawText(box, int(align) | Qt::TextSingleLine, elideToWidth(QFontMetrics(f), text, box.width()));
}

// Only the first 200 characters are measured, which caps the width a very long text can ask for; 1
// px is added to the measured width.
int textWidth(const QFont& f, const QString& text) { return QFontMetrics(f).horizontalAdvance(text.left(200)) + 1; }

// Sender ID Performance: a rule above every row but the first; the sender ID over its type and
// badge; "N sent" over the cost at the right.
constexpr int kPillHeight = 20;
int senderRowHeight()
{
    const int left = QFontMetrics(font(14, QFont::Bold)).height() + 4
                     + std::max(QFontMetrics(font(12)).height(), kPillHeight);
    const int right = QFontMetrics(font(13.5, QFont::DemiBold)).height() + 2 + QFontMetrics(font(12)).height();
    // A 1 px rule, 10 px above and below, and the taller of two columns: on the left the ID line,
    // 4 px and the larger of a 12 px line and the 20 px pill; on the right the sent line, 2 px and
    // the cost line.
    return 1 + 10 + std::max(left, right) + 10;
}

void paintSenderRow(QPainter& p, const QRect& rect, const data::SenderUsage& s, bool first)
{
    p.setRenderHint(QPainter::Antialiasing);
    if (!first)
        p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), colors::listRule);
    // 11 px off the top (the 1 px rule and 10 px of padding) and 10 px off the bottom, as
    // senderRowHeight counts them.
    const QRect box = rect.adjusted(0, 11, 0, -10);
    const QString sent = fmtCount(s.count) + QStringLiteral(" sent");
    const QString cost = fmtLkr(s.cost);
    // The right column is as wide as its wider line; the left side gets the rest, less a 10 px
    // gap, and never less than 0.
    const int rightWidth = std::max(textWidth(font(13.5, QFont::DemiBold), sent), textWidth(font(12), cost));
    const int sentHeight = QFontMetrics(font(13.5, QFont::DemiBold)).height();
    drawLine(p, QRect(box.right() + 1 - rightWidth, box.top(), rightWidth, sentHeight), sent, font(13.5, QFont::DemiBold),
             colors::nearBlack, Qt::AlignRight | Qt::AlignVCenter);
    drawLine(p, QRect(box.right() + 1 - rightWidth, box.top() + sentHeight + 2, rightWidth, QFontMetrics(font(12)).height()),
             cost, font(12), colors::grey, Qt::AlignRight | Qt::AlignVCenter);
    const int leftWidth = std::max(0, box.width() - rightWidth - 10);
    const int idHeight = QFontMetrics(font(14, QFont::Bold)).height();
    drawLine(p, QRect(box.left(), box.top(), leftWidth, idHeight), s.senderId, font(14, QFont::Bold), colors::nearBlack);
    const int metaTop = box.top() + idHeight + 4;
    const int metaHeight = std::max(QFontMetrics(font(12)).height(), kPillHeight);
    const auto badge = SenderIdUsagePanel::badgeFor(s.status, true);
    const QFont& pillFont = font(10.5, QFont::DemiBold);
    // The badge text gets at most half the left width and the pill adds 8 px on each side; the
    // type then gets what remains after the pill and an 8 px gap, or nothing.
    const int pillText = std::min(textWidth(pillFont, badge.label), std::max(0, leftWidth / 2));
    const int pillWidth = pillText + 16;
    const int typeWidth = std::min(textWidth(font(12), s.type), std::max(0, leftWidth - pillWidth - 8));
    int x = box.left();
    // With no type the pill starts at the left edge.
    if (!s.type.isEmpty()) {
        drawLine(p, QRect(x, metaTop, typeWidth, metaHeight), s.type, font(12), colors::grey);
        x += typeWidth + 8;
    }
    // The 20 px pill is centred vertically in the meta line, which is at least as tall as the
    // pill.
    const QRectF pill(x, metaTop + (metaHeight - kPillHeight) / 2.0, pillWidth, kPillHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(badge.background);
    p.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
    drawLine(p, pill.toRect().adjusted(8, 0, -8, 0), badge.label, pillFont, badge.text, Qt::AlignCenter);
}

QString senderRowText(const data::SenderUsage& s)
{
    // The row as one line of text, the same fields as painted, joined by commas; the list's
    // setText takes it, and listRowText reads it back.
    return s.senderId + QStringLiteral(", ") + s.type + QStringLiteral(", ") + SenderIdUsagePanel::badgeFor(s.status, true).label
           + QStringLiteral(", ") + fmtCount(s.count) + QStringLiteral(" sent, ") + fmtLkr(s.cost);
}

// Most Messaged Numbers: the number and its count, a bar against the largest under them.
int recipientRowHeight()
{
    // The taller of the two line fonts, a 5 px gap, the 6 px track and 12 px below it, as
    // paintRecipientRow lays them out.
    return std::max(QFontMetrics(font(13.5, QFont::Medium)).height(), QFontMetrics(font(13.5, QFont::Bold)).height()) + 5 + 6
           + 12;
}

void paintRecipientRow(QPainter& p, const QRect& rect, const data::Recipient& r, double shown)
{
    p.setRenderHint(QPainter::Antialiasing);
    const int line = std::max(QFontMetrics(font(13.5, QFont::Medium)).height(), QFontMetrics(font(13.5, QFont::Bold)).height());
    const QString count = fmtCount(r.count);
    const int countWidth = textWidth(font(13.5, QFont::Bold), count);
    drawLine(p, QRect(rect.right() + 1 - countWidth, rect.top(), countWidth, line), count, font(13.5, QFont::Bold),
             colors::nearBlack, Qt::AlignRight | Qt::AlignVCenter);
    drawLine(p, QRect(rect.left(), rect.top(), std::max(0, rect.width() - countWidth - 8), line), r.phoneNumber,
             font(13.5, QFont::Medium), colors::nearBlack);
    // A 6 px track 5 px under the text line, filled to the fraction passed in as shown.
    const QRectF track(rect.left(), rect.top() + line + 5, rect.width(), 6);
    paintTrack(p, track, 3, shown, {{0, colors::recipientsTile.from}, {1, colors::recipientsTile.to}});
}

// Recent Recharges: a coin tile, the amount over the description, the time over the balance.
int rechargeRowHeight() { return 40 + 12; }

void paintRechargeRow(QPainter& p, const QRect& rect, const data::analytics::Recharge& r)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The 40 px tile is centred in the row height less its 12 px bottom gap.
    const QRectF tile(rect.left(), rect.top() + (rect.height() - 12 - 40) / 2.0, 40, 40);
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0, colors::recentRechargesTile.from);
    g.setColorAt(1, colors::recentRechargesTile.to);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(tile, 12, 12);
    // 0.48 × 40 = 19.2, a 19 px icon, the same proportion IconTile uses.
    const int glyph = int(std::lround(0.48 * 40));
    p.drawPixmap(tile.topLeft() + QPointF((40 - glyph) / 2.0, (40 - glyph) / 2.0),
                 toolkit::Icons::pixmap(QStringLiteral("monetization_on"), glyph, colors::onDark, p.device()->devicePixelRatioF()));
    // The text starts 52 px in: the 40 px tile and a 12 px gap.
    const QRect box(rect.left() + 52, int(tile.top()), std::max(0, rect.width() - 52), 40);
    const QString when = timeAgo(r.createdAt);
    const QString balance = QStringLiteral("Bal: ") + fmtLkr(r.balanceAfter);
    // An empty time takes no width, so then only the balance sets the right column's width.
    const int rightWidth = std::max(when.isEmpty() ? 0 : textWidth(font(11.5), when), textWidth(font(11), balance));
    const int top = QFontMetrics(font(14, QFont::Bold)).height();
    const int bottom = QFontMetrics(font(12)).height();
    // The two lines and their 2 px gap are centred in the 40 px box.
    const int y = box.top() + (box.height() - top - 2 - bottom) / 2;
    if (!when.isEmpty())
        drawLine(p, QRect(box.right() + 1 - rightWidth, y, rightWidth, top), when, font(11.5), colors::faint,
                 Qt::AlignRight | Qt::AlignVCenter);
    drawLine(p, QRect(box.right() + 1 - rightWidth, y + top + 2, rightWidth, bottom), balance, font(11), colors::faint,
             Qt::AlignRight | Qt::AlignVCenter);
    const int leftWidth = std::max(0, box.width() - rightWidth - 12);
    drawLine(p, QRect(box.left(), y, leftWidth, top), QStringLiteral("+") + fmtLkr(r.amount), font(14, QFont::Bold),
             colors::nearBlack);
    drawLine(p, QRect(box.left(), y + top + 2, leftWidth, bottom),
             r.description.isEmpty() ? QStringLiteral("Balance recharge") : r.description, font(12), colors::grey);
}

QString rechargeRowText(const data::analytics::Recharge& r)
{
    return QStringLiteral("+") + fmtLkr(r.amount) + QStringLiteral(", ")
           + (r.description.isEmpty() ? QStringLiteral("Balance recharge") : r.description) + QStringLiteral(", ")
           + timeAgo(r.createdAt) + QStringLiteral(", Bal: ") + fmtLkr(r.balanceAfter);
}

QWidget* typeRow(const QString& name, QColor dot, qint64 count, qint64 total, double cost)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("typeRow:") + name);
    QHBoxLayout* line = dotLine(row, dot);
    // The name and its share of the total, as fmtPct gives it, in one label that takes the row's
    // spare width.
    auto* share = textLabel(name + QStringLiteral(" · ") + fmtPct(count, total), pxFont(13), colors::grey,
                            {.name = "typeShare", .parent = row});
    line->addWidget(share, 1);
    auto* right = nestedLayout<QVBoxLayout>(1);
    auto* msgs = textLabel(fmtCount(count) + QStringLiteral(" msgs"), pxFont(12.5, QFont::DemiBold), colors::nearBlack,
                           {.name = "typeCount", .align = Qt::AlignRight, .parent = row});
    auto* lkr = textLabel(fmtLkr(cost), pxFont(11.5), colors::grey, {.align = Qt::AlignRight, .parent = row});
    right->addWidget(msgs);
    right->addWidget(lkr);
    line->addLayout(right);
    return row;
}

// The 2 px bar under the app bar while a visible reload runs: a moving stripe.
class ProgressLine : public QWidget {
public:
    explicit ProgressLine(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("analyticsProgress"));
        setFixedHeight(2);
        m_anim = new QVariantAnimation(this);
        m_anim->setStartValue(0.0);
        m_anim->setEndValue(1.0);
        // One sweep lasts 1.2 s, and a loop count of -1 repeats it for as long as the line is
        // shown.
        m_anim->setDuration(1200);
        m_anim->setLoopCount(-1);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_t = v.toDouble();
            update();
        });
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        // Under reduced motion the animation never starts, and the stripe stays wherever m_t last
        // was; at 0 it sits just off the left edge, so only the faint track shows.
        if (!toolkit::Motion::reduced())
            m_anim->start();
    }
    void hideEvent(QHideEvent* e) override
    {
        QWidget::hideEvent(e);
        m_anim->stop();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(colors::primary, 0.2));
        const double w = width() * 0.35;
        // The stripe is 35% of the width and moves from just off the left edge (m_t 0, x = -w) to
        // just past the right (m_t 1, x = width).
        p.fillRect(QRectF(-w + (width() + w) * m_t, 0, w, height()), colors::primary);
    }

private:
    QVariantAnimation* m_anim;
    double m_t = 0;
};

}

// ---- AnalyticsPage ----

QString AnalyticsPage::shortValue(double value) { return shortNumber(value, true); }

QString AnalyticsPage::runwayText(const data::Analytics& report)
{
    // A non-prepaid account shows "Postpaid"; prepaid without an estimate shows an em dash;
    // otherwise an estimate of 12 shows as "12 days".
    if (!report.prepaid())
        return QStringLiteral("Postpaid");
    if (!report.estimatedDaysRemaining)
        return QStringLiteral("\u2014");
    return fmtCount(*report.estimatedDaysRemaining) + QStringLiteral(" days");
}

QString AnalyticsPage::runwayCaption(const data::Analytics& report)
{
    // Only prepaid accounts get a caption; render hides the caption when it is empty.
    return report.prepaid() ? QStringLiteral("at current usage rate") : QString();
}

AnalyticsPage::AnalyticsPage(data::Session* session, QWidget* parent) : toolkit::Page(parent), m_session(session)
{
    setObjectName(QStringLiteral("AnalyticsPage"));
    build();
    // The LiveData is parented to the page and lasts as long as it; its callback runs a quiet
    // reload, which never shows the progress line.
    new LiveData(this, &m_session->api(), [this] { platform::fireAndForget(quietReload(), "analytics reload"); });
    // render() runs once before any report exists, so the frame starts in its not-loaded state.
    render();
    // The first load waits for the first mount rather than starting at construction.
    whenFirstMounted([this] { platform::fireAndForget(load(), "analytics load"); });
}

void AnalyticsPage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame.scaffold = new SmsScaffold(m_session, DrawerPlace::other, kPath, QStringLiteral("Analytics"),
                                 QStringLiteral("How your account uses the SMS gateway"));
    layout->addWidget(m_frame.scaffold);
    // The scaffold's refresh action awaits a visible load, the kind that shows the progress line.
    m_frame.scaffold->setRefreshAction([this] { return load(); });

    auto* body = new QWidget;
    auto* bodyLayout = layoutOn<QVBoxLayout>(body, {}, 0);
    m_progress = new ProgressLine(body);
    m_progress->hide();
    bodyLayout->addWidget(m_progress);
    // A retry from the load state also runs a visible load.
    m_frame.loadState = new LoadState(std::nullopt, [this] { platform::fireAndForget(load(), "analytics retry"); });
    m_frame.loadState->setObjectName(QStringLiteral("loadState"));
    bodyLayout->addWidget(m_frame.loadState, 1);

    QScrollArea* scroll = clearScroll();
    scroll->setObjectName(QStringLiteral("analyticsScroll"));
    m_frame.content = scroll;
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("analyticsContent"));
    inner->setAutoFillBackground(false);
    // Every later lookup by object name searches under this widget.
    m_sections = inner;
    auto* column = layoutOn<QVBoxLayout>(inner, {16, 16, 16, 40}, 0);

    auto* hero = new Hero(inner);
    hero->addStat(u"send", QStringLiteral("Total Sent"));
    hero->addStat(u"toll", QStringLiteral("Total Spent"));
    hero->addStat(u"account_balance_wallet", QStringLiteral("Current Balance"));
    hero->addStat(u"speed", QStringLiteral("Est. Balance Runway"));
    column->addWidget(hero);
    column->addSpacing(14);

    auto* periodRow = new QHBoxLayout;
    m_periodText = textLabel({}, pxFont(12.5), colors::grey, {.name = "periodText", .parent = inner});
    // Wraps when the toggle leaves it too little: one line would make the whole column wider
    // than a narrow window, cutting the cards at its right edge.
    m_periodText->setWordWrap(true);
    periodRow->addWidget(m_periodText, 1);
    m_toggle = new DaysToggle(m_days, inner);
    m_toggle->setObjectName(QStringLiteral("analyticsDays"));
    connect(m_toggle, &DaysToggle::daysChanged, this, &AnalyticsPage::setDays);
    periodRow->addWidget(m_toggle);
    column->addLayout(periodRow);
    column->addSpacing(14);

    // Lays cards out two per row; a wide card first moves to the start of a row, then spans both
    // columns. wide needs one entry for each card. For the recharge cards {false, false, true},
    // cells 0 and 1 fill row 0, and the wide card starts at cell 2 and takes all of row 1.
    auto grid = [&](QList<QWidget*> cards, QList<bool> wide) {
        auto* g = nestedLayout<QGridLayout>(10);
        g->setColumnStretch(0, 1);
        g->setColumnStretch(1, 1);
        int cell = 0;
        for (qsizetype i = 0; i < cards.size(); ++i) {
            if (wide[i]) {
                // Moves to the next even cell: 3 becomes 4, and 2 stays 2.
                cell += cell % 2;
                g->addWidget(cards[i], cell / 2, 0, 1, 2);
                cell += 2;
            } else {
                g->addWidget(cards[i], cell / 2, cell % 2);
                ++cell;
            }
        }
        column->addLayout(g);
    };
    grid({statCard(u"layers", colors::costPerSmsTile, QStringLiteral("Avg. Cost / SMS")),
          statCard(u"event_available", colors::sendingDaysTile, QStringLiteral("Active Sending Days")),
          statCard(u"people", colors::totalContactsTile, QStringLiteral("Total Contacts")),
          statCard(u"folder_copy", colors::contactGroupsTile, QStringLiteral("Contact Groups"))},
         {false, false, false, false});
    column->addSpacing(24);

    m_section = new DeliveryStatusSection(inner);
    // Choosing a period in the delivery section changes the whole page's period, as the toggle
    // does.
    connect(m_section, &DeliveryStatusSection::daysChosen, this, &AnalyticsPage::setDays);
    column->addWidget(m_section);
    column->addSpacing(24);
    column->addWidget(new GroupTitle(QStringLiteral("Usage"), colors::grey,
                                     toolkit::Icons::icon(u"insights", colors::grey), inner));

    auto addSection = [&](Section* s, QWidget* content, int after = 14) {
        s->setContent(content);
        column->addWidget(s);
        if (after)
            column->addSpacing(after);
    };
    // A section whose two-way switch, kept in `shown`, chooses which of its two charts shows.
    auto switched = [&](Section* s, Segmented*& control, const char* controlName, QString off, QString on, bool& shown,
                        const char* stackName, QWidget* first, QWidget* second) {
        // Index 0 (false) shows first and index 1 (true) shows second; render picks the stack page
        // from the same flag.
        control = new Segmented({{false, std::move(off)}, {true, std::move(on)}}, false, false);
        control->setObjectName(QString::fromLatin1(controlName));
        // shown names m_showCost or m_showSpend, members that last as long as the page that owns
        // the control.
        connect(control, &Segmented::changed, this, [this, &shown](const QVariant& v) {
            shown = v.toBool();
            // render() both sets the switch and turns the stack to the matching chart.
            render();
        });
        s->setControl(control);
        auto* body = new QWidget;
        auto* stack = new QStackedLayout(body);
        stack->setObjectName(QString::fromLatin1(stackName));
        stack->addWidget(first);
        stack->addWidget(second);
        addSection(s, body);
    };
    switched(new Section(u"bar_chart", colors::volumeTile,
                         QStringLiteral("Volume & Cost Trend"), QStringLiteral("volume")),
             m_costControl, "costControl", QStringLiteral("Messages"), QStringLiteral("Cost"), m_showCost, "volumeStack",
             new Bars(QStringLiteral("volume"), colors::messagesSeries, QStringLiteral("messages"), 220),
             new TrendLine(QStringLiteral("cost"), colors::moneySeries, true, false, false));
    switched(new Section(u"stacked_line_chart", colors::growthTile,
                         QStringLiteral("Cumulative Growth"), QStringLiteral("cumulative")),
             m_spendControl, "spendControl", QStringLiteral("Sent"), QStringLiteral("Spend"), m_showSpend,
             "cumulativeStack", new TrendLine(QStringLiteral("cumulativeSent"), colors::sentSeries, false, true, false),
             new TrendLine(QStringLiteral("cumulativeSpend"), colors::moneySeries, true, true, false));

    addSection(new Section(u"badge", colors::senderIdsTile, QStringLiteral("Sender ID Performance"),
                           QStringLiteral("senders")),
               senderList());
    auto* split = new QWidget;
    split->setObjectName(QStringLiteral("typeSplit"));
    auto* splitStack = new QStackedLayout(split);
    splitStack->addWidget(new EmptyNote({}, {}, QStringLiteral("No messages sent yet."), EmptyNote::line()));
    auto* splitBody = new QWidget;
    auto* splitColumn = layoutOn<QVBoxLayout>(splitBody, {}, 12);
    auto* splitBar = new SplitBar(splitBody);
    splitColumn->addWidget(splitBar);
    auto* splitRows = new QVBoxLayout;
    splitRows->setObjectName(QStringLiteral("typeRows"));
    splitRows->setSpacing(10);
    splitColumn->addLayout(splitRows);
    splitStack->addWidget(splitBody);
    addSection(new Section(u"pie_chart", colors::typeSplitTile, QStringLiteral("Message Type Split"),
                           QStringLiteral("types")),
               split);
    auto* hourly = new Section(u"schedule", colors::sendHoursTile, QStringLiteral("Send Times (by Hour)"),
                               QStringLiteral("hourly"));
    // The hour and weekday sections keep this fixed subtitle; render does not change it with the
    // period.
    hourly->setSubtitle(QStringLiteral("All time"));
    // A labelEvery of 4 labels every fourth of the 24 hours.
    addSection(hourly, new Bars(QStringLiteral("hourly"), colors::sendHoursSeries, QStringLiteral("messages"), 180, 4));
    auto* weekday = new Section(u"calendar_today", colors::sendWeekdaysTile,
                                QStringLiteral("Send Times (by Weekday)"), QStringLiteral("weekday"));
    weekday->setSubtitle(QStringLiteral("All time"));
    addSection(weekday, new Bars(QStringLiteral("weekday"), colors::sendWeekdaysSeries, QStringLiteral("messages"), 180));
    addSection(new Section(u"phone", colors::recipientsTile, QStringLiteral("Most Messaged Numbers"),
                           QStringLiteral("recipients")),
               recipientList());
    grid({statCard(u"account_balance_wallet", colors::rechargedTile, QStringLiteral("Total Recharged")),
          statCard(u"history", colors::rechargesMadeTile, QStringLiteral("Recharges Made")),
          statCard(u"speed", colors::dailySpendTile, QStringLiteral("Avg. Daily Spend"))},
         {false, false, true});
    column->addSpacing(14);
    addSection(new Section(u"trending_up", colors::rechargeTrendTile, QStringLiteral("Recharge Trend"),
                           QStringLiteral("recharge")),
               new TrendLine(QStringLiteral("recharge"), colors::moneySeries, true, true, false));
    addSection(new Section(u"receipt_long", colors::recentRechargesTile, QStringLiteral("Recent Recharges"),
                           QStringLiteral("recharges")),
               rechargeList());
    addSection(new Section(u"group_add", colors::contactsGrowthTile, QStringLiteral("Contacts Growth"),
                           QStringLiteral("contacts")),
               new TrendLine(QStringLiteral("contacts"), colors::contactsSeries, false, false, true), 0);
    column->addStretch(1);
    scroll->setWidget(inner);
    // setWidget turns the content's fill on, which hid the page's backdrop.
    inner->setAutoFillBackground(false);
    bodyLayout->addWidget(scroll, 1);
    m_frame.scaffold->setBody(body);
}

BarChart* AnalyticsPage::bars(const QString& name) const
{
    // Looked up by name each time; a missing name or a widget that is not a Bars gives null.
    auto* w = m_sections->findChild<QWidget*>(QStringLiteral("chart:") + name);
    auto* b = dynamic_cast<Bars*>(w);
    // Also null when the chart shows its empty note.
    return b ? b->chart() : nullptr;
}

LineChart* AnalyticsPage::line(const QString& name) const
{
    auto* t = dynamic_cast<TrendLine*>(m_sections->findChild<QWidget*>(QStringLiteral("chart:") + name));
    // Null for an unknown name, for a widget that is not a TrendLine, or while its empty note
    // shows.
    return t ? t->chart() : nullptr;
}

QString AnalyticsPage::emptyText(const QString& name) const
{
    QWidget* w = m_sections->findChild<QWidget*>(QStringLiteral("chart:") + name);
    // Empty for an unknown name, and empty while the chart itself shows.
    if (auto* b = dynamic_cast<Bars*>(w))
        return b->emptyText();
    if (auto* t = dynamic_cast<TrendLine*>(w))
        return t->emptyText();
    return {};
}

void AnalyticsPage::render()
{
    const bool loaded = m_analytics.has_value();
    // The content shows once a report exists; until then the frame shows m_error, or no error when
    // it is unset.
    m_frame.showContent(loaded, loaded ? std::nullopt : m_error);
    // The progress line shows only over a loaded report; before the first report the load state
    // stands in its place.
    m_progress->setVisible(loaded && m_busy);
    m_costControl->setCurrent(m_showCost);
    m_spendControl->setCurrent(m_showSpend);
    // The chosen period shows at once; the section goes back to its figures' period only when
    // its report for the chosen one failed.
    m_section->setStatus(m_delivery, m_deliveryFailedFor == m_days ? m_deliveryDays.value_or(m_days) : m_days);
    // Before the first report nothing below is filled.
    if (!loaded)
        return;
    const data::Analytics& a = *m_analytics;
    const QString p = period(m_days);
    m_periodText->setText(QStringLiteral("Charts show the ") + p);
    m_toggle->setDays(m_days);

    // Labels are found by their object names; a name with no label is skipped.
    auto setText = [this](const QString& name, const QString& text) {
        if (auto* t = m_sections->findChild<ElidedText*>(name))
            t->setText(text);
    };
    setText(QStringLiteral("hero:Total Sent"), fmtCount(a.totalSent));
    setText(QStringLiteral("hero:Total Spent"), fmtLkr(a.totalCost));
    setText(QStringLiteral("hero:Current Balance"), fmtLkr(a.balance));
    setText(QStringLiteral("hero:Est. Balance Runway"), runwayText(a));
    if (auto* caption = m_sections->findChild<ElidedText*>(QStringLiteral("heroCaption:Est. Balance Runway"))) {
        caption->setText(runwayCaption(a));
        // Visible only when the caption has text, which is only for prepaid accounts.
        caption->setVisible(!caption->text().isEmpty());
    }
    // The other three hero captions always stay hidden.
    for (const QString& label : {QStringLiteral("Total Sent"), QStringLiteral("Total Spent"), QStringLiteral("Current Balance")})
        if (auto* caption = m_sections->findChild<ElidedText*>(QStringLiteral("heroCaption:") + label))
            caption->hide();
    setText(QStringLiteral("stat:Avg. Cost / SMS"), fmtLkr(a.avgCostPerSms, true));
    setText(QStringLiteral("stat:Active Sending Days"), fmtCount(a.activeDays));
    setText(QStringLiteral("stat:Total Contacts"), fmtCount(a.totalContacts));
    setText(QStringLiteral("stat:Contact Groups"), fmtCount(a.totalGroups));
    setText(QStringLiteral("stat:Total Recharged"), fmtLkr(a.totalRecharged));
    setText(QStringLiteral("stat:Recharges Made"), fmtCount(a.rechargeCount));
    setText(QStringLiteral("stat:Avg. Daily Spend"), fmtLkr(a.avgDailyCost));

    auto section = [this](const QString& name) {
        // The names looked up here are those given by Section constructors in build(), which makes
        // the cast hold.
        return static_cast<Section*>(m_sections->findChild<DashPanel*>(QStringLiteral("section:") + name));
    };
    section(QStringLiteral("volume"))->setSubtitle(QStringLiteral("Daily activity, ") + p);
    section(QStringLiteral("cumulative"))->setSubtitle(QStringLiteral("Running total, ") + p);
    section(QStringLiteral("recharge"))->setSubtitle(QStringLiteral("Cumulative top-ups, ") + p);
    section(QStringLiteral("contacts"))->setSubtitle(QStringLiteral("Total contacts over time, ") + p);

    auto barsOf = [this](const QString& name) { return static_cast<Bars*>(m_sections->findChild<QWidget*>(QStringLiteral("chart:") + name)); };
    auto lineOf = [this](const QString& name) {
        return static_cast<TrendLine*>(m_sections->findChild<QWidget*>(QStringLiteral("chart:") + name));
    };
    barsOf(QStringLiteral("volume"))->setData(a.dailyCounts.labels, a.dailyCounts.values);
    lineOf(QStringLiteral("cost"))->setSeries(a.dailyCosts);
    // Both charts are filled whatever the switch says; the switch only picks the page, so flipping
    // it needs no new data.
    m_sections->findChild<QStackedLayout*>(QStringLiteral("volumeStack"))->setCurrentIndex(m_showCost ? 1 : 0);
    lineOf(QStringLiteral("cumulativeSent"))->setSeries(a.cumulativeCounts);
    lineOf(QStringLiteral("cumulativeSpend"))->setSeries(a.cumulativeCosts);
    m_sections->findChild<QStackedLayout*>(QStringLiteral("cumulativeStack"))->setCurrentIndex(m_showSpend ? 1 : 0);
    QStringList hours;
    // Labels 0:00 to 23:00, one for each of the 24 hourly values.
    for (int h = 0; h < 24; ++h)
        hours << QString::number(h) + QStringLiteral(":00");
    barsOf(QStringLiteral("hourly"))->setData(hours, a.hourly);
    barsOf(QStringLiteral("weekday"))->setData(a.weekdayLabels, a.weekdayCounts);
    lineOf(QStringLiteral("recharge"))->setSeries(a.rechargeTrend);
    lineOf(QStringLiteral("contacts"))->setSeries(a.contactsGrowth);

    // The lists are rebuilt only for a new report, not for a toggle or a period text.
    if (!std::exchange(m_reportChanged, false))
        return;
    auto listOf = [this](const QString& name) { return static_cast<ReportRows*>(m_sections->findChild<QWidget*>(QStringLiteral("list:") + name)); };
    listOf(QStringLiteral("senders"))->setRows(a.senders.size());

    // Negative counts are treated as 0 before the shares are worked out.
    const qint64 t = std::max<qint64>(0, a.transactional.count);
    const qint64 pr = std::max<qint64>(0, a.promotional.count);
    const qint64 total = t + pr;
    auto* split = m_sections->findChild<QWidget*>(QStringLiteral("typeSplit"));
    // A total of 0 shows the empty note and leaves the earlier bar and rows as they were.
    static_cast<QStackedLayout*>(split->layout())->setCurrentIndex(total == 0 ? 0 : 1);
    if (total > 0) {
        // The split is in per-mille, so a tiny share never shows as a sliver of the other.
        const qint64 share = std::llround(double(t) / double(total) * 1000);
        // Example: 3 transactional out of 7 gives round(428.57) = 429 against 571.
        split->findChild<SplitBar*>()->setWeights(share, 1000 - share);
        auto* typeRows = split->findChild<QVBoxLayout*>(QStringLiteral("typeRows"));
        // Old rows and their widgets are deleted before the two new ones are added, so the rows
        // never pile up across reports.
        while (QLayoutItem* item = typeRows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        typeRows->addWidget(typeRow(QStringLiteral("Transactional"), colors::transactionalShare, t, total, a.transactional.cost));
        typeRows->addWidget(typeRow(QStringLiteral("Promotional"), colors::promotionalShare, pr, total, a.promotional.cost));
    }

    // Example: counts 40, 20 and 10 give fractions 1, 0.5 and 0.25; when the largest is below 1,
    // every fraction is 0 and there is no division.
    qint64 largest = 0;
    for (const auto& r : a.topRecipients)
        largest = std::max(largest, r.count);
    QList<double> fractions;
    fractions.reserve(a.topRecipients.size());
    for (const auto& r : a.topRecipients)
        fractions << (largest < 1 ? 0.0 : double(std::max<qint64>(0, r.count)) / double(largest));
    listOf(QStringLiteral("recipients"))->setRows(a.topRecipients.size(), std::move(fractions));
    listOf(QStringLiteral("recharges"))->setRows(a.recentRecharges.size());
}

QWidget* AnalyticsPage::senderList()
{
    // The painters and texts read m_analytics when they run and check the row index, so a row
    // count left over from an older report draws nothing past the current data.
    auto* list = new ReportRows(QStringLiteral("senders"), QStringLiteral("No sender IDs registered yet."), senderRowHeight());
    list->list()->setPainter([this](QPainter& p, const QRect& rect, int row, const PaintedList::RowState&) {
        if (m_analytics && row < m_analytics->senders.size())
            paintSenderRow(p, rect, m_analytics->senders[row], row == 0);
    });
    list->list()->setText([this](int row) {
        return m_analytics && row < m_analytics->senders.size() ? senderRowText(m_analytics->senders[row]) : QString();
    });
    return list;
}

QWidget* AnalyticsPage::recipientList()
{
    auto* list = new ReportRows(QStringLiteral("recipients"), QStringLiteral("No messages sent yet."), recipientRowHeight());
    PaintedList* rows = list->list();
    // The fraction for the row's bar comes from the list, which render fed with the fractions it
    // worked out.
    rows->setPainter([this, rows](QPainter& p, const QRect& rect, int row, const PaintedList::RowState&) {
        if (m_analytics && row < m_analytics->topRecipients.size())
            paintRecipientRow(p, rect, m_analytics->topRecipients[row], rows->shownFraction(row));
    });
    rows->setText([this](int row) {
        if (!m_analytics || row >= m_analytics->topRecipients.size())
            return QString();
        const data::Recipient& r = m_analytics->topRecipients[row];
        return r.phoneNumber + QStringLiteral(", ") + fmtCount(r.count);
    });
    return list;
}

QWidget* AnalyticsPage::rechargeList()
{
    auto* list = new ReportRows(QStringLiteral("recharges"),
                             QStringLiteral("No recharges recorded yet \u2014 top-ups are added by our team once your payment "
                                            "is confirmed."),
                             rechargeRowHeight());
    list->list()->setPainter([this](QPainter& p, const QRect& rect, int row, const PaintedList::RowState&) {
        if (m_analytics && row < m_analytics->recentRecharges.size())
            paintRechargeRow(p, rect, m_analytics->recentRecharges[row]);
    });
    list->list()->setText([this](int row) {
        return m_analytics && row < m_analytics->recentRecharges.size() ? rechargeRowText(m_analytics->recentRecharges[row])
                                                                         : QString();
    });
    return list;
}

QString AnalyticsPage::listRowText(const QString& name, int row) const
{
    // Reads the text the list's model gives for the row, the one set through setText; an unknown
    // name or an out-of-range row gives empty.
    auto* list = m_sections ? m_sections->findChild<PaintedList*>(QStringLiteral("rows:") + name) : nullptr;
    if (!list || row < 0 || row >= list->rowCount())
        return {};
    return list->model()->index(row, 0).data().toString();
}

int AnalyticsPage::listRowCount(const QString& name) const
{
    auto* list = m_sections ? m_sections->findChild<PaintedList*>(QStringLiteral("rows:") + name) : nullptr;
    // Zero when no list has the name.
    return list ? list->rowCount() : 0;
}

void AnalyticsPage::setDays(int days)
{
    // The chosen period again asks only for the delivery report that failed for it.
    if (days == m_days && m_deliveryFailedFor != days)
        return;
    // render() runs first, so the toggle and the section show the new period before any answer
    // arrives.
    m_days = days;
    render();
    platform::fireAndForget(load(), "analytics period");
}

// The visible kind: it holds a ticket for the progress line and sets m_busy; quietReload does
// neither.
QCoro::Task<void> AnalyticsPage::load() { return runLoad(false); }
QCoro::Task<void> AnalyticsPage::quietReload() { return runLoad(true); }

QCoro::Task<void> AnalyticsPage::runLoad(bool quiet)
{
    // Both loads are started before either is awaited.
    auto usage = loadAnalytics(quiet);
    auto delivery = loadDelivery();
    co_await usage;
    co_await delivery;
}

QCoro::Task<void> AnalyticsPage::loadAnalytics(bool quiet)
{
    // d keeps the period this request asks for, so its answer is checked against the period still
    // chosen.
    const int d = m_days;
    // Only the newest visible load clears the bar; a quiet one holds no ticket of it.
    const toolkit::LoadTicket bar = quiet ? toolkit::LoadTicket() : m_visibleLoads.next(this);
    if (!quiet) {
        // m_busy, with a report already loaded, makes render show the progress line.
        m_busy = true;
        render();
    }
    data::ApiClient* api = &m_session->api();
    // Named before the co_await (the g++ 12 note in platform/async.h).
    Load<data::Analytics> what{
        .call = [api, d] { return api->analytics(d); },
        .apply = [this, d](data::Analytics answer) {
            m_analytics = std::move(answer);
            m_analyticsDays = d;
            m_reportChanged = true;
            m_error.reset();
            render();
        },
        .failed = [this](QString message) {
            // Without a report the failure becomes the page's error; with one, a message is shown
            // and the report stays on screen.
            if (!m_analytics)
                m_error = message;
            else {
                showResult(this, message, true);
                // Moves the period back to the report's, so the toggle and texts match the figures
                // shown.
                backToShownPeriod();
            }
            render();
        },
        .failure = kFailed,
        // Anything but a 401 counts only for the period still chosen.
        .current = [this, d] { return d == m_days; },
    };
    // Every usage load passes the same m_analyticsOrder to ui::load.
    co_await ui::load<data::Analytics>(m_analyticsOrder, this, m_session, std::move(what));
    // The bar belongs to the latest visible load, whatever its answer.
    if (bar.applies()) {
        m_busy = false;
        render();
    }
}

void AnalyticsPage::backToShownPeriod()
{
    // Nothing to do without a report, or when the period already matches it. Example: a report for
    // 7 days on screen, 30 chosen and failed: m_days goes back to 7.
    if (!m_analyticsDays || *m_analyticsDays == m_days)
        return;
    m_days = *m_analyticsDays;
    // The delivery report of the period given up may have come already.
    if (m_deliveryDays && *m_deliveryDays != m_days)
        platform::fireAndForget(loadDelivery(), "analytics delivery");
}

QCoro::Task<void> AnalyticsPage::loadDelivery()
{
    const int d = m_days;
    // Clearing the failed mark lets render show the chosen period while this load runs.
    m_deliveryFailedFor.reset();
    data::ApiClient* api = &m_session->api();
    // Only a 401 of its failures is told; any other keeps the report on screen, and the section
    // shows that report's period again.
    return ui::load<data::DeliveryStatus>(m_deliveryOrder, this, m_session, {
        .call = [api, d] { return api->deliveryStatus(d); },
        .apply = [this, d](data::DeliveryStatus answer) {
            m_delivery = std::move(answer);
            m_deliveryDays = d;
            m_deliveryFailedFor.reset();
            render();
        },
        .failed = [this, d](QString) {
            // Marks the period whose delivery report failed; render then shows the section at
            // m_deliveryDays, and setDays lets that same period be asked for again.
            m_deliveryFailedFor = d;
            render();
        },
        .current = [this, d] { return d == m_days; },
    });
}

}
