#include "widgets/dashboard/charts.h"

#include "toolkit/motion.h"
#include "widgets/formats.h"
#include "widgets/theme.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsLayout>
#include <QHelpEvent>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vornix::ui {

// ---- AxisRule ----

AxisRule AxisRule::forMax(double largest, double headroom)
{
    AxisRule rule;
    rule.top = std::isfinite(largest) && largest > 0 ? largest * headroom : 1.0;
    // The smallest 1/2/5 step that needs at most five lines (0 included).
    double magnitude = std::pow(10.0, std::floor(std::log10(rule.top / 4)));
    for (int guard = 0; guard < 40; ++guard) {
        bool found = false;
        for (double m : {1.0, 2.0, 5.0}) {
            const double step = m * magnitude;
            if (std::floor(rule.top / step + 1e-9) + 1 <= 5) {
                rule.step = step;
                found = true;
                break;
            }
        }
        if (found)
            break;
        magnitude *= 10;
    }
    return rule;
}

QList<double> AxisRule::lines() const
{
    QList<double> out;
    for (int k = 0; k * step <= top * (1 + 1e-9) && k < 6; ++k)
        out << k * step;
    return out;
}

bool AxisRule::labelled(double value) const
{
    return std::abs(value - std::round(value)) < 1e-9 && value < top - 1e-9;
}

QString AxisRule::label(double value)
{
    if (value >= 10000)
        return fmtCount(qint64(std::llround(value / 1000))) + QLatin1Char('k');
    return fmtCount(value);
}

// ---- curve ----

namespace {

// Tangent at `i`: half the neighbours' difference times the smoothness; flat in y where a step
// to a neighbour is small or the line turns, so no segment swings past its end points.
QPointF tangentAt(const QList<QPointF>& p, qsizetype i, double smoothness, double flatStep)
{
    const QPointF prev = p[std::max<qsizetype>(0, i - 1)];
    const QPointF next = p[std::min<qsizetype>(p.size() - 1, i + 1)];
    QPointF t = (next - prev) / 2 * smoothness;
    const double dyPrev = p[i].y() - prev.y();
    const double dyNext = next.y() - p[i].y();
    const bool turning = dyPrev * dyNext <= 0;
    if (turning || std::abs(dyPrev) <= flatStep || std::abs(dyNext) <= flatStep)
        t.setY(0);
    // Control points stay within both neighbouring steps, so a segment stays between its ends.
    const double room = std::min(std::abs(dyPrev), std::abs(dyNext));
    t.setY(std::clamp(t.y(), -room, room));
    return t;
}

}

QPainterPath smoothCurve(const QList<QPointF>& points, double smoothness, double flatStep)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF c1 = points[i - 1] + tangentAt(points, i - 1, smoothness, flatStep);
        const QPointF c2 = points[i] - tangentAt(points, i, smoothness, flatStep);
        path.cubicTo(c1, c2, points[i]);
    }
    return path;
}

QList<QPointF> sampleCurve(const QList<QPointF>& points, double smoothness, double flatStep, int stepsPerSegment)
{
    QList<QPointF> out;
    if (points.isEmpty())
        return out;
    out << points.first();
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF p0 = points[i - 1];
        const QPointF p3 = points[i];
        const QPointF p1 = p0 + tangentAt(points, i - 1, smoothness, flatStep);
        const QPointF p2 = p3 - tangentAt(points, i, smoothness, flatStep);
        for (int s = 1; s <= stepsPerSegment; ++s) {
            const double t = double(s) / stepsPerSegment;
            const double u = 1 - t;
            out << u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
        }
    }
    return out;
}

// ---- BarChart ----

namespace {
constexpr double kLeftReserved = 34;
constexpr double kBottomReserved = 22;
constexpr double kAxisGap = 8;
constexpr double kTopPad = 8;
constexpr double kRightPad = 4;
}

BarChart::BarChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("barChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(150);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        update();
    });
}

void BarChart::setData(const QStringList& labels, const QList<qint64>& counts, const Style& style)
{
    QList<qint64> clean;
    clean.reserve(counts.size());
    for (qint64 n : counts)
        clean << std::max<qint64>(0, n);
    const bool sameStyle = style.barWidth == m_style.barWidth && style.topRadius == m_style.topRadius
                           && style.labelStep == m_style.labelStep && style.color == m_style.color
                           && style.headroom == m_style.headroom && style.valueCaption == m_style.valueCaption;
    if (sameStyle && labels == m_labels && clean == m_counts)
        return;
    // Moves start from what is on screen.
    QList<double> from;
    for (qsizetype i = 0; i < clean.size(); ++i)
        from << (i < m_counts.size() ? shownValue(int(i)) : 0.0);
    const bool animate = isVisible() && !m_counts.isEmpty() && !toolkit::Motion::reduced();
    m_labels = labels;
    m_counts = clean;
    m_style = style;
    m_from = from;
    qint64 largest = 0;
    for (qint64 n : m_counts)
        largest = std::max(largest, n);
    m_axis = AxisRule::forMax(double(largest), style.headroom);
    m_anim->stop();
    m_t = 1;
    if (animate) {
        m_t = 0;
        m_anim->start();
    }
    update();
}

double BarChart::shownValue(int index) const
{
    const double to = double(m_counts.value(index));
    const double from = m_from.value(index, to);
    return from + (to - from) * m_t;
}

QRectF BarChart::plotRect() const
{
    return QRectF(kLeftReserved, kTopPad, std::max(1.0, width() - kLeftReserved - kRightPad),
                  std::max(1.0, height() - kTopPad - kBottomReserved));
}

QRectF BarChart::barRectFor(int index, double value) const
{
    const QRectF plot = plotRect();
    const qsizetype n = m_counts.size();
    if (index < 0 || index >= n)
        return {};
    const double slot = plot.width() / double(n);
    const double w = std::min(m_style.barWidth, slot);
    const double cx = plot.left() + (index + 0.5) * slot;
    const double h = std::clamp(value / m_axis.top, 0.0, 1.0) * plot.height();
    return QRectF(cx - w / 2, plot.bottom() - h, w, h);
}

QRectF BarChart::barRect(int index) const { return barRectFor(index, double(m_counts.value(index))); }

QString BarChart::bottomLabel(int index) const
{
    const int step = std::max(1, m_style.labelStep);
    if (index < 0 || index % step != 0 || index >= m_labels.size() || index >= m_counts.size())
        return {};
    return m_labels.at(index);
}

QString BarChart::tooltipText(int index) const
{
    if (index < 0 || index >= m_counts.size())
        return {};
    QString html = QStringLiteral("<div style='max-width:120px'>");
    if (index < m_labels.size())
        html += QStringLiteral("<b style='color:#0F172A;font-size:11px'>%1</b><br/>").arg(m_labels.at(index).toHtmlEscaped());
    html += QStringLiteral("<span style='color:%1;font-weight:600'>%2</span></div>")
                .arg(m_style.color.name(), (m_style.valueCaption + fmtCount(m_counts.at(index))).toHtmlEscaped());
    return html;
}

int BarChart::barAt(QPointF pos) const
{
    const QRectF plot = plotRect();
    if (m_counts.isEmpty() || !plot.adjusted(0, -kTopPad, 0, 0).contains(pos))
        return -1;
    const double slot = plot.width() / double(m_counts.size());
    return std::clamp(int((pos.x() - plot.left()) / slot), 0, int(m_counts.size()) - 1);
}

bool BarChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = barAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const QRectF bar = barRect(index);
        const QRect area = QRectF(bar.left() - 4, plotRect().top(), bar.width() + 8, plotRect().height()).toAlignedRect();
        QToolTip::showText(mapToGlobal(QPoint(int(bar.center().x()), int(std::max(bar.top(), plotRect().top())))),
                           tooltipText(index), this, area);
        return true;
    }
    return QWidget::event(event);
}

void BarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QFont font = pxFont(10);
    p.setFont(font);
    const QFontMetricsF fm(font);

    // Grid and left labels.
    QPen grid(QColor(0xF1, 0xF5, 0xF9), 1);
    grid.setDashPattern({3, 3});
    for (double v : m_axis.lines()) {
        const double y = std::round(plot.bottom() - v / m_axis.top * plot.height()) + 0.5;
        p.setPen(grid);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        if (m_axis.labelled(v)) {
            p.setPen(colors::grey);
            const QRectF box(0, y - fm.height() / 2, kLeftReserved - kAxisGap, fm.height());
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, AxisRule::label(v));
        }
    }

    // Bars: rounded top corners, square bottom.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < int(m_counts.size()); ++i) {
        const QRectF bar = barRectFor(i, shownValue(i));
        if (bar.height() <= 0.01)
            continue;
        const double r = std::min({m_style.topRadius, bar.width() / 2, bar.height()});
        QPainterPath path;
        path.moveTo(bar.bottomLeft());
        path.lineTo(bar.left(), bar.top() + r);
        path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
        path.lineTo(bar.right() - r, bar.top());
        path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
        path.lineTo(bar.bottomRight());
        path.closeSubpath();
        QLinearGradient g(0, plot.top(), 0, plot.bottom());
        g.setColorAt(0, m_style.color);
        g.setColorAt(1, m_style.color.lighter(135));
        p.setBrush(g);
        p.drawPath(path);
    }

    // Bottom labels.
    p.setPen(colors::grey);
    for (int i = 0; i < int(m_counts.size()); ++i) {
        const QString text = bottomLabel(i);
        if (text.isEmpty())
            continue;
        const double cx = barRect(i).center().x();
        const double w = fm.horizontalAdvance(text) + 2;
        p.drawText(QRectF(cx - w / 2, plot.bottom() + kAxisGap - 2, w, fm.height()), Qt::AlignCenter, text);
    }
}

// ---- Sparkline ----

Sparkline::Sparkline(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setObjectName(QStringLiteral("sparkline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(30);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setBackgroundVisible(false);
    m_chart->setPlotAreaBackgroundVisible(false);
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->setBackgroundRoundness(0);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("sparklineView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(QStringLiteral("background: transparent"));
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

double Sparkline::axisTop() const
{
    qint64 largest = 0;
    for (qint64 n : m_counts)
        largest = std::max(largest, n);
    return largest > 0 ? double(largest) * 1.1 : 1.0;
}

void Sparkline::setCounts(const QList<qint64>& counts)
{
    if (counts == m_counts && !m_chart->series().isEmpty())
        return;
    m_counts = counts;
    rebuild();
}

void Sparkline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuild();  // the curve's flat-step rule is in pixels
}

void Sparkline::rebuild()
{
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes())
        m_chart->removeAxis(axis), delete axis;
    if (!drawable(m_counts) || width() <= 0)
        return;
    const double top = axisTop();
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    const double n = double(m_counts.size() - 1);
    // The curve is worked out in pixels, then handed to the chart in data units.
    QList<QPointF> pixels;
    for (qsizetype i = 0; i < m_counts.size(); ++i)
        pixels << QPointF(double(i) / n * w, h - std::max<double>(0, m_counts[i]) / top * h);
    auto* line = new QLineSeries;
    auto* floor = new QLineSeries;
    for (const QPointF& p : sampleCurve(pixels)) {
        const QPointF data(p.x() / w * n, std::clamp((h - p.y()) / h * top, 0.0, top));
        line->append(data);
        floor->append(data.x(), 0);
    }
    auto* area = new QAreaSeries(line, floor);
    line->setParent(area);
    floor->setParent(area);
    QLinearGradient fill(QPointF(0, 0), QPointF(0, 1));
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    fill.setColorAt(0, withOpacity(m_color, 0.22));
    fill.setColorAt(1, withOpacity(m_color, 0.0));
    area->setBrush(fill);
    area->setPen(Qt::NoPen);
    auto* stroke = new QLineSeries;
    stroke->append(line->points());
    QPen pen(withOpacity(m_color, 0.55), 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    stroke->setPen(pen);
    auto* dot = new QScatterSeries;
    dot->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    dot->setMarkerSize(7);
    dot->setColor(m_color);
    dot->setBorderColor(Qt::transparent);
    dot->setPen(Qt::NoPen);
    dot->append(n, double(std::max<qint64>(0, m_counts.last())));
    m_chart->addSeries(area);
    m_chart->addSeries(stroke);
    m_chart->addSeries(dot);
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    x->setRange(0, n);
    y->setRange(0, top);
    for (QValueAxis* axis : {x, y}) {
        axis->setVisible(false);
        axis->setGridLineVisible(false);
        axis->setLabelsVisible(false);
    }
    m_chart->addAxis(x, Qt::AlignBottom);
    m_chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : m_chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

}
