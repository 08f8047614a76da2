#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <optional>

class QPainter;

namespace vornix::ui {

// Fills `rect` with round corners, antialiased, in a diagonal gradient from `from` at the top
// left to `to`; gives the outline, for clipping what is drawn over it.
QPainterPath fillDiagonal(QPainter& p, const QRect& rect, double radius, const QColor& from, const QColor& to);

// A box with round corners in a fill (a diagonal gradient when `to` is given) and an optional
// one-pixel border.
class RoundBox : public QWidget {
public:
    RoundBox(QColor fill, double radius, QColor border = Qt::transparent, std::optional<QColor> to = std::nullopt,
             QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    std::optional<QColor> m_to;
    QColor m_border;
    double m_radius;
};

}
