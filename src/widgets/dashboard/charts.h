#pragma once

#include <QColor>
#include <QList>
#include <QPen>
#include <QPainterPath>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "widgets/paint_cache.h"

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

// A chart's hover tooltip: a white box with a light grey border and lines of text, which its
// chart places inside its own rectangle. Drawn once per content.
class ChartTip : public QWidget {
    Q_OBJECT
public:
    struct Line {
        QString text;   // plain text
        QColor color;
        bool bold = false;  // 11 px bold, else 11 px semi-bold
        bool operator==(const Line&) const = default;
    };

    explicit ChartTip(QWidget* chart);

    // Shows the lines centred above `anchor` (the chart's coordinates), or below it where there
    // is no room above, moved as little as needed to stay inside the chart. The box is at most `maxWidth` wide (and never wider than
    // the chart); a longer line wraps, each line to two rows at most.
    void showAt(const QList<Line>& lines, QPointF anchor, double maxWidth);
    const QList<Line>& lines() const { return m_lines; }
    QString text() const;  // the lines, one a row

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        QString text;
        int line;
        double y;
    };
    QList<Line> m_lines;
    QList<Row> m_rows;
    PaintCache m_picture;
    quint64 m_key = 0;
};

// What the bar and line charts share: a change of data moves over 150 ms, the drawing is kept
// as a picture between the backdrop's frames, and the pointer shows the tooltip of what is
// under it.
class HoverChart : public QWidget {
public:
    virtual QList<ChartTip::Line> tooltipLines(int index) const = 0;
    QString tooltipText(int index) const;  // the tooltip's lines, one a row
    // What the pointer at `pos` shows.
    void hover(QPointF pos);
    ChartTip* tooltip() const { return m_tip; }

protected:
    HoverChart(const QString& name, QWidget* parent);

    // The chart as shown, mid-move included.
    virtual void draw(QPainter& p) const = 0;
    // Shows the tooltip for where the pointer is, or hides it.
    virtual void refreshTip() = 0;
    // After new data: moves to it from what was shown (`animate`) or shows it at once.
    void startMove(bool animate);
    // How many bars or points there are (what a screen reader's summary lists).
    virtual int items() const = 0;

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    double m_t = 1;  // how far the current move is
    std::optional<QPointF> m_pointer;
    quint64 m_version = 1;  // the kept picture's key

private:
    void forgetPointer();

    QVariantAnimation* m_anim;
    ChartTip* m_tip;
    PaintCache m_picture;
};

// Bars from 0, one per count, with rounded top corners and a vertical gradient; dashed
// horizontal grid, left labels by AxisRule, bottom labels every `labelStep` bars. Hovering a bar
// shows its label and count over it. A change of data moves the bars over 150 ms.
class BarChart : public HoverChart {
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
    static constexpr double kTipMaxWidth = 120;

    explicit BarChart(QWidget* parent = nullptr);

    // Negative counts draw as 0; bars without a label get no bottom text and no first line in
    // their tooltip. Unchanged data changes nothing.
    void setData(const QStringList& labels, const QList<qint64>& counts, const Style& style);
    void setValues(const QStringList& labels, const QList<double>& values, const Style& style);

    const AxisRule& axis() const { return m_axis; }
    QRectF plotRect() const;
    QRectF barRect(int index) const;           // as drawn once any move has finished
    QString bottomLabel(int index) const;      // empty where none is drawn
    QList<ChartTip::Line> tooltipLines(int index) const override;
    int barAt(QPointF pos) const;              // -1 off the bars

    QSize sizeHint() const override { return {320, 220}; }
    QSize minimumSizeHint() const override { return {120, 220}; }

private:
    double shownValue(int index) const;
    QRectF barRectFor(int index, double value) const;
    void draw(QPainter& p) const override;
    int items() const override { return int(m_counts.size()); }
    void refreshTip() override;

    QStringList m_labels;
    QList<double> m_counts;
    QList<double> m_from;
    Style m_style;
    AxisRule m_axis;
};

// A line chart: smooth lines (smoothCurve), optional dashes, dots and a fading area; the dashed
// horizontal grid of an AxisRule::covering axis; left and bottom labels (service labels are
// plain text and repeats are kept). Hovering shows the nearest day's label and values. Data
// changes move over 150 ms.
class LineChart : public HoverChart {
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
    static constexpr double kTipMaxWidth = 220;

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
    QList<ChartTip::Line> tooltipLines(int index) const override;  // empty off the points
    int indexAt(QPointF pos) const;          // the nearest point's index, -1 off the plot
    QPointF pointAt(int line, int index) const;  // where a point is drawn once any move has finished
    bool dotsShown(int line) const;
    bool lineShown(int line) const;
    QPen linePen(int line) const;

    QSize sizeHint() const override { return {320, 220}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

private:
    // What is on screen: values per line, the axis top and the x span, mid-move included.
    struct Shown {
        QList<QList<double>> values;
        double top = 1;
        double span = 1;
    };
    Shown shown() const;
    void changed(const Shown& was, bool move);
    double shownValue(int line, int index) const;
    double shownTop() const;
    double shownSpan() const;
    QPointF shownPoint(int line, int index) const;
    void draw(QPainter& p) const override;
    int items() const override { return pointCount(); }
    void refreshTip() override;

    QStringList m_labels;
    QList<Line> m_lines;
    QList<bool> m_hidden;
    Style m_style;
    AxisRule m_axis;
    bool m_hasData = false;
    Shown m_from;  // where the current move started
};

// A donut: one section per value above 0, from twelve o'clock clockwise, with straight gaps
// between sections (none around a single section, which is a whole ring), and two centre texts.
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
    QList<Slice> shownSlices() const { return m_slices; }
    // Centre texts.
    void setCentre(const QString& figure, const QString& caption);
    QString centreFigure() const { return m_figure; }
    QString centreCaption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void draw(QPainter& p) const;
    void describe();

    QList<Slice> m_slices;
    int m_hole;
    int m_thickness;
    int m_gap;
    QString m_figure;
    QString m_caption;
    PaintCache m_picture;
    quint64 m_version = 1;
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
    void paintEvent(QPaintEvent* event) override;

private:
    void draw(QPainter& p) const;

    QColor m_color;
    QList<qint64> m_counts;
    PaintCache m_picture;
    quint64 m_version = 1;
};

}
