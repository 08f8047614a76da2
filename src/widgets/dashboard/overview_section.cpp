/*
 * The dashboard's overview column: a balance card with an animated balance, today's spend and send
 * counts, and a recharge button, followed by stat tiles for messages and spending. setData is the
 * single entry point: it pushes a DashboardOverview and a SendChart into the card and tiles.
 * Because the month name, today's date caption and the per-day average depend on the current date,
 * it re-applies on a new calendar day even when the data is unchanged. Backgrounds are painted
 * through a PaintCache member, with the child widgets laid out on top.
 */
#include "widgets/dashboard/overview_section.h"

#include "toolkit/clock.h"
#include "toolkit/icons.h"
#include "widgets/brand_logo.h"
#include "widgets/comm_network.h"
#include "widgets/dashboard/charts.h"
#include "widgets/dashboard/common.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/paint_cache.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vornix::ui {
namespace {

// kNavy starts the card gradient and colours the recharge icon; kHeroRadius is shared by the
// card's rounded path and its opaque band.
const QColor kNavy(0x0D, 0x2D, 0x6B);
const QColor kIndigo(0x4F, 0x46, 0xE5);
const QColor kViolet(0x7C, 0x3A, 0xED);
const QColor kPink(0xDB, 0x27, 0x77);
const QColor kAmber(0xD9, 0x77, 0x06);
const QColor kSky(0x02, 0x84, 0xC7);
const QColor kLightGrey(0x94, 0xA3, 0xB8);
constexpr int kHeroRadius = 22;

// The card's "Live" pill: decoration only.
class LiveBadge : public QWidget {
public:
    // The fixed size policy keeps the badge at its content size beside the stretching "Active
    // balance" text.
    explicit LiveBadge(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("liveBadge"));
        auto* row = layoutOn<QHBoxLayout>(this, {6, 3, 10, 3}, 2);
        row->addWidget(new PingDot(7, QColor(0x34, 0xD3, 0x99), this), 0, Qt::AlignVCenter);
        row->addWidget(textLabel(QStringLiteral("Live"), pxFont(11, QFont::DemiBold), Qt::white,
                                 {.parent = this}), 0, Qt::AlignVCenter);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The cached picture is only the translucent backdrop; the dot and the text are child
        // widgets drawn over it. The extra input is 0 because the backdrop depends on nothing but
        // the size.
        m_picture.draw(this, painter, 0, [this](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(Qt::white, 0.16));
            p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        });
    }

private:
    PaintCache m_picture;
};

}

// ---- FootLine ----

FootLine::FootLine(QStringView icon, const QString& text, QWidget* parent) : QWidget(parent)
{
    // The icon is a fixed 13 px. The Maximum policy lets the line shrink, but never grow past its
    // size hint, in the tile footer row.
    setObjectName(QStringLiteral("footLine"));
    auto* row = layoutOn<QHBoxLayout>(this, {8, 4, 10, 4}, 5);
    row->addWidget(iconLabel(icon, 13, colors::grey, this), 0, Qt::AlignVCenter);
    m_text = new ElidedText(pxFont(12), colors::grey, Qt::AlignLeft | Qt::AlignVCenter, this);
    m_text->setObjectName(QStringLiteral("footLineText"));
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setText(text);
}

void FootLine::setText(const QString& text)
{
    // Unchanged text is ignored, so repeated setData calls do not trigger layout work.
    if (text == m_text->text())
        return;
    m_text->setText(text);
    // As wide as its content: a new width is a real change of the figure.
    m_text->setMinimumWidth(0);
    // A minimum width of 0 lets the text elide when the footer row is narrower than the text's
    // natural width.
    m_text->setMaximumWidth(m_text->naturalWidth() + 1);
    m_text->updateGeometry();
}

QString FootLine::text() const { return m_text->text(); }

void FootLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The track colour with a radius of half the height gives the grey pill behind the icon and
    // text.
    m_picture.draw(this, painter, 0, [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors::track);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    });
}

// ---- HeroPill ----

HeroPill::HeroPill(const QString& label, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("heroPill"));
    auto* column = layoutOn<QVBoxLayout>(this, {12, 9, 12, 9}, 2);
    column->addWidget(textLabel(label, pxFont(11), withOpacity(Qt::white, 0.75), {.parent = this}));
    m_value = new ElidedText(pxFont(14, QFont::Bold), Qt::white, Qt::AlignLeft | Qt::AlignVCenter, this);
    m_value->setObjectName(QStringLiteral("heroPillValue"));
    // Ignored width lets the pill's width come from the row's stretch, so a long value elides
    // instead of widening the pill.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_value);
}

void HeroPill::setValue(const QString& value) { m_value->setText(value); }
QString HeroPill::value() const { return m_value->text(); }

void HeroPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_picture.draw(this, painter, 0, [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(Qt::white, 0.18), 1));
        p.setBrush(withOpacity(Qt::white, 0.13));
        // The rectangle is inset by half a pixel so the 1 px border falls on whole pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    });
}

// ---- BalanceHero ----

BalanceHero::BalanceHero(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("balanceHero"));
    auto* column = layoutOn<QVBoxLayout>(this, {22, 22, 22, 22}, 0);

    auto* top = nestedLayout<QHBoxLayout>(10);
    auto* wallet = iconLabel(u"account_balance_wallet", 18, Qt::white, this);
    wallet->setFixedSize(32, 32);
    // The wallet icon gets a translucent white rounded square, 32 px by 32 px.
    wallet->setStyleSheet(QStringLiteral("background: rgba(255,255,255,38); border-radius: 10px;"));
    top->addWidget(wallet, 0, Qt::AlignVCenter);
    auto* active = new ElidedText(pxFont(13, QFont::DemiBold), withOpacity(Qt::white, 0.9), Qt::AlignLeft | Qt::AlignVCenter, this);
    active->setText(QStringLiteral("Active balance"));
    active->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    top->addWidget(active, 1, Qt::AlignVCenter);
    top->addWidget(new LiveBadge(this), 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addSpacing(28);

    column->addWidget(textLabel(QStringLiteral("LKR"), pxFont(13, QFont::DemiBold), withOpacity(Qt::white, 0.7),
                                {.parent = this}));
    // The count-up widget takes the balance as a number and formats each shown value with
    // fmtMoney.
    m_balance = new FitCountUp([](double v) { return fmtMoney(v); }, pxFont(38, QFont::Bold), Qt::white,
                               Qt::AlignLeft | Qt::AlignVCenter, this);
    m_balance->setObjectName(QStringLiteral("balanceValue"));
    column->addWidget(m_balance);
    column->addSpacing(2);
    column->addWidget(textLabel(QStringLiteral("Available for sending SMS"), pxFont(12), withOpacity(Qt::white, 0.7),
                                {.parent = this}));
    column->addSpacing(24);

    auto* pills = nestedLayout<QHBoxLayout>(10);
    m_spent = new HeroPill(QStringLiteral("Spent today"), this);
    m_spent->setObjectName(QStringLiteral("spentToday"));
    m_sent = new HeroPill(QStringLiteral("Sent today"), this);
    m_sent->setObjectName(QStringLiteral("sentToday"));
    pills->addWidget(m_spent, 1);
    pills->addWidget(m_sent, 1);
    column->addLayout(pills);
    column->addSpacing(16);

    m_recharge = new QPushButton(QStringLiteral("Recharge balance"), this);
    m_recharge->setObjectName(QStringLiteral("rechargeButton"));
    m_recharge->setIcon(toolkit::Icons::icon(u"add_circle_outline", kNavy));
    m_recharge->setIconSize(QSize(18, 18));
    m_recharge->setCursor(Qt::PointingHandCursor);
    m_recharge->setFont(pxFont(14, QFont::Bold));
    m_recharge->setFixedHeight(44);
    // The rules are scoped to the button's object name, so they do not reach other buttons.
    m_recharge->setStyleSheet(QStringLiteral(
        "QPushButton#rechargeButton { background: white; color: #0D2D6B; border: none; border-radius: 22px;"
        " padding: 0 18px; } QPushButton#rechargeButton:hover { background: #EEF2FF; }"
        " QPushButton#rechargeButton:pressed { background: #E0E7FF; }"));
    connect(m_recharge, &QPushButton::clicked, this, &BalanceHero::rechargeClicked);
    column->addWidget(m_recharge);
    // The figures start at zero until OverviewSection::setData supplies real ones.
    setFigures(0, 0, 0);
}

void BalanceHero::setFigures(double balance, double spentToday, qint64 sentToday)
{
    // The balance goes in as a number for the count-up; the two pills take already formatted text.
    m_balance->setValue(balance);
    m_spent->setValue(fmtLkr(spentToday));
    m_sent->setValue(fmtCount(sentToday));
}

QString BalanceHero::balanceText() const { return m_balance->text(); }
QString BalanceHero::spentText() const { return m_spent->value(); }
QString BalanceHero::sentText() const { return m_sent->value(); }

void BalanceHero::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The card is opaque between its rounded corners: the backdrop's frames leave that band
    // alone, so the card and what stands on it are not repainted with them.
    setProperty(kOpaqueRectProperty, rect().adjusted(0, kHeroRadius, 0, -kHeroRadius));
}

void BalanceHero::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Like the other painted parts here, the card passes 0 as the extra input, since it depends
    // only on its size and device pixel ratio.
    m_picture.draw(this, painter, 0, [this](QPainter& p) { paintCard(p); });
}

void BalanceHero::paintCard(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kHeroRadius, kHeroRadius);
    // Clipping to the rounded card keeps the glow and the tilted logo inside the card's corners.
    p.setClipPath(card);
    QLinearGradient fill(0, 0, width(), height());
    fill.setColorAt(0, kNavy);
    fill.setColorAt(0.55, QColor(0x1A, 0x56, 0xDB));
    fill.setColorAt(1, kIndigo);
    p.fillPath(card, fill);

    // A soft light-blue glow in the top-right corner.
    const QPointF glowCentre(width() - 40, 30);
    // The glow is centred 40 px from the right and 30 px from the top with a 130 px radius; the
    // 260 px square filled is exactly the circle's bounding box.
    QRadialGradient glow(glowCentre, 130);
    glow.setColorAt(0, QColor(0x93, 0xC5, 0xFD, 90));
    glow.setColorAt(1, QColor(0x93, 0xC5, 0xFD, 0));
    p.fillRect(QRectF(glowCentre.x() - 130, glowCentre.y() - 130, 260, 260), glow);

    // The logo, faint and tilted, partly outside the bottom-right corner.
    const qreal dpr = devicePixelRatioF();
    const QPixmap logoPicture = BrandLogo::pixmap(210, dpr);
    // The pixmap is made at the device pixel ratio, so its logical size is its pixel size divided
    // by that ratio.
    const QSizeF logo = QSizeF(logoPicture.size()) / dpr;
    p.save();
    p.setOpacity(0.09);
    // Placing the logo's centre 45% of its width from the right edge and 40% of its height from
    // the bottom lets 5% of its width and 10% of its height run past the card before rotation.
    p.translate(width() - logo.width() * 0.45, height() - logo.height() * 0.4);
    // The angle is −0.21 radians converted to degrees, about 12 degrees counter-clockwise.
    p.rotate(-0.21 * 180.0 / 3.14159265358979);
    p.drawPixmap(QPointF(-logo.width() / 2, -logo.height() / 2), logoPicture);
    p.restore();
}

// ---- StatTile ----

StatTile::StatTile(const QString& label, QStringView icon, const QColor& color, QWidget* parent)
    : QWidget(parent), m_color(color)
{
    setObjectName(QStringLiteral("statTile"));
    // The top margin is 3 px more than the others to make room for the 3 px coloured stripe
    // painted along the top.
    auto* column = layoutOn<QVBoxLayout>(this, {16, 14 + 3, 16, 16}, 0);
    auto* top = new QHBoxLayout;
    auto* iconBox = iconLabel(icon, 17, color, this);
    iconBox->setFixedSize(36, 36);
    iconBox->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,31); border-radius: 11px;")
                               .arg(color.red()).arg(color.green()).arg(color.blue()));
    top->addWidget(iconBox, 0, Qt::AlignVCenter);
    m_caption = new ElidedText(pxFont(11), kLightGrey, Qt::AlignRight | Qt::AlignVCenter, this);
    m_caption->setObjectName(QStringLiteral("statTileCaption"));
    // With Ignored width, a long caption elides into the space beside the icon.
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    top->addWidget(m_caption, 1, Qt::AlignVCenter);
    column->addLayout(top);
    column->addSpacing(12);
    column->addWidget(textLabel(label, pxFont(12.5, QFont::Medium), colors::grey, {.parent = this}));
    column->addSpacing(2);
    m_value = new ElidedText(pxFont(24, QFont::Bold), colors::nearBlack, Qt::AlignLeft | Qt::AlignVCenter, this);
    m_value->setObjectName(QStringLiteral("statTileValue"));
    // The value shrinks its font to fit the tile rather than eliding.
    m_value->setShrinkToFit(true);
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_value);
    column->addSpacing(12);
    m_footerBox = new QWidget(this);
    // A fixed 30 px footer keeps tiles with different footers the same height.
    m_footerBox->setFixedHeight(30);
    auto* footer = new QHBoxLayout(m_footerBox);
    footer->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_footerBox);
}

void StatTile::setValue(const QString& value) { m_value->setText(value); }
void StatTile::setCaption(const QString& caption) { m_caption->setText(caption); }
QString StatTile::value() const { return m_value->text(); }
QString StatTile::caption() const { return m_caption->text(); }

// Each call adds another widget to the footer row. With fill, the widget stretches across the row;
// otherwise it keeps its size at the left, and the stretch takes the rest. Either way it sits on
// the bottom edge.
void StatTile::setFooter(QWidget* footer, bool fill)
{
    footer->setParent(m_footerBox);
    // The cast relies on the constructor having given m_footerBox a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(m_footerBox->layout());
    if (fill) {
        row->addWidget(footer, 1, Qt::AlignBottom);
    } else {
        row->addWidget(footer, 0, Qt::AlignLeft | Qt::AlignBottom);
        row->addStretch(1);
    }
}

void StatTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The glass opacity is the only input besides the size and the fixed colour.
    m_picture.draw(this, painter, qHash(PanelGlass::of(this)), [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        // The box stops 1.5 px short of the bottom, leaving room for the shadow copy drawn 1 px
        // lower.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 18, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(15, 23, 42, 14));
        p.drawPath(shape.translated(0, 1));
        p.setBrush(withOpacity(Qt::white, PanelGlass::of(this)));
        p.drawPath(shape);
        p.save();
        p.setClipPath(shape);
        QLinearGradient stripe(box.left(), 0, box.right(), 0);
        stripe.setColorAt(0, m_color);
        stripe.setColorAt(1, withOpacity(m_color, 0.35));
        // The 3 px stripe runs from the full tile colour on the left to 35% opacity on the right.
        // It is clipped to the rounded shape, so it follows the top corners.
        p.fillRect(QRectF(box.left(), box.top(), box.width(), 3), stripe);
        p.restore();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colors::border, 1));
        // The border is drawn last, over the stripe's edges.
        p.drawPath(shape);
    });
}

// ---- OverviewSection ----

OverviewSection::OverviewSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("overviewSection"));
    auto* column = layoutOn<QVBoxLayout>(this, {}, 0);

    m_hero = new BalanceHero(this);
    connect(m_hero, &BalanceHero::rechargeClicked, this, &OverviewSection::rechargeClicked);
    column->addWidget(m_hero);
    column->addSpacing(22);
    column->addWidget(new GroupTitle(QStringLiteral("Messages"), colors::grey, {}, this));

    m_totalSent = new StatTile(QStringLiteral("Total sent"), u"send", kIndigo, this);
    m_totalSent->setObjectName(QStringLiteral("tileTotalSent"));
    m_totalSent->setCaption(QStringLiteral("All time"));
    auto* trend = new QWidget;
    // Page 0 is the sparkline and page 1 the "No recent trend" line; the stack starts on page 1
    // until setData finds a drawable chart.
    m_trend = new QStackedLayout(trend);
    m_sparkline = new Sparkline(kIndigo);
    m_noTrend = new FootLine(u"show_chart", QStringLiteral("No recent trend"));
    auto* noTrendBox = new QWidget;
    // The box places the no-trend line bottom-left with a stretch after it, as setFooter does for
    // a footer without fill.
    auto* noTrendRow = new QHBoxLayout(noTrendBox);
    noTrendRow->setContentsMargins(0, 0, 0, 0);
    noTrendRow->addWidget(m_noTrend, 0, Qt::AlignLeft | Qt::AlignBottom);
    noTrendRow->addStretch(1);
    m_trend->addWidget(m_sparkline);
    m_trend->addWidget(noTrendBox);
    m_trend->setCurrentIndex(1);
    // With fill, the stack stretches across the tile, which gives the sparkline the full footer
    // width.
    m_totalSent->setFooter(trend, true);
    trend->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_totalSent);
    column->addSpacing(12);

    auto* pair = nestedLayout<QHBoxLayout>(12);
    m_month = new StatTile(QStringLiteral("This month"), u"calendar_month", kViolet, this);
    m_month->setObjectName(QStringLiteral("tileThisMonth"));
    m_monthFoot = new FootLine(u"trending_up", QString());
    m_month->setFooter(m_monthFoot);
    m_today = new StatTile(QStringLiteral("Today"), u"access_time", kPink, this);
    m_today->setObjectName(QStringLiteral("tileToday"));
    m_todayFoot = new FootLine(u"payments", QString());
    m_today->setFooter(m_todayFoot);
    pair->addWidget(m_month, 1);
    pair->addWidget(m_today, 1);
    column->addLayout(pair);
    column->addSpacing(22);
    column->addWidget(new GroupTitle(QStringLiteral("Spending"), colors::grey, {}, this));

    m_spent = new StatTile(QStringLiteral("Total spent"), u"credit_card", kAmber, this);
    m_spent->setObjectName(QStringLiteral("tileTotalSpent"));
    m_spent->setCaption(QStringLiteral("All time"));
    m_spentFoot = new FootLine(u"chat_bubble_outline", QString());
    m_spent->setFooter(m_spentFoot);
    column->addWidget(m_spent);
    column->addSpacing(12);
    m_average = new StatTile(QStringLiteral("Avg. cost per SMS"), u"layers", kSky, this);
    m_average->setObjectName(QStringLiteral("tileAverageCost"));
    m_average->setCaption(QStringLiteral("All time"));
    m_average->setFooter(new FootLine(u"info_outline", QStringLiteral("Average per message sent")));
    column->addWidget(m_average);

    // The empty start shows zeros, blank footers and the no-trend page.
    setData({}, {});
}

// The average is the month's count over the day of the month. For example, 620 messages on day 10
// gives 62 per day. A day below 1 falls back to the raw count instead of dividing.
QString OverviewSection::perDayText(qint64 monthCount, int dayOfMonth)
{
    const double d = dayOfMonth >= 1 ? double(monthCount) / double(dayOfMonth) : double(monthCount);
    return QStringLiteral("\u2248 ") + fmtCount(d) + QStringLiteral("/day");
}

void OverviewSection::setData(const data::DashboardOverview& overview, const data::SendChart& chart)
{
    const QDateTime now = toolkit::Clock::now();
    // The date is part of the comparison because the month caption, today caption and per-day
    // average change at midnight, even with identical data.
    if (m_hasData && overview == m_overview && chart == m_chart && now.date() == m_day)
        return;
    m_hasData = true;
    m_overview = overview;
    m_chart = chart;
    m_day = now.date();
    // A fixed English (US) locale keeps month and weekday names the same whatever the system
    // locale.
    const QLocale english(QLocale::English, QLocale::UnitedStates);

    m_hero->setFigures(overview.balance, overview.totalDaySmsCost, overview.totalDaySmsCount);
    m_totalSent->setValue(fmtCount(overview.totalSmsCount));
    // When the chart is not drawable, the sparkline keeps its previous counts, hidden behind the
    // no-trend page.
    const bool trend = Sparkline::drawable(chart.counts);
    if (trend)
        m_sparkline->setCounts(chart.counts);
    m_trend->setCurrentIndex(trend ? 0 : 1);

    m_month->setValue(fmtCount(overview.totalMonthSmsCount));
    // "MMMM" gives the full month name; the today caption uses an abbreviated weekday, abbreviated
    // month and day number.
    m_month->setCaption(english.toString(now.date(), QStringLiteral("MMMM")));
    m_monthFoot->setText(perDayText(overview.totalMonthSmsCount, now.date().day()));
    m_today->setValue(fmtCount(overview.totalDaySmsCount));
    m_today->setCaption(english.toString(now.date(), QStringLiteral("ddd, MMM d")));
    m_todayFoot->setText(fmtMoney(overview.totalDaySmsCost) + QStringLiteral(" spent"));
    m_spent->setValue(fmtLkr(overview.totalSpent));
    m_spentFoot->setText(QStringLiteral("Across ") + fmtCount(overview.totalSmsCount) + QStringLiteral(" messages"));
    m_average->setValue(fmtLkr(overview.avgCostPerSms, true));
}

// The check relies on the trend stack's page order: 0 is the sparkline.
bool OverviewSection::showsTrend() const { return m_trend->currentIndex() == 0; }
QString OverviewSection::monthFooter() const { return m_monthFoot->text(); }
QString OverviewSection::todayFooter() const { return m_todayFoot->text(); }
QString OverviewSection::spentFooter() const { return m_spentFoot->text(); }

}
