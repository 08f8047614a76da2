#include "toolkit/wrap_label.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vornix::toolkit {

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

// Lines placed as QPainter places a label's wrapped text (leading between lines, each line on
// a whole pixel), so the label measures and draws as a QLabel of the same text does, except
// inside a word too long for its line.
QSizeF WrapLabel::layOut(QTextLayout& layout, qreal width) const
{
    QString shown = text();
    shown.replace(u'\n', QChar::LineSeparator);
    const QFontMetricsF fm(font());
    if (shown.isEmpty())
        return {0, fm.height()};
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal leading = fm.leading();
    qreal height = -leading;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(width, 0));
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

QSize WrapLabel::sizeFor(qreal width) const
{
    QTextLayout layout;
    const QSizeF text = layOut(layout, width);
    return QSize(int(std::ceil(text.width())), int(std::ceil(text.height()))) + extra();
}

int WrapLabel::heightForWidth(int width) const { return sizeFor(width - extra().width()).height(); }

QSize WrapLabel::sizeHint() const
{
    // QLabel's choice for wrapped text: 80 characters wide, or half or a quarter of that while
    // the text then takes few lines.
    const QFontMetricsF fm(font());
    const qreal line = fm.lineSpacing();
    const qreal w = std::min<qreal>(fm.averageCharWidth() * 80, maximumWidth()) - extra().width();
    QSize hint = sizeFor(w);
    const auto text = [&] { return hint - extra(); };
    if (text().height() < 4 * line && text().width() > w / 2)
        hint = sizeFor(w / 2);
    if (text().height() < 2 * line && text().width() > w / 4)
        hint = sizeFor(w / 4);
    return hint;
}

QSize WrapLabel::minimumSizeHint() const
{
    // Any width holds the text, down to a few characters a line; one line high, as a QLabel.
    const QFontMetricsF fm(font());
    const QSize oneLine = sizeFor(QWIDGETSIZE_MAX);
    const int w = std::min(oneLine.width(), int(std::ceil(fm.horizontalAdvance(u'M') * 4)) + extra().width());
    return {w, std::min(oneLine.height(), sizeHint().height())};
}

void WrapLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout;
    const qreal h = layOut(layout, area.width()).height();
    qreal top = area.top();
    if (alignment() & Qt::AlignVCenter)
        top += std::max<qreal>(0, (area.height() - h) / 2);
    else if (alignment() & Qt::AlignBottom)
        top += std::max<qreal>(0, area.height() - h);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}

}
