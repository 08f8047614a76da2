#include "toolkit/wrap_label.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vornix::toolkit {

namespace {
// The longest line of the text laid out without a width: each paragraph on one line.
qreal naturalWidth(const QString& text, const QFont& font)
{
    const QFontMetricsF fm(font);
    qreal widest = 0;
    for (const QString& paragraph : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(paragraph));
    return widest;
}
}

WrapLabel::WrapLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);  // keeps QLabel's height-for-width size policy
    setText(text);
}

QSize WrapLabel::extra() const
{
    const QMargins m = contentsMargins();
    return {m.left() + m.right() + 2 * margin(), m.top() + m.bottom() + 2 * margin()};
}

qreal WrapLabel::layOut(QTextLayout& layout, qreal width) const
{
    QString shown = text();
    shown.replace(u'\n', QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal step = QFontMetricsF(font()).lineSpacing();
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += step;
    }
    layout.endLayout();
    return std::max(y, step);
}

int WrapLabel::heightForWidth(int width) const
{
    QTextLayout layout;
    return int(std::ceil(layOut(layout, width - extra().width()))) + extra().height();
}

QSize WrapLabel::sizeHint() const
{
    // As wide as the text wants, up to about 60 characters; as tall as that width needs.
    const QFontMetricsF fm(font());
    const int w = int(std::ceil(std::min(naturalWidth(text(), font()), fm.averageCharWidth() * 60))) + extra().width();
    return {w, heightForWidth(w)};
}

QSize WrapLabel::minimumSizeHint() const
{
    // Any width holds the text, down to a few characters a line.
    const QFontMetricsF fm(font());
    const int w = int(std::ceil(std::min(naturalWidth(text(), font()), fm.horizontalAdvance(u'M') * 4))) + extra().width();
    return {w, int(std::ceil(fm.lineSpacing())) + extra().height()};
}

void WrapLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout;
    const qreal h = layOut(layout, area.width());
    qreal top = area.top();
    if (alignment() & Qt::AlignVCenter)
        top += std::max<qreal>(0, (area.height() - h) / 2);
    else if (alignment() & Qt::AlignBottom)
        top += std::max<qreal>(0, area.height() - h);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}

}
