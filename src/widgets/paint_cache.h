#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QWidget>

#include <type_traits>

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
        if (prepare(widget, key, paint)) {
            painter.drawPixmap(QPointF(0, 0), m_picture);
            return;
        }
        painter.save();
        paint(painter);
        painter.restore();
    }

    // Widgets taller or wider than any screen (a list as tall as its rows) are painted as they
    // are: their picture would cost memory and time in proportion to their rows, on every
    // change of their size.
    static constexpr qint64 kMaxPixels = 4'000'000;

private:
    // Whether the picture is there to copy; false for a widget too large to keep one.
    template <typename Paint>
    bool prepare(const QWidget* widget, quint64 key, Paint& paint)
    {
        const qreal dpr = widget->devicePixelRatioF();
        const QSize px = widget->size() * dpr;
        if (qint64(px.width()) * px.height() > kMaxPixels) {
            m_picture = {};
            return false;
        }
        if (m_picture.isNull() || m_picture.size() != px || m_key != key) {
            m_picture = QPixmap(px);
            m_picture.setDevicePixelRatio(dpr);
            m_picture.fill(Qt::transparent);
            QPainter p(&m_picture);
            paint(p);
            m_key = key;
        }
        return true;
    }
    void drawParts(QPainter& painter, const QRegion& region) const;

public:

    // The same, copying only `region` of the picture, rectangle by rectangle: each one its own
    // clip, so the engine copies rows instead of blending span by span (and hands no large
    // blend to its worker threads) when the repaint is a few boxes.
    template <typename Paint>
    void draw(const QWidget* widget, QPainter& painter, const QRegion& region, quint64 key, Paint&& paint)
    {
        if (prepare(widget, key, paint)) {
            drawParts(painter, region);
            return;
        }
        painter.save();
        painter.setClipRegion(region, Qt::IntersectClip);
        paint(painter);
        painter.restore();
    }

    void invalidate() { m_picture = {}; }

private:
    QPixmap m_picture;
    quint64 m_key = 0;
};

// Draws `picture` (logical size of `area`) where `region` asks, rectangle by rectangle as
// PaintCache::draw does.
void drawPictureParts(QPainter& painter, const QPixmap& picture, const QRegion& region);

// Keeps the picture of every plain-text QLabel of the application between its paints (see
// CachedLabel): installed once on the application, it paints such labels itself. Labels drawn
// with a style sheet's box, rich text, pictures or frames are left to QLabel. Each picture is
// kept on its label and goes with it.
void installLabelPictures(QCoreApplication* app);

// A label in front of the animated backdrop. QLabel lays its text out again on every paint,
// which costs more than the backdrop's own frame; this one keeps its picture and redraws it
// only when what it shows changes (text, font, colour, size, alignment, enabled state).
class CachedLabel : public QLabel {
public:
    explicit CachedLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    explicit CachedLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    quint64 m_key = 0;
};

namespace label_picture {
// Whether `label` shows plain text only, drawn the same into a picture.
bool applies(const QLabel* label);
// Paints `label` from `picture`, drawing the picture first when what the label shows changed.
void paint(QLabel* label, QPaintEvent* event, QPixmap& picture, quint64& key);
}

// A push button or an icon-only tool button in front of the animated backdrop, for the same
// reason: its picture, drawn by the style, is kept and drawn again only when its style option
// changes (state such as hover, press and focus, text, icon, palette, size) or its own style
// sheet does.
template <typename Button, typename Option>
class CachedButton : public Button {
    static_assert(std::is_base_of_v<QPushButton, Button> || std::is_base_of_v<QToolButton, Button>);

public:
    using Button::Button;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Option option;
        this->initStyleOption(&option);
        if constexpr (std::is_base_of_v<QToolButton, Button>) {
            // A tool button's text comes out in another weight when drawn into a picture.
            if (option.toolButtonStyle != Qt::ToolButtonIconOnly && !option.text.isEmpty()) {
                Button::paintEvent(event);
                return;
            }
        }
        const quint64 key = qHashMulti(0, int(option.state), option.text, option.icon.cacheKey(), option.palette.cacheKey(),
                                       this->font().key(), option.iconSize, int(option.features), this->styleSheet());
        QPainter painter(this);
        m_picture.draw(this, painter, key, [&](QPainter& p) {
            p.setFont(this->font());  // what a painter on the widget starts with
            p.setLayoutDirection(this->layoutDirection());
            if constexpr (std::is_base_of_v<QToolButton, Button>)
                this->style()->drawComplexControl(QStyle::CC_ToolButton, &option, &p, this);
            else
                this->style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
        });
    }

private:
    PaintCache m_picture;
};

using CachedPushButton = CachedButton<QPushButton, QStyleOptionButton>;
using CachedToolButton = CachedButton<QToolButton, QStyleOptionToolButton>;

}
