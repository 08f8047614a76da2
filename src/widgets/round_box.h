#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace vornix::ui {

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
