/*
 * Draws the dashboard's charts: value axes and their number labels, smooth curves through points,
 * a floating tooltip box, bar and line charts built on a shared hover base, a donut and a
 * sparkline. AxisRule picks the axis top and step from the largest value shown. The bar and line
 * charts clean their input, work out the axis, keep what is on screen as the start of a move and
 * call startMove. startMove runs a 150 ms animation of m_t from 0 to 1 and bumps m_version, which
 * paintEvent hands to m_picture.draw with draw. Pointer events call hover, which stores the
 * position and calls the chart's refreshTip to place the ChartTip over a bar or point; leaving,
 * resizing or wheeling forgets the pointer.
 */
#include "widgets/dashboard/charts.h"

#include "toolkit/motion.h"
#include "widgets/formats.h"
#include "widgets/theme.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vornix::ui {

// ---- AxisRule ----

AxisRule AxisRule::forMax(double largest, double headroom)
{
    AxisRule rule;
    // A non-finite or non-positive largest gives a top of 1; otherwise headroom lifts the top
    // above the data, e.g. 37 with headroom 1.2 gives 44.4.
    rule.top = std::isfinite(largest) && largest > 0 ? largest * headroom : 1.0;
    // The smallest 1/2/5 step that needs at most five lines (0 included).
    double magnitude = std::pow(10.0, std::floor(std::log10(rule.top / 4)));
    // Tries 1, 2 and 5 times the magnitude, then ten times larger, up to 40 decades. With top
    // 44.4: top/4 is 11.1, the magnitude is 10, and step 10 gives floor(4.44)+1 = 5 lines (0 to
    // 40), so 10 is taken.
    for (int guard = 0; guard < 40; ++guard) {
        bool found = false;
        for (double m : {1.0, 2.0, 5.0}) {
            const double step = m * magnitude;
            // floor(top/step)+1 counts the lines from 0 to the last multiple at or below top. The
            // 1e-9 keeps an exact multiple from rounding down, so top 50 with step 10 counts 6
            // lines and is rejected.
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
    // With no positive data the axis runs 0, 0.5 and 1; only the whole values can get labels.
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
            // The 1e-9 keeps an exact multiple from rounding up a step, so 40 with step 10 counts
            // 4 steps, not 5.
            const double steps = std::ceil(largest / step - 1e-9);
            if (steps <= 4) {
                rule.step = step;
                // Keeps the top at least one step high.
                rule.top = std::max(1.0, steps) * step;
                return rule;
            }
        }
        magnitude *= 10;
    }
    // Reached only if no step was found in 40 decades: a single step from 0 to the largest value.
    rule.top = largest;
    rule.step = largest;
    return rule;
}

QList<double> AxisRule::lines() const
{
    // Yields 0 and each step up to the top (with a small tolerance), at most six values; top 44.4
    // with step 10 gives 0, 10, 20, 30, 40.
    QList<double> out;
    for (int k = 0; k * step <= top * (1 + 1e-9) && k < 6; ++k)
        out << k * step;
    return out;
}

bool AxisRule::labelled(double value) const
{
    // Only whole values get labels, so a 0.5 line stays bare. The top line is labelled only when
    // topLabelled is set.
    return std::abs(value - std::round(value)) < 1e-9 && (topLabelled || value < top - 1e-9);
}

QString AxisRule::label(double value)
{
    // From ten thousand up, the label is the rounded thousands with "k": 12600 becomes
    // llround(12.6) = 13, shown as "13k".
    if (value >= 10000)
        return fmtCount(qint64(std::llround(value / 1000))) + QLatin1Char('k');
    return fmtCount(value);
}

QString shortNumber(double value, bool thousandsStep)
{
    // Millions are divided by a million for "M". From ten thousand, the value is shown in
    // thousands with "k". Between 1000 and 9999, only thousandsStep turns 2500 into
    // fmtDecimal1(2.5) plus "k"; otherwise the plain count is kept.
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
    // Maps each AxisNumbers form to its formatter; the fmtCount after the switch is reached only
    // by a value outside the listed cases.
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
    // At either end the missing neighbour is the point itself, so an end tangent uses a one-sided
    // difference.
    const QPointF prev = p[std::max<qsizetype>(0, i - 1)];
    const QPointF next = p[std::min<qsizetype>(p.size() - 1, i + 1)];
    QPointF t = (next - prev) / 2 * smoothness;
    const double dyPrev = p[i].y() - prev.y();
    const double dyNext = next.y() - p[i].y();
    // Opposite signs, or a zero step, mark a peak, trough or plateau; the tangent there is level,
    // so the curve does not overshoot the point.
    const bool turning = dyPrev * dyNext <= 0;
    if (turning || std::abs(dyPrev) <= flatStep || std::abs(dyNext) <= flatStep)
        t.setY(0);
    // Control points stay within both neighbouring steps, so a segment stays between its ends.
    const double room = std::min(std::abs(dyPrev), std::abs(dyNext));
    // With steps of 10 and 30 and smoothness 1, t.y is (10+30)/2 = 20, clamped to the smaller
    // step, 10.
    t.setY(std::clamp(t.y(), -room, room));
    return t;
}

}

QPainterPath smoothCurve(const QList<QPointF>& points, double smoothness, double flatStep)
{
    // Starts at the first point and adds one cubic per neighbouring pair, with control points
    // offset by each end's tangent. An empty list gives an empty path, and a single point gives
    // only a moveTo.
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
    // Evaluates the same cubics as smoothCurve in Bernstein form at stepsPerSegment even steps of
    // t. n points give 1 + (n-1)·stepsPerSegment samples, with each segment's end point included.
    // A stepsPerSegment below 1 returns only the first point.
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

// ---- ChartTip ----

namespace {

constexpr double kTipPadX = 8;
constexpr double kTipPadY = 6;
constexpr double kTipGap = 8;  // between the box and the point it tells of
constexpr double kTipRadius = 8;
// Border colour of the tooltip box.
const QColor kTipBorder(0xE2, 0xE8, 0xF0);

// Bold lines use Bold and the others DemiBold, both at size 11.
QFont tipFont(bool bold) { return pxFont(11, bold ? QFont::Bold : QFont::DemiBold); }

// At most two rows of `text` in `width`, the second cut with "…" when the text goes on.
QStringList twoRows(QString text, const QFont& font, double width)
{
    // Line breaks become spaces, so the layout treats the text as one paragraph and the row count
    // stays under twoRows' control.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks inside a word when it has no spaces, so one long word still splits over two rows.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList rows;
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // When text remains after the second row, that row is rebuilt from everything left and cut
        // to width with an ellipsis.
        if (n == 1 && line.textStart() + line.textLength() < text.size())
            rows << QFontMetricsF(font).elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
        else
            rows << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Keeps at least one row, so each line still takes up height.
    if (rows.isEmpty())
        rows << QString();
    return rows;
}

}

ChartTip::ChartTip(QWidget* chart) : QWidget(chart)
{
    setObjectName(QStringLiteral("chartTooltip"));
    // Pointer events pass through to the chart beneath, so hovering over the box keeps the chart's
    // mouse moves coming. The tip stays hidden until showAt places it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

QString ChartTip::text() const
{
    // The lines' texts, one per line, without the wrapping applied in showAt.
    QStringList texts;
    for (const Line& line : m_lines)
        texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

void ChartTip::showAt(const QList<Line>& lines, QPointF anchor, double maxWidth)
{
    const QWidget* chart = parentWidget();
    // Hides instead of placing when there is nothing to show or no chart of positive width.
    if (lines.isEmpty() || !chart || chart->width() <= 0) {
        hide();
        return;
    }
    // The box is no wider than maxWidth or the chart, and no narrower than the padding plus 8. A
    // maxWidth of 220 on a 180-wide chart gives limit 180 and 164 for text.
    const double limit = std::max(2 * kTipPadX + 8, std::min(maxWidth, double(chart->width())));
    const double room = limit - 2 * kTipPadX;
    m_lines = lines;
    m_rows.clear();
    double y = kTipPadY;
    double widest = 0;
    // Each line wraps to at most two rows. Each row records its text, its line's index and its top
    // y; y then moves down by that font's height.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QFont font = tipFont(lines[i].bold);
        const QFontMetricsF fm(font);
        for (const QString& row : twoRows(lines[i].text, font, room)) {
            m_rows << Row{row, int(i), y};
            widest = std::max(widest, fm.horizontalAdvance(row));
            y += fm.height();
        }
    }
    // Fits the widest row plus padding, but no wider than the limit.
    const int w = int(std::ceil(std::min(limit, widest + 2 * kTipPadX)));
    const int h = int(std::ceil(y + kTipPadY));
    // Centred above the point (below it when there is no room above, so it does not hide the
    // point), then moved as little as needed to stay inside the chart.
    int x = int(std::lround(anchor.x() - w / 2.0));
    // With anchor y 20 and height 40, the top above would be -28. If the chart is at least 68
    // high, the box goes below at y 28 instead.
    int top = int(std::lround(anchor.y() - kTipGap - h));
    if (top < 0 && anchor.y() + kTipGap + h <= chart->height())
        top = int(std::lround(anchor.y() + kTipGap));
    // Clamps keep the box inside the chart; when it is wider or taller than the chart it pins to
    // 0.
    x = std::clamp(x, 0, std::max(0, chart->width() - w));
    top = std::clamp(top, 0, std::max(0, chart->height() - h));
    setGeometry(x, top, w, h);
    // m_key covers the size and each row's text, colour, weight and y, but not the position. A
    // move alone therefore neither calls update nor changes the key paintEvent hands to
    // m_picture.draw.
    quint64 key = qHashMulti(0, w, h);
    for (const Row& row : m_rows)
        key = qHashMulti(key, row.text, m_lines[row.line].color.rgba(), m_lines[row.line].bold, row.y);
    if (key != m_key) {
        m_key = key;
        update();
    }
    show();
    // Lifts the box above the chart's other children.
    raise();
}

void ChartTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_picture.draw(this, painter, m_key, [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of half a pixel puts the one-pixel border on pixel centres, so it is not
        // clipped at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(kTipBorder, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, kTipRadius, kTipRadius);
        for (const Row& row : m_rows) {
            const Line& line = m_lines[row.line];
            const QFont font = tipFont(line.bold);
            p.setFont(font);
            p.setPen(line.color);
            // Each row is centred in its own band inside the padding, in the colour and weight of
            // the line it came from.
            p.drawText(QRectF(kTipPadX, row.y, width() - 2 * kTipPadX, QFontMetricsF(font).height()),
                       Qt::AlignCenter | Qt::TextSingleLine, row.text);
        }
    });
}

// ---- BarChart ----

namespace {
// Margins around the bar plot; the 22 below leaves space for the bottom labels.
constexpr double kBottomReserved = 22;
constexpr double kAxisGap = 8;
constexpr double kTopPad = 8;
constexpr double kRightPad = 4;
}

HoverChart::HoverChart(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    // The vertical size is fixed, so the chart takes its height from outside.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tracking delivers mouse moves with no button held, which is what drives hover.
    setMouseTracking(true);
    // Each animation value sets m_t, the share of the move done, bumps m_version so the next paint
    // redraws, and repaints.
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(150);
    m_anim->setEasingCurve(QEasingCurve::Linear);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        ++m_version;
        update();
    });
    m_tip = new ChartTip(this);
}

QString HoverChart::tooltipText(int index) const
{
    QStringList texts;
    // The same lines the tooltip shows, as plain text.
    for (const ChartTip::Line& line : tooltipLines(index))
        texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

void HoverChart::hover(QPointF pos)
{
    m_pointer = pos;
    refreshTip();
}

void HoverChart::startMove(bool animate)
{
    // Stops a move in progress. Without animation m_t is set to 1, so the final state shows at
    // once; with it m_t restarts at 0.
    m_anim->stop();
    m_t = 1;
    if (animate) {
        m_t = 0;
        m_anim->start();
    }
    ++m_version;
    update();
    // The tip is placed again so it follows the new bars or points under a pointer that has not
    // moved.
    refreshTip();
    // Readers get what the tooltips tell, bar by bar or point by point (the first ones of a
    // long series).
    constexpr int kMostRead = 31;
    // For example, bars "Mon" and "Tue" give "Mon, 12; Tue, 7": each item's tooltip rows joined by
    // commas, items by semicolons, with "…" after the first 31.
    const int n = items();
    QStringList parts;
    for (int i = 0; i < std::min(n, kMostRead); ++i)
        parts << tooltipText(i).replace(u'\n', QStringLiteral(", "));
    if (n > kMostRead)
        parts << QStringLiteral("…");
    setAccessibleDescription(parts.join(QStringLiteral("; ")));
}

// Presses also hover, so a click or tap shows the tip without a prior move.
void HoverChart::mouseMoveEvent(QMouseEvent* event) { hover(event->position()); }
void HoverChart::mousePressEvent(QMouseEvent* event) { hover(event->position()); }

void HoverChart::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // The tooltip hides when the pointer leaves, and nothing is shown again until the next move.
    forgetPointer();
}

// The pointer's last place means nothing at the new size (the bars and points have moved, and the
// chart may have moved out from under it): the tooltip waits for the next move.
void HoverChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    forgetPointer();
}

// The wheel scrolls the page under the pointer, and the chart with it; the scroll area takes it.
void HoverChart::wheelEvent(QWheelEvent* event)
{
    // The default wheel handler ignores the event, so it goes on to the parent.
    forgetPointer();
    QWidget::wheelEvent(event);
}

void HoverChart::forgetPointer()
{
    m_pointer.reset();
    m_tip->hide();
}

void HoverChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // m_version is the key; every change to what draw paints bumps it first.
    m_picture.draw(this, painter, m_version, [this](QPainter& p) { draw(p); });
}

// Object name "barChart"; all behaviour comes from HoverChart and the members below.
BarChart::BarChart(QWidget* parent) : HoverChart(QStringLiteral("barChart"), parent) {}

void BarChart::setData(const QStringList& labels, const QList<qint64>& counts, const Style& style)
{
    QList<double> values;
    values.reserve(counts.size());
    // Counts become doubles and take the same path as setValues.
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
    // An identical call returns here, so repeated data does not restart the animation.
    if (style == m_style && labels == m_labels && clean == m_counts)
        return;
    // Moves start from what is on screen.
    QList<double> from;
    // Each bar starts from its value on screen, mid-move if one is running. Bars that did not
    // exist start at 0 and grow from the base.
    for (qsizetype i = 0; i < clean.size(); ++i)
        from << (i < m_counts.size() ? shownValue(int(i)) : 0.0);
    // Animates only a visible chart that already had bars, and only when motion is not reduced.
    const bool animate = isVisible() && !m_counts.isEmpty() && !toolkit::Motion::reduced();
    m_labels = labels;
    m_counts = clean;
    m_style = style;
    m_from = from;
    double largest = 0;
    for (double n : m_counts)
        largest = std::max(largest, n);
    // coverLargest puts the top on a step at or above the tallest bar; otherwise headroom leaves
    // space above it.
    m_axis = style.coverLargest ? AxisRule::covering(largest) : AxisRule::forMax(largest, style.headroom);
    startMove(animate);
}

double BarChart::shownValue(int index) const
{
    const double to = m_counts.value(index);
    // With no start value the bar is still at its target. A move from 10 to 30 with m_t at 0.25
    // shows 15.
    const double from = m_from.value(index, to);
    return from + (to - from) * m_t;
}

QRectF BarChart::plotRect() const
{
    // The plot starts after leftReserved and kTopPad and keeps kRightPad and kBottomReserved free;
    // a size of at least 1 keeps later divisions finite.
    return QRectF(m_style.leftReserved, kTopPad, std::max(1.0, width() - m_style.leftReserved - kRightPad),
                  std::max(1.0, height() - kTopPad - kBottomReserved));
}

QRectF BarChart::barRectFor(int index, double value) const
{
    const QRectF plot = plotRect();
    const qsizetype n = m_counts.size();
    if (index < 0 || index >= n)
        return {};
    // The plot is split into equal slots with each bar centred in its own. With width 300 and 10
    // bars, each slot is 30, and an 18-wide bar at index 2 spans 66 to 84 from the plot's left.
    const double slot = plot.width() / double(n);
    const double w = std::min(m_style.barWidth, slot);
    const double cx = plot.left() + (index + 0.5) * slot;
    // Height is value over the axis top, clamped to the plot, so values above the top stop at its
    // upper edge.
    const double h = std::clamp(value / m_axis.top, 0.0, 1.0) * plot.height();
    return QRectF(cx - w / 2, plot.bottom() - h, w, h);
}

QRectF BarChart::barRect(int index) const { return barRectFor(index, m_counts.value(index)); }

QString BarChart::bottomLabel(int index) const
{
    // A labelStep of 3 labels indexes 0, 3, 6 and so on; zero or negative steps count as 1.
    const int step = std::max(1, m_style.labelStep);
    if (index < 0 || index % step != 0 || index >= m_labels.size() || index >= m_counts.size())
        return {};
    return m_labels.at(index);
}

QList<ChartTip::Line> BarChart::tooltipLines(int index) const
{
    if (index < 0 || index >= m_counts.size())
        return {};
    QList<ChartTip::Line> lines;
    // The bold title row is added only for a non-empty label; the value row is always there, in
    // the bar's colour.
    if (index < m_labels.size() && !m_labels.at(index).isEmpty())
        lines << ChartTip::Line{m_labels.at(index), colors::nearBlack, true};
    lines << ChartTip::Line{m_style.valueCaption + fmtCount(m_counts.at(index)) + m_style.valueSuffix, m_style.color, false};
    return lines;
}

int BarChart::barAt(QPointF pos) const
{
    const QRectF plot = plotRect();
    // The hit area reaches up over the top pad, so a pointer just above a full bar still finds it.
    if (m_counts.isEmpty() || !plot.adjusted(0, -kTopPad, 0, 0).contains(pos))
        return -1;
    const double slot = plot.width() / double(m_counts.size());
    // The x position picks the slot, and clamping keeps the right edge inside the last bar.
    return std::clamp(int((pos.x() - plot.left()) / slot), 0, int(m_counts.size()) - 1);
}

void BarChart::refreshTip()
{
    const int index = m_pointer ? barAt(*m_pointer) : -1;
    if (index < 0) {
        tooltip()->hide();
        return;
    }
    // The tip sits over the top centre of the bar at its final height, not its animated one.
    const QRectF bar = barRect(index);
    tooltip()->showAt(tooltipLines(index), QPointF(bar.center().x(), bar.top()), kTipMaxWidth);
}

void BarChart::draw(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QFont font = pxFont(10);
    p.setFont(font);
    const QFontMetricsF fm(font);

    // Grid and left labels.
    QPen grid(QColor(0xF1, 0xF5, 0xF9), 1);
    grid.setDashPattern({3, 3});
    for (double v : m_axis.lines()) {
        // Rounding and adding half a pixel put each one-pixel grid line on a pixel centre, so it
        // stays sharp.
        const double y = std::round(plot.bottom() - v / m_axis.top * plot.height()) + 0.5;
        p.setPen(grid);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        if (m_axis.labelled(v)) {
            p.setPen(colors::grey);
            // Labels right-align against the plot, kAxisGap short of it, centred on their grid
            // line.
            const QRectF box(0, y - fm.height() / 2, m_style.leftReserved - kAxisGap, fm.height());
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, axisNumber(v, m_style.numbers));
        }
    }

    // Bars: rounded top corners, square bottom.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < int(m_counts.size()); ++i) {
        const QRectF bar = barRectFor(i, shownValue(i));
        // Bars of near-zero height, such as growing ones at the start, are skipped.
        if (bar.height() <= 0.01)
            continue;
        // The radius is capped by half the width and by the height, so a short or narrow bar still
        // makes a valid path.
        const double r = std::min({m_style.topRadius, bar.width() / 2, bar.height()});
        QPainterPath path;
        path.moveTo(bar.bottomLeft());
        path.lineTo(bar.left(), bar.top() + r);
        path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
        path.lineTo(bar.right() - r, bar.top());
        path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
        path.lineTo(bar.bottomRight());
        path.closeSubpath();
        // Without fadeTo the gradient spans the whole plot, from the colour at the top to
        // lighter(135) at the bottom, so short bars look lighter. With fadeTo it spans the bar
        // itself and ends at that opacity.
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
        // Each label is centred on its bar's slot, with 2 px spare so the text is not clipped.
        const double cx = barRect(i).center().x();
        const double w = fm.horizontalAdvance(text) + 2;
        p.drawText(QRectF(cx - w / 2, plot.bottom() + kAxisGap - 2, w, fm.height()), Qt::AlignCenter, text);
    }
}

// ---- LineChart ----

namespace {
// Margins around the line plot; the 22 below holds the bottom labels.
constexpr double kLineTopPad = 10;
constexpr double kLineRightPad = 8;
constexpr double kLineBottomReserved = 22;
const QColor kGridGrey(0xE2, 0xE8, 0xF0);

// Non-finite and negative values draw as zero.
double cleanValue(double v) { return std::isfinite(v) ? std::max(0.0, v) : 0.0; }
}

LineChart::LineChart(QWidget* parent) : HoverChart(QStringLiteral("lineChart"), parent)
{
    // Until data arrives the axis runs from 0 to 1.
    m_axis = AxisRule::covering(0);
}

int LineChart::pointCount() const
{
    // Lines may differ in length; the longest sets the number of x positions.
    qsizetype n = 0;
    for (const Line& line : m_lines)
        n = std::max(n, line.values.size());
    return int(n);
}

QRectF LineChart::plotRect() const
{
    return QRectF(m_style.leftReserved, kLineTopPad, std::max(1.0, width() - m_style.leftReserved - kLineRightPad),
                  std::max(1.0, height() - kLineTopPad - kLineBottomReserved));
}

QString LineChart::bottomLabel(int index) const
{
    const int step = std::max(1, m_style.labelStep);
    if (index < 0 || index >= pointCount() || index >= m_labels.size() || index % step != 0)
        return {};
    const QString& label = m_labels.at(index);
    // With dropYear, a label longer than five characters loses its first five, so a ten-character
    // label keeps its last five.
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
    // A line with no entry in m_hidden counts as shown.
    return line >= 0 && line < m_lines.size() && !m_hidden.value(line, false);
}

bool LineChart::dotsShown(int line) const
{
    // Dots are drawn only on shown lines of at most 31 values, since denser series would crowd
    // them.
    return lineShown(line) && m_lines[line].dots && m_lines[line].values.size() <= 31;
}

QPen LineChart::linePen(int line) const
{
    if (line < 0 || line >= m_lines.size())
        return {};
    const Line& l = m_lines[line];
    QPen pen(l.color, l.width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // Qt counts dash lengths in pen widths, so pixel lengths are divided by the width: {6, 4} at
    // width 2 becomes {3, 2}. Flat caps stop caps from lengthening each dash into its gap.
    if (!l.dashPx.isEmpty() && l.width > 0) {
        // Dash patterns count in pen widths.
        QList<qreal> pattern;
        for (qreal px : l.dashPx)
            pattern << px / l.width;
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern(pattern);
    }
    return pen;
}

void LineChart::setData(const QStringList& labels, const QList<Line>& lines, const Style& style)
{
    // Before the first data the call always goes through, even if it matches the empty state.
    if (m_hasData && labels == m_labels && lines == m_lines && style == m_style)
        return;
    // had is false on the first call, so the first lines appear without a move.
    const bool had = std::exchange(m_hasData, true);
    // Taken before the members change: the on-screen values, top and span that the move starts
    // from.
    const Shown was = shown();
    const bool sameShape = lines.size() == m_lines.size();
    m_labels = labels;
    m_lines = lines;
    m_style = style;
    // Hidden flags are cleared only when the line count changes, so a same-count update keeps the
    // user's choices.
    if (!sameShape)
        m_hidden = QList<bool>(lines.size(), false);
    changed(was, had);
}

void LineChart::setHidden(const QList<bool>& hidden)
{
    QList<bool> next = hidden;
    // Pads with false or drops extras to match the line count.
    next.resize(m_lines.size(), false);
    if (next == m_hidden)
        return;
    const Shown was = shown();
    m_hidden = next;
    changed(was, true);
}

LineChart::Shown LineChart::shown() const
{
    // What is on screen now, at the current m_t, as the start for the next move.
    Shown s;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        QList<double> values;
        for (qsizetype k = 0; k < m_lines[i].values.size(); ++k)
            values << shownValue(int(i), int(k));
        s.values << values;
    }
    s.top = shownTop();
    s.span = shownSpan();
    return s;
}

// Works out the new axis, then moves from what was on screen.
void LineChart::changed(const Shown& was, bool move)
{
    // The axis counts the lines on show.
    double largest = 0;
    // Hidden lines are left out, so hiding the tallest line rescales the axis to the rest.
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (lineShown(int(i)))
            for (double v : m_lines[i].values)
                largest = std::max(largest, cleanValue(v));
    m_axis = AxisRule::covering(largest);
    m_axis.topLabelled = m_style.topLabelled;

    // The snapshot taken before the change is where the move starts.
    m_from = was;
    // Moves only when asked, while visible and when motion is not reduced; otherwise the new state
    // shows at once.
    startMove(move && isVisible() && !toolkit::Motion::reduced());
}

double LineChart::shownValue(int line, int index) const
{
    const double to = cleanValue(m_lines[line].values[index]);
    if (m_t >= 1)
        return to;
    // Lines or points with no start value sit at their target, so new points do not rise from
    // zero.
    const double from = m_from.values.value(line).value(index, to);
    return from + (to - from) * m_t;
}

// The axis top moves along with the values, so a rescale glides instead of jumping.
double LineChart::shownTop() const { return m_t >= 1 ? m_axis.top : m_from.top + (m_axis.top - m_from.top) * m_t; }

double LineChart::shownSpan() const
{
    // The span is the last index, at least 1. A change from 7 points (span 6) to 31 (span 30) at
    // m_t 0.5 spaces them as if the span were 18.
    const double span = std::max(1, pointCount() - 1);
    return m_t >= 1 ? span : m_from.span + (span - m_from.span) * m_t;
}

QPointF LineChart::shownPoint(int line, int index) const
{
    const QRectF plot = plotRect();
    // The floor stops a zero top from dividing by zero mid-move.
    const double top = std::max(1e-12, shownTop());
    const double v = std::clamp(shownValue(line, index) / top, 0.0, 1.0);
    return QPointF(plot.left() + index / shownSpan() * plot.width(), plot.bottom() - v * plot.height());
}

// The final, unanimated position, used to place the tooltip. Out-of-range indexes give a default
// point.
QPointF LineChart::pointAt(int line, int index) const
{
    if (line < 0 || line >= m_lines.size() || index < 0 || index >= m_lines[line].values.size())
        return {};
    const QRectF plot = plotRect();
    const double span = std::max(1, pointCount() - 1);
    const double v = std::clamp(cleanValue(m_lines[line].values[index]) / m_axis.top, 0.0, 1.0);
    return QPointF(plot.left() + index / span * plot.width(), plot.bottom() - v * plot.height());
}

int LineChart::indexAt(QPointF pos) const
{
    const QRectF plot = plotRect();
    const int n = pointCount();
    // The hit area reaches 6 px beyond each side and up over the top pad, so the end points are
    // easy to reach.
    if (n == 0 || !plot.adjusted(-6, -kLineTopPad, 6, 0).contains(pos))
        return -1;
    if (n == 1)
        return 0;
    // Picks the nearest index: with width 300 and 7 points they are 50 px apart, and a pointer 130
    // px in gives 130/300·6 = 2.6, rounded to 3.
    return std::clamp(int(std::lround((pos.x() - plot.left()) / plot.width() * (n - 1))), 0, n - 1);
}

QList<ChartTip::Line> LineChart::tooltipLines(int index) const
{
    if (index < 0 || index >= pointCount())
        return {};
    QList<ChartTip::Line> out;
    bool first = true;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (!lineShown(int(i)) || index >= line.values.size())
            continue;
        // The title row is added once, before the first shown line that has a value at this index.
        if (first && index < m_labels.size() && !m_labels.at(index).isEmpty())
            out << ChartTip::Line{m_labels.at(index), colors::nearBlack, true};
        first = false;
        const double v = line.values[index];
        // Each row shows the line's stored value, formatted as money or as a count, with the
        // line's name as a prefix when it has one.
        const QString value = m_style.value == Value::money ? fmtLkr(v) : fmtCount(v);
        out << ChartTip::Line{line.name.isEmpty() ? value : line.name + QStringLiteral(": ") + value, line.color, false};
    }
    return out;
}

void LineChart::refreshTip()
{
    const int index = m_pointer ? indexAt(*m_pointer) : -1;
    const QList<ChartTip::Line> lines = tooltipLines(index);
    if (lines.isEmpty()) {
        tooltip()->hide();
        return;
    }
    // Over the highest of the day's points.
    std::optional<QPointF> anchor;
    // The tip anchors at the point with the smallest y among the shown lines with a value here,
    // which is the highest point on screen.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!lineShown(int(i)) || index >= m_lines[i].values.size())
            continue;
        const QPointF p = pointAt(int(i), index);
        if (!anchor || p.y() < anchor->y())
            anchor = p;
    }
    tooltip()->showAt(lines, anchor.value_or(QPointF()), kTipMaxWidth);
}

void LineChart::draw(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QFont font = pxFont(10);
    p.setFont(font);
    const QFontMetricsF fm(font);
    // The top in use mid-move; grid lines and points follow it.
    const double top = std::max(1e-12, shownTop());

    // Grid and left labels.
    QPen grid(kGridGrey, 1);
    grid.setDashPattern({3, 3});
    for (double v : m_axis.lines()) {
        // Lines of the new axis above the current animated top wait until the top reaches them.
        if (v > top * (1 + 1e-9))
            continue;
        const double y = std::round(plot.bottom() - v / top * plot.height()) + 0.5;
        p.setPen(grid);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        if (m_axis.labelled(v)) {
            p.setPen(colors::grey);
            // Labels right-align 8 px short of the plot.
            const QRectF box(0, y - fm.height() / 2, m_style.leftReserved - 8, fm.height());
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, axisNumber(v, m_style.numbers));
        }
    }

    // Lines in order, each with its area under it and its dots over it.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        // Lines paint in list order, so later lines sit over earlier ones' areas and strokes.
        if (!lineShown(int(i)) || m_lines[i].values.isEmpty())
            continue;
        const Line& line = m_lines[i];
        QList<QPointF> points;
        for (qsizetype k = 0; k < line.values.size(); ++k)
            points << shownPoint(int(i), int(k));
        const QPainterPath curve = smoothCurve(points);
        if (line.filled && points.size() > 1) {
            QPainterPath area = curve;
            area.lineTo(points.last().x(), plot.bottom());
            area.lineTo(points.first().x(), plot.bottom());
            area.closeSubpath();
            // In object bounding mode 0 to 1 spans the area's own box: 35% opacity at its top to
            // 2% at its bottom.
            QLinearGradient fill(QPointF(0, 0), QPointF(0, 1));
            fill.setCoordinateMode(QGradient::ObjectBoundingMode);
            fill.setColorAt(0, withOpacity(line.color, 0.35));
            fill.setColorAt(1, withOpacity(line.color, 0.02));
            p.fillPath(area, fill);
        }
        // A single point has no stroke and shows only as a dot, when dots are shown.
        if (points.size() > 1) {
            p.setPen(linePen(int(i)));
            p.setBrush(Qt::NoBrush);
            p.drawPath(curve);
        }
        if (dotsShown(int(i))) {
            p.setPen(Qt::NoPen);
            p.setBrush(line.color);
            for (const QPointF& pt : points)
                p.drawEllipse(pt, 2.2, 2.2);
        }
    }

    // Bottom labels, kept inside the widget.
    p.setPen(colors::grey);
    const int n = pointCount();
    const double span = std::max(1, n - 1);
    for (int i = 0; i < n; ++i) {
        const QString text = bottomLabel(i);
        if (text.isEmpty())
            continue;
        const double x = plot.left() + i / span * plot.width();
        const double w = fm.horizontalAdvance(text) + 2;
        // Labels at the plot's ends are pushed back inside the widget instead of being cut.
        const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w));
        p.drawText(QRectF(left, plot.bottom() + 6, w, fm.height()), Qt::AlignCenter, text);
    }
}

// ---- DonutChart ----

DonutChart::DonutChart(int size, int holeRadius, int thickness, int gap, QWidget* parent)
    : QWidget(parent), m_hole(holeRadius), m_thickness(thickness), m_gap(gap)
{
    setObjectName(QStringLiteral("donutChart"));
    // The widget is square; the ring is drawn around its centre.
    setFixedSize(size, size);
}

void DonutChart::setSlices(const QList<Slice>& slices)
{
    QList<Slice> shown;
    // Only finite, positive slices are kept, so each sweep below is positive.
    for (const Slice& s : slices)
        if (std::isfinite(s.value) && s.value > 0)
            shown << s;
    if (shown == m_slices)
        return;
    m_slices = shown;
    ++m_version;
    update();
    describe();
}

// Readers get the centre texts and each section's name and value.
void DonutChart::describe()
{
    QStringList parts;
    // Figure and caption joined by a space; left out when both are empty.
    const QString centre = QStringList{m_figure, m_caption}.join(u' ').trimmed();
    if (!centre.isEmpty())
        parts << centre;
    for (const Slice& s : std::as_const(m_slices))
        parts << s.name + QStringLiteral(": ") + fmtCount(s.value);
    setAccessibleDescription(parts.join(QStringLiteral("; ")));
}

void DonutChart::setCentre(const QString& figure, const QString& caption)
{
    if (figure == m_figure && caption == m_caption)
        return;
    m_figure = figure;
    m_caption = caption;
    ++m_version;
    update();
    describe();
}

void DonutChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_picture.draw(this, painter, m_version, [this](QPainter& p) { draw(p); });
}

void DonutChart::draw(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // The outer radius is the hole plus the ring thickness.
    const double outer = m_hole + m_thickness;
    const QRectF outerBox(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerBox(c.x() - m_hole, c.y() - m_hole, 2.0 * m_hole, 2.0 * m_hole);
    double sum = 0;
    for (const Slice& s : m_slices)
        sum += s.value;
    // With no slices only the centre text is drawn.
    if (sum > 0) {
        // Qt's angles run anticlockwise from three o'clock: twelve o'clock is 90°, clockwise is negative.
        double start = 90;
        QList<double> edges;
        p.setPen(Qt::NoPen);
        for (const Slice& s : m_slices) {
            // Sweep is the slice's share of 360°: values 1 and 3 sweep 90° and 270°.
            const double sweep = s.value / sum * 360;
            QPainterPath section;
            // A lone slice is a full ring: two circles in one path, whose default odd-even fill
            // leaves the hole empty.
            if (m_slices.size() == 1) {
                section.addEllipse(outerBox);
                section.addEllipse(innerBox);
            } else {
                // The outer arc runs clockwise (negative sweep), the inner arc back anticlockwise,
                // and closing joins them into a ring sector.
                section.arcMoveTo(outerBox, start);
                section.arcTo(outerBox, start, -sweep);
                section.arcTo(innerBox, start - sweep, sweep);
                section.closeSubpath();
            }
            p.setBrush(s.color);
            p.drawPath(section);
            // Each section's start angle is kept to place a gap there.
            edges << start;
            start -= sweep;
        }
        // Straight gaps of even width between the sections, cut out so the panel shows through.
        if (m_slices.size() > 1 && m_gap > 0) {
            // Clear mode erases what it covers, so the gaps are made before the centre text is
            // drawn and the text stays whole.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(QPen(Qt::black, m_gap, Qt::SolidLine, Qt::FlatCap));
            for (double a : edges) {
                const double rad = qDegreesToRadians(a);
                // The y term is negated because screen y grows downward. The line runs 2 px past
                // the outer radius to cut through the ring's antialiased edge.
                p.drawLine(c, c + QPointF(std::cos(rad), -std::sin(rad)) * (outer + 2));
            }
            // Restores normal painting for the centre text.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    // The centre: the figure over its caption.
    const QFont figureFont = pxFont(20, QFont::Bold);
    const QFont captionFont = pxFont(10);
    const QFontMetricsF ff(figureFont);
    const QFontMetricsF cf(captionFont);
    // The text gets the hole's width less 8 px, at least 1, and longer text is cut with an
    // ellipsis.
    const double room = std::max(1.0, 2.0 * m_hole - 8);
    // The figure and caption are centred vertically as one block.
    double y = c.y() - (ff.height() + cf.height()) / 2;
    p.setFont(figureFont);
    p.setPen(colors::nearBlack);
    p.drawText(QRectF(c.x() - room / 2, y, room, ff.height()), Qt::AlignCenter,
               ff.elidedText(m_figure, Qt::ElideRight, room));
    y += ff.height();
    p.setFont(captionFont);
    p.setPen(colors::grey);
    p.drawText(QRectF(c.x() - room / 2, y, room, cf.height()), Qt::AlignCenter,
               cf.elidedText(m_caption, Qt::ElideRight, room));
}

// ---- Sparkline ----

Sparkline::Sparkline(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setObjectName(QStringLiteral("sparkline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A fixed 30 px height; the width takes what the layout gives.
    setFixedHeight(30);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double Sparkline::axisTop() const
{
    qint64 largest = 0;
    for (qint64 n : m_counts)
        largest = std::max(largest, n);
    // 10% headroom above the largest count: 50 gives a top of 55. No positive count gives a top of
    // 1.
    return largest > 0 ? double(largest) * 1.1 : 1.0;
}

void Sparkline::setCounts(const QList<qint64>& counts)
{
    if (counts == m_counts)
        return;
    m_counts = counts;
    ++m_version;
    update();
    // Readers get the counts from the first to the last (the first ones of a long series), as
    // the bar and line charts give theirs.
    constexpr int kMostRead = 31;
    QStringList parts;
    // The first 31 counts joined by commas, with "…" when there are more.
    for (int i = 0; i < std::min(int(m_counts.size()), kMostRead); ++i)
        parts << fmtCount(m_counts.at(i));
    if (m_counts.size() > kMostRead)
        parts << QStringLiteral("…");
    setAccessibleDescription(parts.join(QStringLiteral(", ")));
}

void Sparkline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_picture.draw(this, painter, m_version, [this](QPainter& p) { draw(p); });
}

void Sparkline::draw(QPainter& p) const
{
    if (!drawable(m_counts))
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    const double top = axisTop();
    // x runs from 0 at the first count to w at the last: five counts on a 200-wide widget sit at
    // 0, 50, 100, 150 and 200.
    const double n = double(m_counts.size() - 1);
    QList<QPointF> points;
    for (qsizetype i = 0; i < m_counts.size(); ++i)
        points << QPointF(double(i) / n * w, h - double(std::max<qint64>(0, m_counts[i])) / top * h);
    const QPainterPath curve = smoothCurve(points);
    QPainterPath area = curve;
    // The area closes along the bottom edge, from the right end back to the left.
    area.lineTo(w, h);
    area.lineTo(0, h);
    area.closeSubpath();
    QLinearGradient fill(QPointF(0, 0), QPointF(0, 1));
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    fill.setColorAt(0, withOpacity(m_color, 0.22));
    fill.setColorAt(1, withOpacity(m_color, 0.0));
    p.fillPath(area, fill);
    QPen pen(withOpacity(m_color, 0.55), 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    // A full-colour dot marks the last count, over the fainter line.
    p.drawEllipse(points.last(), 3.5, 3.5);
}

}
