#pragma once

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace vornix::ui {

// A widget's picture kept between paints. Widgets in front of the animated backdrop are
// repainted with its frames while they look the same; those that draw more than a few shapes
// copy this instead.
class PaintCache {
public:
    // Draws the picture for `key` at the widget's size, painting it with `paint(QPainter&)`
    // first when the size, the pixel ratio or the key changed.
    template <typename Paint>
    void draw(const QWidget* widget, QPainter& painter, quint64 key, Paint&& paint)
    {
        const qreal dpr = widget->devicePixelRatioF();
        const QSize px = widget->size() * dpr;
        if (m_picture.isNull() || m_picture.size() != px || m_key != key) {
            m_picture = QPixmap(px);
            m_picture.setDevicePixelRatio(dpr);
            m_picture.fill(Qt::transparent);
            QPainter p(&m_picture);
            paint(p);
            m_key = key;
        }
        painter.drawPixmap(QPointF(0, 0), m_picture);
    }

    void invalidate() { m_picture = {}; }

private:
    QPixmap m_picture;
    quint64 m_key = 0;
};

}
