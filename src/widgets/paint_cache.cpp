#include "widgets/paint_cache.h"

#include <QHash>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

namespace vornix::ui {

bool CachedLabel::paintsPlainText() const
{
    const bool plain = textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    return plain && pixmap().isNull() && frameShape() == QFrame::NoFrame && !buddy() && indent() <= 0
        && textInteractionFlags() == Qt::LinksAccessibleByMouse;
}

quint64 CachedLabel::pictureKey() const
{
    return qHashMulti(0, text(), font().key(), palette().color(foregroundRole()).rgba(), int(alignment()), wordWrap(),
                      isEnabled(), margin(), int(layoutDirection()));
}

void CachedLabel::paintEvent(QPaintEvent* event)
{
    // Anything but plain text (rich text, pictures, frames, mnemonics) is QLabel's.
    if (!paintsPlainText()) {
        m_picture = {};
        QLabel::paintEvent(event);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const QSize px = size() * dpr;
    const quint64 key = pictureKey();
    if (m_picture.isNull() || m_picture.size() != px || m_key != key) {
        m_picture = QPixmap(px);
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        p.setFont(font());  // what a painter on the widget starts with
        p.setLayoutDirection(layoutDirection());
        // What QLabel draws for plain text.
        QStyleOption option;
        option.initFrom(this);
        int flags = QStyle::visualAlignment(layoutDirection(), alignment());
        if (wordWrap())
            flags |= Qt::TextWordWrap;
        flags |= text().isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        style()->drawItemText(&p, area, flags, option.palette, isEnabled(), text(), foregroundRole());
        m_key = key;
    }
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), m_picture);
}

}
