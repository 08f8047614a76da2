#include "widgets/dashboard/charts.h"

#include "toolkit/motion.h"
#include "widgets/formats.h"
#include "widgets/theme.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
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

AxisRule AxisRule::covering(double largest)
{
    AxisRule rule;
    if (!std::isfinite(largest) || largest <= 0) {
        rule.top = 1;
        rule.step = 0.5;
        return rule;
    }
    // The smallest 1/2/5 step whose multiple at or above the largest value needs at most five
    // lines (0 included).
    double magnitude = std::pow(10.0, std::floor(std::log10(largest / 4)));
    for (int guard = 0; guard < 40; ++guard) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double step = m * magnitude;
            const double steps = std::ceil(largest / step - 1e-9);
            if (steps <= 4) {
                rule.step = step;
                rule.top = std::max(1.0, steps) * step;
                return rule;
            }
        }
        magnitude *= 10;
    }
    rule.top = largest;
    rule.step = largest;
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
    return std::abs(value - std::round(value)) < 1e-9 && (topLabelled || value < top - 1e-9);
}

QString AxisRule::label(double value)
{
    if (value >= 10000)
        return fmtCount(qint64(std::llround(value / 1000))) + QLatin1Char('k');
    return fmtCount(value);
}

QString shortNumber(double value, bool thousandsStep)
{
    if (value >= 1000000)
        return fmtDecimal1(value / 1000000) + QLatin1Char('M');
    if (value >= 10000)
        return fmtCount(value / 1000) + QLatin1Char('k');
    if (thousandsStep && value >= 1000)
        return fmtDecimal1(value / 1000) + QLatin1Char('k');
    return fmtCount(value);
}

QString axisNumber(double value, AxisNumbers form)
{
    switch (form) {
    case AxisNumbers::dashboard:
        return AxisRule::label(value);
    case AxisNumbers::compact:
        return shortNumber(value, false);
    case AxisNumbers::compactThousands:
        return shortNumber(value, true);
    }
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
    QList<double> values;
    values.reserve(counts.size());
    for (qint64 n : counts)
        values << double(n);
    setValues(labels, values, style);
}

void BarChart::setValues(const QStringList& labels, const QList<double>& values, const Style& style)
{
    QList<double> clean;
    clean.reserve(values.size());
    for (double v : values)
        clean << (std::isfinite(v) ? std::max(0.0, v) : 0.0);
    if (style == m_style && labels == m_labels && clean == m_counts)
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
    double largest = 0;
    for (double n : m_counts)
        largest = std::max(largest, n);
    m_axis = style.coverLargest ? AxisRule::covering(largest) : AxisRule::forMax(largest, style.headroom);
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
    const double to = m_counts.value(index);
    const double from = m_from.value(index, to);
    return from + (to - from) * m_t;
}

QRectF BarChart::plotRect() const
{
    return QRectF(m_style.leftReserved, kTopPad, std::max(1.0, width() - m_style.leftReserved - kRightPad),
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

QRectF BarChart::barRect(int index) const { return barRectFor(index, m_counts.value(index)); }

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
                .arg(m_style.color.name(),
                     (m_style.valueCaption + fmtCount(m_counts.at(index)) + m_style.valueSuffix).toHtmlEscaped());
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
            const QRectF box(0, y - fm.height() / 2, m_style.leftReserved - kAxisGap, fm.height());
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, axisNumber(v, m_style.numbers));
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
        if (m_style.fadeTo >= 0)
            g = QLinearGradient(0, bar.top(), 0, bar.bottom());
        g.setColorAt(0, m_style.color);
        g.setColorAt(1, m_style.fadeTo >= 0 ? withOpacity(m_style.color, m_style.fadeTo) : m_style.color.lighter(135));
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

namespace {

// A chart with nothing of its own around the plot: no legend, background, margins or roundness.
QChart* bareChart()
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    return chart;
}

// A transparent, frameless view of `chart` without scroll bars.
QChartView* bareView(QChart* chart, const QString& name, QWidget* parent)
{
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return view;
}

}

Sparkline::Sparkline(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setObjectName(QStringLiteral("sparkline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(30);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scene = new QGraphicsScene(this);
    m_chart = bareChart();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_scene->addItem(m_chart);
    connect(m_scene, &QGraphicsScene::changed, this, [this] {
        ++m_sceneVersion;
        update();
    });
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
    m_chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size())));
    m_scene->setSceneRect(QRectF(QPointF(0, 0), QSizeF(size())));
    rebuild();  // the curve's flat-step rule is in pixels
}

void Sparkline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_picture.draw(this, painter, m_sceneVersion, [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area(QPointF(0, 0), QSizeF(size()));
        m_scene->render(&p, area, area);
    });
}

void Sparkline::rebuild()
{
    ++m_sceneVersion;
    update();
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


// ---- LineChart ----

namespace {
constexpr double kLineTopPad = 10;
constexpr double kLineRightPad = 8;
const QColor kGridGrey(0xE2, 0xE8, 0xF0);
}

// The axis labels and the grid's text, painted over the chart view.
class LineChart::Labels : public QWidget {
public:
    explicit Labels(LineChart* chart) : QWidget(chart), m_chart(chart)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QFont font = pxFont(10);
        p.setFont(font);
        p.setPen(colors::grey);
        const QFontMetricsF fm(font);
        const QRectF plot = m_chart->plotRect();
        const AxisRule& axis = m_chart->m_axis;
        for (double v : axis.lines()) {
            if (!axis.labelled(v))
                continue;
            const double y = plot.bottom() - v / axis.top * plot.height();
            const QRectF box(0, y - fm.height() / 2, m_chart->m_style.leftReserved - 8, fm.height());
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, axisNumber(v, m_chart->m_style.numbers));
        }
        const int n = m_chart->pointCount();
        for (int i = 0; i < n; ++i) {
            const QString text = m_chart->bottomLabel(i);
            if (text.isEmpty())
                continue;
            const double x = n > 1 ? plot.left() + plot.width() * i / (n - 1) : plot.left();
            const double w = fm.horizontalAdvance(text) + 2;
            const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w));
            p.drawText(QRectF(left, plot.bottom() + 6, w, fm.height()), Qt::AlignCenter, text);
        }
    }

private:
    LineChart* m_chart;
};

LineChart::LineChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lineChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_chart = bareChart();
    m_chart->setAnimationDuration(150);
    m_chart->setAnimationEasingCurve(QEasingCurve(QEasingCurve::Linear));
    m_x = new QValueAxis;
    m_y = new QValueAxis;
    for (QValueAxis* axis : {m_x, m_y}) {
        axis->setLineVisible(false);
        axis->setLabelsVisible(false);
        axis->setMinorGridLineVisible(false);
        axis->setGridLineVisible(false);
    }
    QPen grid(kGridGrey, 1);
    grid.setDashPattern({3, 3});
    m_y->setGridLineVisible(true);
    m_y->setGridLinePen(grid);
    m_y->setTickType(QValueAxis::TicksDynamic);
    m_y->setTickAnchor(0);
    m_chart->addAxis(m_x, Qt::AlignBottom);
    m_chart->addAxis(m_y, Qt::AlignLeft);
    m_view = bareView(m_chart, QStringLiteral("lineChartView"), this);
    m_view->setMouseTracking(true);
    m_view->viewport()->setMouseTracking(true);
    m_view->viewport()->installEventFilter(this);
    m_overlay = new Labels(this);
    m_overlay->raise();
    setData({}, {}, Style{});
    m_hasData = false;
}

int LineChart::pointCount() const
{
    qsizetype n = 0;
    for (const Line& line : m_lines)
        n = std::max(n, line.values.size());
    return int(n);
}

QRectF LineChart::plotRect() const
{
    return QRectF(m_style.leftReserved, kLineTopPad, std::max(1.0, width() - m_style.leftReserved - kLineRightPad),
                  std::max(1.0, height() - kLineTopPad - 22));
}

QString LineChart::bottomLabel(int index) const
{
    const int step = std::max(1, m_style.labelStep);
    if (index < 0 || index >= pointCount() || index >= m_labels.size() || index % step != 0)
        return {};
    const QString& label = m_labels.at(index);
    return m_style.dropYear && label.size() > 5 ? label.mid(5) : label;
}

QStringList LineChart::leftLabels() const
{
    QStringList out;
    for (double v : m_axis.lines())
        if (m_axis.labelled(v))
            out << axisNumber(v, m_style.numbers);
    return out;
}

bool LineChart::lineShown(int line) const
{
    return line >= 0 && line < m_lines.size() && !m_hidden.value(line, false);
}

bool LineChart::dotsShown(int line) const
{
    return lineShown(line) && m_lines[line].dots && m_lines[line].values.size() <= 31;
}

void LineChart::setData(const QStringList& labels, const QList<Line>& lines, const Style& style)
{
    if (m_hasData && labels == m_labels && lines == m_lines && style == m_style)
        return;
    m_hasData = true;
    const bool sameShape = lines.size() == m_lines.size();
    m_labels = labels;
    m_lines = lines;
    m_style = style;
    if (!sameShape)
        m_hidden = QList<bool>(lines.size(), false);
    rebuild();
}

void LineChart::setHidden(const QList<bool>& hidden)
{
    QList<bool> next = hidden;
    next.resize(m_lines.size(), false);
    if (next == m_hidden)
        return;
    m_hidden = next;
    rebuild();
}

void LineChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    m_overlay->setGeometry(rect());
    rebuild();  // the curve's flat-step rule is in pixels
}

void LineChart::rebuild()
{
    // The axis counts the lines on show.
    double largest = 0;
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (lineShown(int(i)))
            for (double v : m_lines[i].values)
                if (std::isfinite(v))
                    largest = std::max(largest, v);
    m_axis = AxisRule::covering(largest);
    m_axis.topLabelled = m_style.topLabelled;
    const int n = pointCount();
    const double span = n > 1 ? double(n - 1) : 1.0;
    m_x->setRange(0, span);
    // Qt Charts makes an item for every grid line at once: with the old step and the new range
    // (or the reverse) the axis would pass through millions of them, so the change whose
    // in-between state has fewer lines goes first.
    if (m_axis.step >= m_y->tickInterval()) {
        m_y->setTickInterval(m_axis.step);
        m_y->setRange(0, m_axis.top);
    } else {
        m_y->setRange(0, m_axis.top);
        m_y->setTickInterval(m_axis.step);
    }
    const QRectF plot = plotRect();
    m_chart->setPlotArea(plot);
    m_chart->setAnimationOptions(isVisible() && !toolkit::Motion::reduced() ? QChart::SeriesAnimations
                                                                            : QChart::NoAnimation);

    // Series are kept between changes so a reload moves them rather than drawing anew.
    while (m_drawn.size() > m_lines.size()) {
        Drawn d = m_drawn.takeLast();
        for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{d.area, d.line, d.dots}) {
            if (series) {
                m_chart->removeSeries(series);
                delete series;
            }
        }
        delete d.floor;
    }
    while (m_drawn.size() < m_lines.size()) {
        Drawn d;
        d.floor = new QLineSeries(this);
        d.line = new QLineSeries;
        d.dots = new QScatterSeries;
        d.dots->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        d.dots->setMarkerSize(4.4);
        d.dots->setBorderColor(Qt::transparent);
        d.dots->setPen(Qt::NoPen);
        // The area goes in first so it lies under its line.
        d.area = new QAreaSeries(d.line, d.floor);
        d.area->setPen(Qt::NoPen);
        d.area->setVisible(false);
        m_chart->addSeries(d.area);
        m_chart->addSeries(d.line);
        m_chart->addSeries(d.dots);
        for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{d.area, d.line, d.dots}) {
            series->attachAxis(m_x);
            series->attachAxis(m_y);
        }
        m_drawn << d;
    }
    const double pw = std::max(1.0, plot.width());
    const double ph = std::max(1.0, plot.height());
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        Drawn& d = m_drawn[i];
        const bool shown = lineShown(int(i));
        // The curve is worked out in pixels, then handed to the chart in data units.
        QList<QPointF> pixels;
        for (qsizetype k = 0; k < line.values.size(); ++k) {
            const double v = std::isfinite(line.values[k]) ? std::max(0.0, line.values[k]) : 0.0;
            pixels << QPointF(double(k) / span * pw, ph - v / m_axis.top * ph);
        }
        QList<QPointF> data;
        for (const QPointF& p : sampleCurve(pixels))
            data << QPointF(p.x() / pw * span, std::max(0.0, (ph - p.y()) / ph * m_axis.top));
        QList<QPointF> floor;
        for (const QPointF& p : data)
            floor << QPointF(p.x(), 0);
        d.line->replace(data);
        d.floor->replace(floor);
        QPen pen(line.color, line.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        if (!line.dashPx.isEmpty()) {
            // Dash patterns count in pen widths.
            QList<qreal> pattern;
            for (qreal px : line.dashPx)
                pattern << px / line.width;
            pen.setCapStyle(Qt::FlatCap);
            pen.setDashPattern(pattern);
        }
        d.line->setPen(pen);
        d.line->setVisible(shown);
        if (line.filled) {
            QLinearGradient fill(QPointF(0, 0), QPointF(0, 1));
            fill.setCoordinateMode(QGradient::ObjectBoundingMode);
            fill.setColorAt(0, withOpacity(line.color, 0.35));
            fill.setColorAt(1, withOpacity(line.color, 0.02));
            d.area->setBrush(fill);
            d.area->setPen(Qt::NoPen);
        }
        d.area->setVisible(shown && line.filled);
        QList<QPointF> points;
        if (dotsShown(int(i)))
            for (qsizetype k = 0; k < line.values.size(); ++k)
                points << QPointF(double(k), std::isfinite(line.values[k]) ? std::max(0.0, line.values[k]) : 0.0);
        d.dots->setColor(line.color);
        d.dots->replace(points);
        d.dots->setVisible(!points.isEmpty());
    }
    m_overlay->update();
}

int LineChart::indexAt(QPointF pos) const
{
    const QRectF plot = plotRect();
    const int n = pointCount();
    if (n == 0 || !plot.adjusted(-6, -kLineTopPad, 6, 0).contains(pos))
        return -1;
    if (n == 1)
        return 0;
    return std::clamp(int(std::lround((pos.x() - plot.left()) / plot.width() * (n - 1))), 0, n - 1);
}

QString LineChart::tooltipText(int index) const
{
    if (index < 0 || index >= pointCount())
        return {};
    QString html;
    bool first = true;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (!lineShown(int(i)) || index >= line.values.size())
            continue;
        const double v = line.values[index];
        const QString value = m_style.value == Value::money ? fmtLkr(v) : fmtCount(v);
        const QString text = line.name.isEmpty() ? value : line.name + QStringLiteral(": ") + value;
        if (first && index < m_labels.size())
            html += QStringLiteral("<b style='color:#0F172A;font-size:11px'>%1</b><br/>").arg(m_labels.at(index).toHtmlEscaped());
        else if (!first)
            html += QStringLiteral("<br/>");
        html += QStringLiteral("<span style='color:%1;font-size:11px;font-weight:600'>%2</span>")
                    .arg(line.color.name(), text.toHtmlEscaped());
        first = false;
    }
    return html;
}

bool LineChart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint pos = m_view->viewport()->mapTo(this, help->pos());
        const QString text = tooltipText(indexAt(pos));
        if (text.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(help->globalPos(), text, this, rect());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- DonutChart ----

DonutChart::DonutChart(int size, int holeRadius, int thickness, int gap, QWidget* parent)
    : QWidget(parent), m_gap(gap)
{
    setObjectName(QStringLiteral("donutChart"));
    setFixedSize(size, size);
    m_chart = bareChart();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_series = new QPieSeries;
    // Qt's angles run clockwise from twelve o'clock. The border that makes the gaps takes half
    // its width off each edge, so the ring is drawn that much wider to keep hole and thickness.
    const double inset = gap / 2.0;
    m_series->setPieStartAngle(0);
    m_series->setPieEndAngle(360);
    m_series->setPieSize((2.0 * (holeRadius + thickness + inset)) / size);
    m_series->setHoleSize((2.0 * (holeRadius - inset)) / size);
    m_chart->addSeries(m_series);
    m_chart->setPlotArea(QRectF(0, 0, size, size));
    m_view = bareView(m_chart, QStringLiteral("donutView"), this);
    m_view->setGeometry(0, 0, size, size);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* centre = new QWidget(this);
    centre->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    m_figure = new QLabel(centre);
    m_figure->setObjectName(QStringLiteral("donutFigure"));
    m_figure->setTextFormat(Qt::PlainText);
    m_figure->setFont(pxFont(20, QFont::Bold));
    setTextColor(m_figure, colors::nearBlack);
    m_figure->setAlignment(Qt::AlignCenter);
    m_caption = new QLabel(centre);
    m_caption->setObjectName(QStringLiteral("donutCaption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(pxFont(10));
    setTextColor(m_caption, colors::grey);
    m_caption->setAlignment(Qt::AlignCenter);
    column->addWidget(m_figure);
    column->addWidget(m_caption);
    column->addStretch(1);
    const int inner = int(holeRadius * 1.6);
    centre->setGeometry((size - inner) / 2, (size - inner) / 2, inner, inner);
}

void DonutChart::setSlices(const QList<Slice>& slices)
{
    QList<Slice> shown;
    for (const Slice& s : slices)
        if (std::isfinite(s.value) && s.value > 0)
            shown << s;
    if (shown == m_slices && m_series->count() == shown.size())
        return;
    m_slices = shown;
    m_series->clear();
    for (const Slice& s : shown) {
        auto* slice = m_series->append(s.name, s.value);
        slice->setColor(s.color);
        slice->setLabelVisible(false);
        // One slice is a whole ring: a border would cut it at twelve o'clock.
        if (shown.size() > 1 && m_gap > 0)
            slice->setPen(QPen(Qt::white, m_gap));
        else
            slice->setPen(Qt::NoPen);
    }
}

QList<DonutChart::Slice> DonutChart::shownSlices() const { return m_slices; }

void DonutChart::setCentre(const QString& figure, const QString& caption)
{
    m_figure->setText(figure);
    m_caption->setText(caption);
}

QString DonutChart::centreFigure() const { return m_figure->text(); }

}
