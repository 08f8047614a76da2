/*
 * Builds the delivery-status section of the dashboard: a per-status style table, a painted ring of
 * arcs, a dark card that wraps the ring with a clickable legend, one tile per status, and the
 * section that feeds a report into all of them. Data flows one way, from
 * DeliveryStatusSection::setStatus into the banner, the StatusRing, each StatusTile and the four
 * charts. The only interactive state is the ring's picked status. A LegendEntry click calls
 * StatusRing::toggle, which re-renders the canvas, the centre text and the legend highlights.
 * Object names double as lookup keys: "legend" and "tile" are prefixed to a status and cut off
 * again with mid(6) and mid(4), so changing either prefix breaks those lookups.
 */
#include "widgets/dashboard/delivery_status.h"

#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "widgets/dashboard/common.h"
#include "widgets/dashboard/delivery_charts.h"
#include "widgets/formats.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/theme.h"

#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace vornix::ui {

// Built once as a function-local static. Entry i must describe data::kDeliveryStatuses[i], because
// findStatusMeta indexes this array with the position deliveryStatusIndex returns.
const std::array<StatusMeta, 6>& statusMetas()
{
    static const std::array<StatusMeta, 6> metas = {{
        {data::kDeliveryStatuses[0], QColor(0x05, 0x96, 0x69), QColor(0xEC, 0xFD, 0xF5), u"check_circle_outline",
         u"Reached the handset"},
        {data::kDeliveryStatuses[1], QColor(0x94, 0xA3, 0xB8), QColor(0xF1, 0xF5, 0xF9), u"send_outlined",
         u"No delivery report yet"},
        {data::kDeliveryStatuses[2], QColor(0x02, 0x84, 0xC7), QColor(0xF0, 0xF9, 0xFF), u"hourglass_empty",
         u"Validity period ended"},
        {data::kDeliveryStatuses[3], QColor(0xE0, 0x8E, 0x00), QColor(0xFF, 0xFB, 0xEB), u"warning_amber",
         u"Could not be delivered"},
        {data::kDeliveryStatuses[4], QColor(0xDC, 0x26, 0x26), QColor(0xFE, 0xF2, 0xF2), u"highlight_off",
         u"Delivery failed"},
        {data::kDeliveryStatuses[5], QColor(0x7C, 0x3A, 0xED), QColor(0xF5, 0xF3, 0xFF), u"do_not_disturb_on",
         u"Rejected by network"},
    }};
    return metas;
}

const StatusMeta* findStatusMeta(QStringView status)
{
    const int index = data::deliveryStatusIndex(status);
    // A negative index means the text is not one of the known statuses, so the caller gets null
    // rather than an entry.
    return index < 0 ? nullptr : &statusMetas()[size_t(index)];
}

const StatusMeta& statusMetaOrSent(QStringView status)
{
    const StatusMeta* meta = findStatusMeta(status);
    // Entry 1 is the "Sent" row, so unknown text is styled as a message still awaiting its report.
    return meta ? *meta : statusMetas()[1];
}

QColor statusColor(QStringView status) { return statusMetaOrSent(status).color; }

}

namespace vornix::ui {
namespace {

const QColor kDelivered(0x05, 0x96, 0x69);
const QColor kSlate(0x0F, 0x17, 0x2A);
const QColor kRingGrey(0x94, 0xA3, 0xB8);
const QColor kRingLight(0xCB, 0xD5, 0xE1);

// A total below 1 yields 0 instead of dividing by zero or by a negative number; for example,
// share(3, 12) gives 0.25.
double share(qint64 n, qint64 total) { return total < 1 ? 0.0 : double(n) / double(total); }

}

// ---- RingCanvas ----

RingCanvas::RingCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusRingCanvas"));
    setFixedSize(160, 160);
    // Runs from 0 to 1 over one second. Each step stores the value in m_progress, and paintEvent
    // multiplies every sweep by it, so the arcs grow in.
    m_grow = new QVariantAnimation(this);
    m_grow->setDuration(1000);
    m_grow->setEasingCurve(QEasingCurve::OutCubic);
    m_grow->setStartValue(0.0);
    m_grow->setEndValue(1.0);
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        update();
    });
}

void RingCanvas::setStatus(const data::DeliveryStatus& status)
{
    // An unchanged report skips the repaint, so repeated identical reports cost nothing.
    if (status.totals == m_totals && status.total == m_total)
        return;
    m_totals = status.totals;
    m_total = status.total;
    update();
}

void RingCanvas::setSelected(const std::optional<QString>& status)
{
    if (status == m_selected)
        return;
    m_selected = status;
    update();
}

void RingCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_grown)
        return;
    m_grown = true;  // grows once; reloads draw their new arcs at once
    // With reduced motion the ring appears complete at once instead of animating.
    if (toolkit::Motion::reduced()) {
        m_progress = 1;
        update();
    } else {
        m_grow->start();
    }
}

// Each status with a positive count gets a share of the circle. The share is floored at 0.025 so a
// tiny count stays visible, and the shares are divided by their sum so they fill exactly 2π. For
// example, with counts 999 and 1 out of 1000, the shares are 0.999 and 0.025, summing to 1.024,
// which gives sweeps of about 6.130 and 0.153 radians.
QList<RingCanvas::Arc> RingCanvas::arcs() const
{
    QList<Arc> out;
    // With no total there is nothing to divide by, so no arcs are drawn, not even the grey track's
    // coloured segments.
    if (m_total <= 0)
        return out;
    QList<int> slices;
    double sum = 0;
    for (int i = 0; i < int(m_totals.size()); ++i) {
        if (m_totals[size_t(i)] > 0) {
            slices << i;
            sum += std::max(double(m_totals[size_t(i)]) / double(m_total), 0.025);
        }
    }
    if (slices.isEmpty())
        return out;
    // The 0.03 rad gap applies only between two or more arcs, so a single status draws a closed
    // circle. Each drawn sweep keeps at least 0.01 rad after the gap is taken off.
    const double gap = slices.size() >= 2 ? 0.03 : 0.0;
    double start = 0;
    for (int i : slices) {
        const QString status = data::kDeliveryStatuses[size_t(i)].toString();
        const double sweep = std::max(double(m_totals[size_t(i)]) / double(m_total), 0.025) / sum * 2 * std::numbers::pi;
        const bool picked = m_selected && *m_selected == status;
        // The picked arc is 18 px wide and the rest are 14 px. When nothing is picked every arc is
        // fully opaque; otherwise the unpicked arcs drop to 0.35.
        out << Arc{status, start, std::max(sweep - gap, 0.01), picked ? 18.0 : 14.0,
                   !m_selected || picked ? 1.0 : 0.35};
        // The start advances by the full sweep, before the gap is subtracted, so the gap sits at
        // the end of each arc and arc positions do not depend on it.
        start += sweep;
    }
    return out;
}

void RingCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // With the fixed 160 px size this radius is 70. Half of the widest 18 px pen still ends at 79,
    // inside the widget.
    const double r = width() / 2.0 - 10;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.setBrush(Qt::NoBrush);
    // A faint full circle acts as the track that the coloured arcs cover.
    p.setPen(QPen(withOpacity(Qt::white, 0.08), 14));
    p.drawEllipse(box);
    constexpr double kDeg = 180.0 / std::numbers::pi;
    for (const Arc& arc : arcs()) {
        QPen pen(withOpacity(statusColor(arc.status), arc.opacity), arc.width);
        pen.setCapStyle(Qt::FlatCap);  // a square cap would fill the gaps
        p.setPen(pen);
        // Qt counts anticlockwise from three o'clock in 1/16 degrees.
        const int start = int(std::lround((90.0 - arc.startRad * kDeg) * 16));
        // The negative span makes Qt draw clockwise. Scaling by m_progress shortens every arc
        // while the grow animation runs.
        const int span = -int(std::lround(arc.sweepRad * m_progress * kDeg * 16));
        // At progress 0, or for a very short arc, the span rounds to 0 and nothing is drawn.
        if (span != 0)
            p.drawArc(box, start, span);
    }
}

// ---- legend ----

class LegendEntry : public QWidget {
public:
    // One legend row: a swatch, a label and a share. The object name "legend" + status is parsed
    // back by StatusRing::render and matched by legendShare and legendLabel. m_ring is the card
    // that receives clicks; it is also the parent.
    LegendEntry(const QString& status, StatusRing* ring, QWidget* parent) : QWidget(parent), m_status(status), m_ring(ring)
    {
        setObjectName(QStringLiteral("legend") + status);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(150);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_highlight = v.toDouble();
            update();
        });
    }

    QString label() const { return m_status == u"Sent" ? QStringLiteral("Sent (awaiting)") : m_status; }
    const QString& share() const { return m_share; }

    void setShare(const QString& share)
    {
        if (share == m_share)
            return;
        m_share = share;
        update();
    }

    void setPicked(bool picked)
    {
        const double target = picked ? 1.0 : 0.0;
        // Return early when the fade is already heading to the target or resting on it, so each
        // render call does not restart the fade. Before the first fade the end value reads as 0
        // and so does m_highlight, so an unpicked entry returns here.
        if (m_fade->endValue().toDouble() == target && (m_fade->state() == QAbstractAnimation::Running || m_highlight == target))
            return;
        m_fade->stop();
        // Hidden rows and reduced motion jump straight to the target. The end value is updated
        // too, so the early-return check above sees the new target.
        if (!isVisible() || toolkit::Motion::reduced()) {
            m_highlight = target;
            m_fade->setEndValue(target);
            update();
            return;
        }
        // Starting from the current highlight lets a fade reverse mid-way without a jump.
        m_fade->setStartValue(m_highlight);
        m_fade->setEndValue(target);
        m_fade->start();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left-button release that is still inside the row counts, so pressing and dragging
        // out cancels the pick.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_ring->toggle(m_status);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_highlight > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(Qt::white, 0.08 * m_highlight));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(statusColor(m_status));
        p.drawRoundedRect(QRectF(6, height() / 2.0 - 4, 8, 8), 2, 2);
        const QFont labelFont = pxFont(11);
        const QFont shareFont = pxFont(11, QFont::Bold);
        const double shareWidth = QFontMetricsF(shareFont).horizontalAdvance(m_share);
        // The share is measured and pinned to the right edge with a 6 px margin.
        const QRectF shareBox(width() - 6 - shareWidth, 0, shareWidth, height());
        p.setFont(shareFont);
        p.setPen(Qt::white);
        p.drawText(shareBox, Qt::AlignRight | Qt::AlignVCenter, m_share);
        p.setFont(labelFont);
        p.setPen(kRingLight);
        // The label starts after the swatch, at x = 20, and stops 4 px before the share. It is
        // elided to fit, and its width is clamped at 0 when the share fills the row.
        const QRectF labelBox(20, 0, std::max(0.0, shareBox.left() - 24), height());
        p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(labelFont).elidedText(label(), Qt::ElideRight, labelBox.width()));
    }

private:
    QString m_status;
    StatusRing* m_ring;
    QString m_share;
    double m_highlight = 0;
    QVariantAnimation* m_fade;
};

// ---- StatusRing ----

StatusRing::StatusRing(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusRing"));
    // The centre labels below are children of m_canvas rather than of this layout, and placeCentre
    // overlays them on the ring.
    auto* column = layoutOn<QVBoxLayout>(this, {20, 22, 20, 16}, 0);

    m_canvas = new RingCanvas(this);
    column->addWidget(m_canvas, 0, Qt::AlignHCenter);
    m_share = new FitCountUp([](double v) { return fmtPercent(v); }, pxFont(30, QFont::Bold), Qt::white,
                             Qt::AlignHCenter | Qt::AlignVCenter, m_canvas);
    m_share->setObjectName(QStringLiteral("ringShare"));
    m_shareCaption = new ElidedText(pxFont(10), kRingGrey, Qt::AlignHCenter | Qt::AlignVCenter, m_canvas);
    m_shareCaption->setObjectName(QStringLiteral("ringShareCaption"));
    m_shareCaption->setText(QStringLiteral("delivered"));
    m_pickedShare = new ElidedText(pxFont(24, QFont::Bold), Qt::white, Qt::AlignHCenter | Qt::AlignVCenter, m_canvas);
    m_pickedShare->setObjectName(QStringLiteral("ringPickedShare"));
    m_pickedCaption = new ElidedText(pxFont(10), kRingGrey, Qt::AlignHCenter | Qt::AlignVCenter, m_canvas);
    m_pickedCaption->setObjectName(QStringLiteral("ringPickedCaption"));
    // The placement uses the label heights as they stand now; resizing the labels later does not
    // move them.
    placeCentre();

    column->addSpacing(14);
    auto* caption =
        textLabel(QStringLiteral("DELIVERY STATUS"), pxFont(11, QFont::Bold, 0.9), kRingLight, {.parent = this});
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption);
    column->addSpacing(4);
    m_delivered = textLabel({}, pxFont(11), kRingGrey,
                            {.name = "ringDeliveredLine", .wrap = true, .align = Qt::AlignHCenter, .parent = this});
    column->addWidget(m_delivered);
    column->addSpacing(14);

    auto* legend = new QGridLayout;
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setHorizontalSpacing(12);
    legend->setVerticalSpacing(4);
    // Entries fill two columns as row i/2, column i%2; for example, i = 3 lands in row 1, column
    // 1, and six statuses make three rows.
    for (size_t i = 0; i < data::kDeliveryStatuses.size(); ++i) {
        auto* entry = new LegendEntry(data::kDeliveryStatuses[i].toString(), this, this);
        legend->addWidget(entry, int(i / 2), int(i % 2));
        m_legend << entry;
    }
    legend->setColumnStretch(0, 1);
    legend->setColumnStretch(1, 1);
    column->addLayout(legend);
    column->addSpacing(12);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: rgba(255,255,255,26)"));
    column->addWidget(rule);
    column->addSpacing(10);
    m_footer = textLabel({}, pxFont(10), kRingGrey, {.name = "ringFooter", .align = Qt::AlignHCenter, .parent = this});
    column->addWidget(m_footer);

    m_status.total = -1;  // so the first report always renders
    // The empty report passes through render, so every label and legend share has text before the
    // owner sends a report.
    setStatus(data::DeliveryStatus{});
}

// Both centre pairs share one 124 px wide spot, which sits at (160 − 124)/2 = 18 px on the fixed
// canvas. Each pair, a figure with its caption 2 px below, is centred vertically on its own
// heights. render shows only one pair at a time.
void StatusRing::placeCentre()
{
    const int w = 124;
    const int x = (m_canvas->width() - w) / 2;
    const int shareH = m_share->height();
    const int capH = m_shareCaption->height();
    const int top = (m_canvas->height() - shareH - capH - 2) / 2;
    m_share->setGeometry(x, top, w, shareH);
    m_shareCaption->setGeometry(x, top + shareH + 2, w, capH);
    const int pickH = m_pickedShare->height();
    const int pickCapH = m_pickedCaption->height();
    const int pickTop = (m_canvas->height() - pickH - pickCapH - 2) / 2;
    m_pickedShare->setGeometry(x, pickTop, w, pickH);
    m_pickedCaption->setGeometry(x, pickTop + pickH + 2, w, pickCapH);
}

void StatusRing::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

void StatusRing::setStatus(const data::DeliveryStatus& status)
{
    // An identical report does nothing, so the legend fades and the count-up animations are not
    // retriggered.
    if (status == m_status)
        return;
    m_status = status;
    render();
}

void StatusRing::toggle(const QString& status)
{
    // Picking the already picked status clears the pick; any other status replaces it.
    if (m_selected && *m_selected == status)
        m_selected.reset();
    else
        m_selected = status;
    render();
}

// Negative counts and totals are clamped to 0 before display. The centre shows the delivered
// percentage, for example 45 of 60 → 75, unless a status is picked. In that case it shows that
// status's share and a "status · count" caption.
void StatusRing::render()
{
    const qint64 delivered = std::max<qint64>(0, m_status[u"Delivered"]);
    const qint64 total = std::max<qint64>(0, m_status.total);
    m_canvas->setStatus(m_status);
    m_canvas->setSelected(m_selected);
    m_share->setValue(share(delivered, total) * 100);
    const bool picked = m_selected.has_value();
    m_share->setVisible(!picked);
    m_shareCaption->setVisible(!picked);
    m_pickedShare->setVisible(picked);
    m_pickedCaption->setVisible(picked);
    if (picked) {
        const qint64 n = std::max<qint64>(0, m_status[*m_selected]);
        m_pickedShare->setText(fmtPct(n, total));
        m_pickedCaption->setText(*m_selected + QStringLiteral(" · ") + fmtCount(n));
    }
    m_delivered->setText(fmtCount(delivered) + QStringLiteral(" of ") + fmtCount(total) + QStringLiteral(" messages delivered"));
    for (LegendEntry* entry : m_legend) {
        // Dropping the six characters of "legend" recovers the status; for example,
        // "legendDelivered" becomes "Delivered".
        const QString status = entry->objectName().mid(6);
        entry->setShare(fmtPct(std::max<qint64>(0, m_status[status]), total));
        entry->setPicked(m_selected && *m_selected == status);
    }
    // The footer shows the report's own reported count and deliveryRatePct, not figures recomputed
    // here, so it can differ from the delivered line above.
    m_footer->setText(QStringLiteral("Of ") + fmtCount(m_status.reported) + QStringLiteral(" reported, ")
                      + fmtPercent(m_status.deliveryRatePct) + QStringLiteral(" delivered"));
}

// These follow the same pick test render uses to choose which centre pair is visible, so they
// return the text on screen.
QString StatusRing::centreText() const { return m_selected ? m_pickedShare->text() : m_share->text(); }
QString StatusRing::centreCaption() const { return m_selected ? m_pickedCaption->text() : m_shareCaption->text(); }
QString StatusRing::deliveredLine() const { return m_delivered->text(); }
QString StatusRing::footer() const { return m_footer->text(); }

// Searches the legend entries by object name. A status with no entry yields an empty string.
QString StatusRing::legendShare(const QString& status) const
{
    for (LegendEntry* entry : m_legend)
        if (entry->objectName() == QStringLiteral("legend") + status)
            return entry->share();
    return {};
}

QString StatusRing::legendLabel(const QString& status) const
{
    for (LegendEntry* entry : m_legend)
        if (entry->objectName() == QStringLiteral("legend") + status)
            return entry->label();
    return {};
}

void StatusRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 18, 18);
    // The clip keeps the top-left glow, which is painted as a square, inside the card's rounded
    // corners.
    p.setClipPath(card);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(0x1E, 0x29, 0x3B));
    fill.setColorAt(1, kSlate);
    p.fillPath(card, fill);
    // The radial glow is centred on the card's top-left corner and fades to transparent at 180 px.
    // It is painted into the 200 px square it reaches.
    QRadialGradient glow(QPointF(0, 0), 180);
    glow.setColorAt(0, withOpacity(kDelivered, 0.35));
    glow.setColorAt(1, withOpacity(kDelivered, 0.0));
    p.fillRect(QRectF(0, 0, 200, 200), glow);
}

// ---- StatusTile ----

StatusTile::StatusTile(const QString& status, QWidget* parent) : QWidget(parent)
{
    // The "tile" prefix is cut off again by DeliveryStatusSection with mid(4) to find the tile's
    // status.
    setObjectName(QStringLiteral("tile") + status);
    // Text that is not a known status gets the "Sent" icon, colours and meaning.
    const StatusMeta& meta = statusMetaOrSent(status);
    auto* column = layoutOn<QVBoxLayout>(this, {14, 14, 14, 14}, 0);

    auto* top = nestedLayout<QHBoxLayout>(10);
    auto* iconBox = new QLabel(this);
    iconBox->setFixedSize(32, 32);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setPixmap(toolkit::Icons::pixmap(meta.icon, 17, meta.color, devicePixelRatioF()));
    iconBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(meta.tint.name()));
    top->addWidget(iconBox, 0, Qt::AlignVCenter);
    auto* names = nestedLayout<QVBoxLayout>(1);
    auto* title = new ElidedText(pxFont(12, QFont::Bold), colors::nearBlack, Qt::AlignLeft | Qt::AlignVCenter, this);
    title->setObjectName(QStringLiteral("tileTitle"));
    title->setText(status);
    auto* meaning = new ElidedText(pxFont(9.5), colors::grey, Qt::AlignLeft | Qt::AlignVCenter, this);
    meaning->setText(meta.meaning.toString());
    names->addWidget(title);
    names->addWidget(meaning);
    top->addLayout(names, 1);
    column->addLayout(top);
    column->addSpacing(10);

    auto* figures = nestedLayout<QHBoxLayout>(6);
    m_count = new FitCountUp([](double v) { return fmtCount(v); }, pxFont(22, QFont::Bold), colors::nearBlack,
                             Qt::AlignLeft | Qt::AlignBottom, this);
    m_count->setObjectName(QStringLiteral("tileCount"));
    m_count->setValue(0);
    m_share = new ElidedText(pxFont(12, QFont::Bold), colors::grey, Qt::AlignRight | Qt::AlignBottom, this);
    m_share->setObjectName(QStringLiteral("tileShare"));
    // The share column is fixed to the width of "100.0%" plus 2 px, so the count column does not
    // shift as the percentage changes.
    m_share->setFixedWidth(QFontMetrics(pxFont(12, QFont::Bold)).horizontalAdvance(QStringLiteral("100.0%")) + 2);
    figures->addWidget(m_count, 1, Qt::AlignBottom);
    figures->addWidget(m_share, 0, Qt::AlignBottom);
    column->addLayout(figures);
    column->addSpacing(8);
    m_bar = new GrowBar(0, 6, this);
    m_bar->setColor(meta.color);
    column->addWidget(m_bar);
    setCounts(0, 0);
}

void StatusTile::setCounts(qint64 count, qint64 total)
{
    count = std::max<qint64>(0, count);  // negative counts draw as 0
    m_count->setValue(double(count));
    m_share->setText(fmtPct(count, total));
    // The bar takes the 0–1 fraction, which is 0 when the total is 0.
    m_bar->setValue(share(count, total));
}

QString StatusTile::countText() const { return m_count->text(); }
QString StatusTile::shareText() const { return m_share->text(); }

void StatusTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::border, 1));
    // The fill's opacity comes from PanelGlass::of for this widget.
    p.setBrush(withOpacity(Qt::white, PanelGlass::of(this)));
    // The half-pixel inset keeps the 1 px border on whole pixels and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// ---- DeliveryStatusSection ----

DeliveryStatusSection::DeliveryStatusSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("deliveryStatusSection"));
    auto* column = layoutOn<QVBoxLayout>(this, {}, 16);

    auto* header = nestedLayout<QHBoxLayout>(6);
    header->addWidget(iconLabel(u"local_shipping", 14, kDelivered, this), 0, Qt::AlignVCenter);
    m_caption = new ElidedText(pxFont(11, QFont::Bold, 1.1), kDelivered, Qt::AlignLeft | Qt::AlignVCenter, this);
    m_caption->setObjectName(QStringLiteral("deliveryCaption"));
    m_caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->addWidget(m_caption, 1, Qt::AlignVCenter);
    m_toggle = new DaysToggle(m_days, this);
    m_toggle->setObjectName(QStringLiteral("deliveryDays"));
    // The section only re-emits the choice. It changes its days only when setStatus is called
    // again.
    connect(m_toggle, &DaysToggle::daysChanged, this, &DeliveryStatusSection::daysChosen);
    header->addWidget(m_toggle, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("awaitingBanner"));
    // A plain QWidget paints its stylesheet background only with this attribute.
    m_banner->setAttribute(Qt::WA_StyledBackground);
    m_banner->setStyleSheet(QStringLiteral("#awaitingBanner { background: #EFF6FF; border: 1px solid #BFDBFE; border-radius: 12px; }"));
    auto* bannerRow = layoutOn<QHBoxLayout>(m_banner, {12, 10, 12, 10}, 10);
    bannerRow->addWidget(iconLabel(u"schedule", 18, QColor(0x1D, 0x4E, 0xD8), m_banner), 0, Qt::AlignTop);
    m_bannerText = textLabel({}, pxFont(12), QColor(0x1E, 0x3A, 0x8A),
                             {.name = "awaitingText", .wrap = true, .parent = m_banner});
    bannerRow->addWidget(m_bannerText, 1);
    // The banner stays hidden until awaitingText yields a non-empty text.
    m_banner->hide();
    column->addWidget(m_banner);

    m_ring = new StatusRing(this);
    column->addWidget(m_ring);

    auto* tiles = new QGridLayout;
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(12);
    for (size_t i = 0; i < data::kDeliveryStatuses.size(); ++i) {
        auto* tile = new StatusTile(data::kDeliveryStatuses[i].toString(), this);
        tiles->addWidget(tile, int(i / 2), int(i % 2));
        m_tiles << tile;
    }
    tiles->setColumnStretch(0, 1);
    tiles->setColumnStretch(1, 1);
    column->addLayout(tiles);

    m_daily = new DailyDeliveryChart(this);
    column->addWidget(m_daily);
    m_distribution = new Distribution(this);
    column->addWidget(m_distribution);
    m_bySender = new BySender(this);
    column->addWidget(m_bySender);
    m_references = new TopReferences(this);
    column->addWidget(m_references);

    // The first call renders an empty report with the default days. m_hasInput is then reset, so
    // the owner's first call always renders, even if it passes no report and 30 days.
    setStatus(std::nullopt, m_days);
    m_hasInput = false;
}

QString DeliveryStatusSection::awaitingText(const data::DeliveryStatus& status)
{
    const qint64 n = status[u"Sent"];
    // There is no banner when the report has no messages or none are still "Sent".
    if (status.total <= 0 || n <= 0)
        return {};
    // When no reports have arrived at all, the banner uses a general message instead of a count.
    if (status.reported == 0)
        return QStringLiteral("Delivery reports for these messages haven't come in yet. Their status will update as reports arrive.");
    // A count of 1 selects " is"; any other count selects "s are".
    return fmtCount(n) + QStringLiteral(" message") + (n == 1 ? QStringLiteral(" is") : QStringLiteral("s are"))
           + QStringLiteral(" still awaiting a delivery report. Their status will update as reports arrive.");
}

void DeliveryStatusSection::setStatus(const std::optional<data::DeliveryStatus>& status, int days)
{
    // Skipped only after a first real input, and only when both the report and the days match the
    // last call.
    if (m_hasInput && status == m_status && days == m_days)
        return;
    m_hasInput = true;
    m_status = status;
    m_days = days;
    // Missing input is displayed as an empty report, so every child still receives a report.
    const data::DeliveryStatus report = status.value_or(data::DeliveryStatus{});
    m_caption->setText(QStringLiteral("DELIVERY STATUS · LAST %1 DAYS").arg(days));
    m_toggle->setDays(days);
    const QString banner = awaitingText(report);
    m_bannerText->setText(banner);
    m_banner->setVisible(!banner.isEmpty());
    m_ring->setStatus(report);
    for (StatusTile* tile : m_tiles)
        tile->setCounts(report[tile->objectName().mid(4)], report.total);
    m_daily->setStatus(report);
    m_distribution->setStatus(report);
    m_bySender->setStatus(report);
    m_references->setStatus(report);
}

QString DeliveryStatusSection::caption() const { return m_caption->text(); }
// isHidden reflects the banner's own hide state, so the getter works even before the section is
// shown.
QString DeliveryStatusSection::bannerText() const { return m_banner->isHidden() ? QString() : m_bannerText->text(); }

// Linear search over the tiles by object name; null for a status with no tile.
StatusTile* DeliveryStatusSection::tile(const QString& status) const
{
    for (StatusTile* tile : m_tiles)
        if (tile->objectName() == QStringLiteral("tile") + status)
            return tile;
    return nullptr;
}

}
