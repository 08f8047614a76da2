#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QStringList>
#include <QWidget>

class QChart;
class QChartView;
class QVariantAnimation;

namespace vornix::ui {

// The y axis every chart shares: from 0 to `top`, a grid line at every multiple of a nice step
// (1, 2 or 5 × 10ⁿ) with at most five lines, labels only at whole numbers below the top.
struct AxisRule {
    double top = 1;
    double step = 1;

    // The axis for a largest value: top = largest × headroom, or 1 when nothing is above 0.
    static AxisRule forMax(double largest, double headroom);

    QList<double> lines() const;        // 0, step, 2 × step, … up to the top
    bool labelled(double value) const;  // a whole number that is not the top
    // 25,000 reads "25k" (thousands rounded halves away from zero); below 10,000 as counted.
    static QString label(double value);
};

// A smooth line through points (already in pixels), as cubic segments: tangents are the
// neighbours' difference times `smoothness`, and a neighbouring step of at most `flatStep`
// pixels (or a turning point) makes the tangent flat, so the line never overshoots.
QPainterPath smoothCurve(const QList<QPointF>& points, double smoothness = 0.35, double flatStep = 10);
// The same curve as a list of points, fine enough to draw as a polyline.
QList<QPointF> sampleCurve(const QList<QPointF>& points, double smoothness = 0.35, double flatStep = 10,
                           int stepsPerSegment = 12);

// Bars from 0, one per count, with rounded top corners and a vertical gradient; dashed
// horizontal grid, left labels by AxisRule, bottom labels every `labelStep` bars. Hovering a bar
// shows its label and count. A change of data moves the bars over 150 ms.
class BarChart : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double barWidth = 22;
        double topRadius = 6;   // limited to half the bar width
        int labelStep = 1;
        double headroom = 1.15;
        QColor color{0x63, 0x66, 0xF1};
        QString valueCaption = QStringLiteral("Messages Sent: ");
    };

    explicit BarChart(QWidget* parent = nullptr);

    // Negative counts draw as 0; bars without a label get no bottom text and no first line in
    // their tooltip. Unchanged data changes nothing.
    void setData(const QStringList& labels, const QList<qint64>& counts, const Style& style);

    const AxisRule& axis() const { return m_axis; }
    QRectF plotRect() const;
    QRectF barRect(int index) const;           // as drawn once any move has finished
    QString bottomLabel(int index) const;      // empty where none is drawn
    QString tooltipText(int index) const;      // escaped rich text
    int barAt(QPointF pos) const;              // -1 off the bars

    QSize sizeHint() const override { return {320, 220}; }
    QSize minimumSizeHint() const override { return {120, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    double shownValue(int index) const;
    QRectF barRectFor(int index, double value) const;

    QStringList m_labels;
    QList<qint64> m_counts;
    QList<double> m_from;
    Style m_style;
    AxisRule m_axis;
    double m_t = 1;
    QVariantAnimation* m_anim = nullptr;
};

// A small line chart without axes, grid or touch: the smooth curve of the counts at 55 %, an area
// fading from 22 % to nothing, and a dot on the last point. Needs at least two counts.
class Sparkline : public QWidget {
    Q_OBJECT
public:
    explicit Sparkline(const QColor& color, QWidget* parent = nullptr);

    void setCounts(const QList<qint64>& counts);
    const QList<qint64>& counts() const { return m_counts; }
    static bool drawable(const QList<qint64>& counts) { return counts.size() >= 2; }
    // Top of the y axis: largest × 1.1, or 1 when nothing is above 0.
    double axisTop() const;

    QSize sizeHint() const override { return {200, 30}; }
    QSize minimumSizeHint() const override { return {40, 30}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QColor m_color;
    QList<qint64> m_counts;
    QChartView* m_view;
    QChart* m_chart;
};

}
