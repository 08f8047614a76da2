/*
 * Paints round-cornered boxes. fillDiagonal fills a rect with a top-left to bottom-right gradient
 * and returns the outline for clipping. RoundBox paints its own rect in a flat fill, or a gradient
 * when m_to is set, and strokes a one-pixel border only when the border colour is not fully
 * transparent.
 */
#include "widgets/round_box.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vornix::ui {

RoundBox::RoundBox(QColor fill, double radius, QColor border, std::optional<QColor> to, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_to(to), m_border(border), m_radius(radius)
{
}

QPainterPath fillDiagonal(QPainter& p, const QRect& rect, double radius, const QColor& from, const QColor& to)
{
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    p.fillPath(path, g);
    return path;
}

void RoundBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel border stroke on whole pixels and keeps it inside
    // the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    if (m_to) {
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, m_fill);
        g.setColorAt(1, *m_to);
        p.fillPath(path, g);
    } else {
        p.fillPath(path, m_fill);
    }
    if (m_border.alpha() > 0) {
        p.setPen(QPen(m_border, 1));
        p.drawPath(path);
    }
}

}
