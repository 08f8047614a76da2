/*
 * Keeps pictures of plain-text labels and buttons in front of the animated backdrop, redrawn only
 * when what they show changes. An application-wide event filter paints every plain QLabel from a
 * picture kept as a property on it, and CachedLabel does the same in its own paintEvent. Both go
 * through applies, keyOf and paint. drawPictureParts copies a picture into a painter clip by clip,
 * as PaintCache does.
 */
#include "widgets/paint_cache.h"

#include <QHash>
#include <QStyle>
#include <QStyleOption>
#include <QMovie>
#include <QPaintEvent>
#include <QPicture>
#include <QPointer>
#include <QTextDocument>

#include <memory>

namespace vornix::ui {

namespace label_picture {

bool applies(const QLabel* label)
{
    // Auto text counts as plain only when it does not look like rich text.
    const bool plain = label->textFormat() == Qt::PlainText
        || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
    // A pixmap, movie, picture, frame, buddy, indent or any interaction flags but the default
    // leave drawing to QLabel.
    return plain && label->pixmap().isNull() && !label->movie() && label->picture().isNull()
        && label->frameShape() == QFrame::NoFrame && !label->buddy()
        && label->indent() <= 0 && label->textInteractionFlags() == Qt::LinksAccessibleByMouse;
}

static quint64 keyOf(const QLabel* label)
{
    // The key covers what the text drawing reads: text, font, foreground colour, alignment, wrap,
    // enabled state, margin, direction and contents margins; size and pixel ratio are compared
    // apart in paint.
    return qHashMulti(0, label->text(), label->font().key(), label->palette().color(label->foregroundRole()).rgba(),
                      int(label->alignment()), label->wordWrap(), label->isEnabled(), label->margin(),
                      int(label->layoutDirection()), label->contentsMargins().left(), label->contentsMargins().top(),
                      label->contentsMargins().right(), label->contentsMargins().bottom());
}

void paint(QLabel* label, QPaintEvent* event, QPixmap& picture, quint64& key)
{
    const qreal dpr = label->devicePixelRatioF();
    // A 100×20 label at ratio 1.5 gets a 150×30 pixmap.
    const QSize px = label->size() * dpr;
    const quint64 now = keyOf(label);
    if (picture.isNull() || picture.size() != px || key != now) {
        picture = QPixmap(px);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setFont(label->font());  // what a painter on the widget starts with
        p.setLayoutDirection(label->layoutDirection());
        // What QLabel draws for plain text.
        QStyleOption option;
        option.initFrom(label);
        int flags = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        if (label->wordWrap())
            flags |= Qt::TextWordWrap;
        // The text's own direction decides how it is laid out.
        flags |= label->text().isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
        const int m = label->margin();
        // The contents rectangle less the margin on each side.
        const QRect area = label->contentsRect().adjusted(m, m, -m, -m);
        label->style()->drawItemText(&p, area, flags, option.palette, label->isEnabled(), label->text(),
                                     label->foregroundRole());
        key = now;
    }
    QPainter painter(label);
    drawPictureParts(painter, picture, event->region());
}

}

void drawPictureParts(QPainter& painter, const QPixmap& picture, const QRegion& region)
{
    // For one rectangle, or none, a single draw; the painter on the widget is already clipped to
    // the event's region.
    if (region.rectCount() <= 1) {
        painter.drawPixmap(QPointF(0, 0), picture);
        return;
    }
    // The whole picture under each part's clip: a part copied on its own rounds its edges
    // unlike its clip at a fractional ratio, and left a device row between two parts unpainted.
    for (const QRect& r : region) {
        painter.setClipRect(r);
        painter.drawPixmap(QPointF(0, 0), picture);
    }
    painter.setClipping(false);
}

void PaintCache::drawParts(QPainter& painter, const QRegion& region) const
{
    drawPictureParts(painter, m_picture, region);
}

namespace {

// The picture of a plain label, kept on the label itself so that it goes with it.
struct LabelPicture {
    QPixmap picture;
    quint64 key = 0;
};

class LabelPictures : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* label = qobject_cast<QLabel*>(watched);
        // A CachedLabel paints itself, so the filter leaves it.
        if (!label || dynamic_cast<CachedLabel*>(label))
            return false;
        static const char* const kProperty = "vxLabelPicture";
        if (!label_picture::applies(label)) {
            // A label that no longer applies drops its kept picture.
            if (label->property(kProperty).isValid())
                label->setProperty(kProperty, QVariant());
            return false;
        }
        auto picture = label->property(kProperty).value<std::shared_ptr<LabelPicture>>();
        if (!picture) {
            picture = std::make_shared<LabelPicture>();
            label->setProperty(kProperty, QVariant::fromValue(picture));
        }
        label_picture::paint(label, static_cast<QPaintEvent*>(event), picture->picture, picture->key);
        // Taking the event keeps QLabel's own paintEvent from running.
        return true;
    }
};

}

void installLabelPictures(QCoreApplication* app)
{
    static QPointer<LabelPictures> installed;
    // The filter goes in once per application; the pointer clears when the application deletes it,
    // so a later application gets its own.
    if (installed || !app)
        return;
    installed = new LabelPictures(app);
    app->installEventFilter(installed);
}

void CachedLabel::paintEvent(QPaintEvent* event)
{
    // Anything but plain text (rich text, pictures, frames, mnemonics) is QLabel's.
    if (!label_picture::applies(this)) {
        // The picture is dropped, so a later return to plain text draws afresh.
        m_picture = {};
        QLabel::paintEvent(event);
        return;
    }
    label_picture::paint(this, event, m_picture, m_key);
}

}
