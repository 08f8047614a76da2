#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include "widgets/paint_cache.h"

class QAreaSeries;
class QChart;
class QChartView;
class QGraphicsScene;
class QLabel;
class QLineSeries;
class QPieSeries;
class QScatterSeries;
class QValueAxis;
class QVariantAnimation;

namespace vornix::ui {

// The y axis every chart shares: from 0 to `top`, a grid line at every multiple of a nice step
// (1, 2 or 5 × 10ⁿ) with at most five lines, labels only at whole numbers below the top.
struct AxisRule {
    double top = 1;
    double step = 1;
    bool topLabelled = false;  // the top line gets its label too

    // The axis for a largest value: top = largest × headroom, or 1 when nothing is above 0.
    static AxisRule forMax(double largest, double headroom);
    // The axis whose top is the first step at or above the largest value (0 to 1 when nothing
    // is above 0), with at most five lines.
    static AxisRule covering(double largest);

    QList<double> lines() const;        // 0, step, 2 × step, … up to the top
    bool labelled(double value) const;  // a whole number, and not the top unless topLabelled
    // 25,000 reads "25k" (thousands rounded halves away from zero); below 10,000 as counted.
    static QString label(double value);
};

// Compact numbers for axes: from 1,000,000 "2.3M" (one decimal), from 10,000 "13k" (thousands
// rounded halves away from zero), with `thousandsStep` from 1,000 "1.5k" (one decimal);
// anything smaller as counted.
QString shortNumber(double value, bool thousandsStep);

// How a chart's left axis words its numbers.
enum class AxisNumbers {
    dashboard,        // AxisRule::label
    compact,          // shortNumber without the 1,000 step
    compactThousands, // shortNumber with it
};
QString axisNumber(double value, AxisNumbers form);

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
        bool coverLargest = false;  // top: the first step at or above the largest value
        QColor color{0x63, 0x66, 0xF1};
        QString valueCaption = QStringLiteral("Messages Sent: ");
        QString valueSuffix;        // after the count in the tooltip (" messages")
        double leftReserved = 34;
        AxisNumbers numbers = AxisNumbers::dashboard;
        double fadeTo = -1;         // bar gradient: the colour at this opacity at the foot; < 0: lighter
        bool operator==(const Style&) const = default;
    };

    explicit BarChart(QWidget* parent = nullptr);

    // Negative counts draw as 0; bars without a label get no bottom text and no first line in
    // their tooltip. Unchanged data changes nothing.
    void setData(const QStringList& labels, const QList<qint64>& counts, const Style& style);
    void setValues(const QStringList& labels, const QList<double>& values, const Style& style);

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
    QList<double> m_counts;
    QList<double> m_from;
    Style m_style;
    AxisRule m_axis;
    double m_t = 1;
    QVariantAnimation* m_anim = nullptr;
};

// A line chart on Qt Charts: smooth lines (the curve of smoothCurve), optional dashes, dots and
// a fading area; the dashed horizontal grid of an AxisRule::covering axis; left and bottom labels
// drawn by the widget itself (so service labels are never read as HTML and repeats are kept);
// hovering shows the nearest point's label and values. Data changes move over 150 ms.
class LineChart : public QWidget {
    Q_OBJECT
public:
    struct Line {
        QString name;             // tooltip entry "name: value"; empty: the value alone
        QList<double> values;     // one point per value, x = its index
        QColor color;
        double width = 2;
        QList<qreal> dashPx;      // drawn, left out (pixels); empty: solid
        bool filled = false;      // area from 35 % to 2 % of the colour
        bool dots = false;        // dots of radius 2.2, only with at most 31 values
        bool operator==(const Line&) const = default;
    };
    enum class Value { count, money };
    struct Style {
        double leftReserved = 36;
        AxisNumbers numbers = AxisNumbers::compactThousands;
        bool topLabelled = false;
        int labelStep = 1;
        bool dropYear = false;    // bottom labels longer than five characters lose the first five
        Value value = Value::count;
        bool operator==(const Style&) const = default;
    };

    explicit LineChart(QWidget* parent = nullptr);

    // Unchanged data changes nothing; hidden lines stay hidden.
    void setData(const QStringList& labels, const QList<Line>& lines, const Style& style);
    // A hidden line is not drawn and does not count for the axis; grid and axes stay.
    void setHidden(const QList<bool>& hidden);

    const AxisRule& axis() const { return m_axis; }
    int pointCount() const;
    QRectF plotRect() const;
    QString bottomLabel(int index) const;    // empty where none is drawn
    QStringList leftLabels() const;          // bottom up
    QString tooltipText(int index) const;    // escaped rich text; empty off the points
    int indexAt(QPointF pos) const;          // the nearest point's index, -1 off the plot
    bool dotsShown(int line) const;
    bool lineShown(int line) const;
    QChart* chart() const { return m_chart; }

    QSize sizeHint() const override { return {320, 220}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Labels;
    void rebuild();
    void place();

    QStringList m_labels;
    QList<Line> m_lines;
    QList<bool> m_hidden;
    Style m_style;
    AxisRule m_axis;
    bool m_hasData = false;
    QChart* m_chart;
    QChartView* m_view;
    QValueAxis* m_x;
    QValueAxis* m_y;
    Labels* m_overlay;
    struct Drawn {
        QLineSeries* line = nullptr;
        QAreaSeries* area = nullptr;
        QLineSeries* floor = nullptr;
        QScatterSeries* dots = nullptr;
    };
    QList<Drawn> m_drawn;
};

// A donut on Qt Charts' pie: one slice per value above 0, from twelve o'clock clockwise, with
// gaps drawn as slice borders in the panel colour; a single slice is a whole ring.
class DonutChart : public QWidget {
    Q_OBJECT
public:
    struct Slice {
        QString name;
        double value = 0;
        QColor color;
        bool operator==(const Slice&) const = default;
    };
    DonutChart(int size, int holeRadius, int thickness, int gap, QWidget* parent = nullptr);

    // Slices of 0 or less are left out.
    void setSlices(const QList<Slice>& slices);
    QList<Slice> shownSlices() const;
    QPieSeries* series() const { return m_series; }
    // Centre texts.
    void setCentre(const QString& figure, const QString& caption);
    QString centreFigure() const;

private:
    QList<Slice> m_slices;
    int m_gap;
    QChart* m_chart;
    QChartView* m_view;
    QPieSeries* m_series;
    QLabel* m_figure;
    QLabel* m_caption;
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
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QColor m_color;
    QList<qint64> m_counts;
    // The chart lives in a scene of its own, without a view: its picture is kept and copied
    // while the backdrop behind it animates, and drawn again only when the scene changed.
    QGraphicsScene* m_scene;
    QChart* m_chart;
    PaintCache m_picture;
    quint64 m_sceneVersion = 0;
};

}
