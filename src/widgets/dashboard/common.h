#pragma once

#include "widgets/paint_cache.h"

#include "widgets/formats.h"

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainterPath>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;
class QHBoxLayout;

namespace vornix::ui {

class CommNetwork;

// A label showing a registry icon in a `size` square.
QLabel* iconLabel(QStringView name, int size, const QColor& color, QWidget* parent = nullptr);

// Holds a page's content and tells every DashPanel inside it how opaque to paint (0.86 over the
// animated background). Panels outside any PanelGlass (dialogs, sheets) are opaque.
class PanelGlass : public QWidget {
    Q_OBJECT
public:
    explicit PanelGlass(double opacity, QWidget* parent = nullptr);

    double opacity() const { return m_opacity; }
    void setContent(QWidget* content);

    // Opacity of the nearest PanelGlass above `w`, or 1.0 when there is none.
    static double of(const QWidget* w);

private:
    double m_opacity;
    QVBoxLayout* m_layout;
};

// The standard white panel: radius 18, light border, faint shadow, optional accent circle in
// the top-right corner. Content goes into contentLayout(), inside the padding.
class DashPanel : public QWidget {
    Q_OBJECT
public:
    explicit DashPanel(int padding = 20, std::optional<QColor> accent = std::nullopt, QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_layout; }
    void setPadding(int padding);
    void setAccent(std::optional<QColor> accent);
    std::optional<QColor> accent() const { return m_accent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPanel(QPainter& painter, double glass);

    QVBoxLayout* m_layout;
    std::optional<QColor> m_accent;
    PaintCache m_picture;
};

// Header row of a panel: optional dot and icon, title over an optional subtitle, optional
// trailing widget at the right; 14 px of space below.
class PanelHeader : public QWidget {
    Q_OBJECT
public:
    explicit PanelHeader(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);  // empty hides it
    void setDotColor(std::optional<QColor> color);
    void setIcon(const QIcon& icon);            // null hides it
    void setTrailing(QWidget* trailing);        // replaces (and deletes) an earlier one

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* trailing() const { return m_trailing; }

private:
    QWidget* m_dot;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QHBoxLayout* m_row;
    QPointer<QWidget> m_trailing;
};

// Caption above a group of panels, shown in capitals.
class GroupTitle : public QWidget {
    Q_OBJECT
public:
    explicit GroupTitle(const QString& text, const QColor& color = QColor(0x64, 0x74, 0x8B),
                        const QIcon& icon = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_icon;
    QLabel* m_label;
};

// A row of selectable segments. It keeps no selection of its own: a click emits `changed`
// with the segment's value (also for the selected one) and the owner passes the new current
// value back with setCurrent().
class Segmented : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        QString label;
    };

    explicit Segmented(QList<Option> options = {}, QVariant current = {}, bool expand = false,
                       QWidget* parent = nullptr);

    void setOptions(QList<Option> options);
    const QList<Option>& options() const { return m_options; }
    void setCurrent(const QVariant& value);
    QVariant current() const { return m_current; }
    void setExpand(bool expand);
    bool expand() const { return m_expand; }

    // Where segment `index` sits, in widget coordinates.
    QRectF segmentRect(int index) const;
    // The checked segment (-1: none); choosing one asks for it as a click on it does.
    int currentIndex() const { return indexOf(m_current); }
    void choose(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void changed(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int indexOf(const QVariant& value) const;
    int indexAt(QPointF pos) const;
    QFont labelFont() const;
    double naturalWidth(int index) const;
    void moveHighlight(bool animated);

    QList<Option> m_options;
    QVariant m_current;
    bool m_expand = false;
    int m_pressed = -1;
    QRectF m_highlight;
    QVariantAnimation* m_anim = nullptr;
};

// The 7 / 30 / 90 day range control.
class DaysToggle : public Segmented {
    Q_OBJECT
public:
    explicit DaysToggle(int days = 7, QWidget* parent = nullptr);
    void setDays(int days) { setCurrent(days); }
    int days() const { return current().toInt(); }

Q_SIGNALS:
    void daysChanged(int days);
};

// A number that moves smoothly to a new value. Its first value shows at once, and so does any
// value set before it has been shown; later changes ease out from the value on screen over the
// duration (never from 0). Reduced motion shows every value at once.
class CountUp : public QLabel {
    Q_OBJECT
public:
    using Formatter = std::function<QString(double)>;

    explicit CountUp(Formatter format = {}, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return m_target; }
    bool hasValue() const { return m_hasValue; }
    double displayedValue() const { return m_displayed; }
    void setFormatter(Formatter format);
    void setDuration(int ms) { m_durationMs = ms; }

Q_SIGNALS:
    void displayedValueChanged(double value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void display(double value);

    Formatter m_format;
    double m_target = 0;
    double m_displayed = 0;
    bool m_hasValue = false;
    bool m_everShown = false;
    int m_durationMs = 1100;
    QVariantAnimation* m_anim = nullptr;
};

// One line of text, painted and cut with an ellipsis when it does not fit. A new text only
// repaints: the box keeps the height of its font and the width its layout gives it.
class ElidedText : public QWidget {
    Q_OBJECT
public:
    ElidedText(const QFont& font, const QColor& color, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter,
               QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setColor(const QColor& color);
    // The width the whole text needs (the size hint's width).
    int naturalWidth() const;
    // Shrinks a text that does not fit instead of cutting it.
    void setShrinkToFit(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    Qt::Alignment m_align;
    bool m_shrink = false;
};

// A CountUp for figures in a layout: its box has a fixed height and takes the width the layout
// gives, and the number is drawn scaled down to fit that width (never wrapped or cut). Its steps
// never ask the layout for room, so a running number costs only its own repaints.
class FitCountUp : public QWidget {
    Q_OBJECT
public:
    FitCountUp(CountUp::Formatter format, const QFont& font, const QColor& color,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, QWidget* parent = nullptr);

    void setValue(double value) { m_count->setValue(value); }
    double value() const { return m_count->value(); }
    QString text() const { return m_count->text(); }
    CountUp* count() const { return m_count; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CountUp* m_count;
};

// A font made on first use, once the application runs, and kept: declared as
// `const SharedFont titleFont{13.5, QFont::DemiBold};` and used as `titleFont()`.
class SharedFont {
public:
    SharedFont(double px, int weight = QFont::Normal) : m_px(px), m_weight(weight) {}
    const QFont& operator()() const;

private:
    double m_px;
    int m_weight;
    mutable std::optional<QFont> m_font;
};

// The line of a legend row in `row`: no margins, a 10 px dot of `dot` first; the caller adds
// the rest.
QHBoxLayout* dotLine(QWidget* row, const QColor& dot);

// A rounded track in the track colour, filled from its left end to `fraction` of its width: with
// a left-to-right gradient of `stops`, or the plain colour of a single stop.
void paintTrack(QPainter& p, const QRectF& track, double radius, double fraction, const QGradientStops& stops);

// A horizontal bar that grows to its fraction (clamped to 0..1): from 0 on first appearance,
// from the shown fraction on later changes, over 1,200 ms.
class GrowBar : public QWidget {
    Q_OBJECT
public:
    explicit GrowBar(double value = 0, int height = 8, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return m_value; }
    double shownFraction() const { return m_shown; }
    void setColor(const QColor& color);
    void setGradient(const QGradientStops& stops);  // wins over the colour when set
    void setBarHeight(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void animateTo(double fraction);

    double m_value = 0;
    double m_shown = 0;
    int m_height = 8;
    bool m_everShown = false;
    QColor m_color;
    QGradientStops m_gradient;
    QVariantAnimation* m_anim = nullptr;
};

// A dot with a repeating ping ring. The widget's box leaves room for the ring (2.2 × size);
// the dot sits in its centre.
class PingDot : public QWidget {
    Q_OBJECT
public:
    explicit PingDot(int size = 8, const QColor& color = QColor(0x16, 0xA3, 0x4A), QWidget* parent = nullptr);

    void setColor(const QColor& color);
    bool isPinging() const;
    double phase() const { return m_t; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();
    void paintDot(QPainter& painter) const;
    void keepUnderlay(QPainter& painter, const QRegion& region);
    bool paintStraight();

    static constexpr int kPingMs = 1200;
    int m_size;
    QColor m_color;
    double m_t = 0;
    QVariantAnimation* m_anim = nullptr;
    QPointer<CommNetwork> m_backdrop;
    // What its window shows under it (its box in the window's pixels), kept from its last
    // whole repaint: each frame of the ping then goes straight onto the window over it.
    QImage m_underlay;
    QRect m_underlayBox;
};

}
