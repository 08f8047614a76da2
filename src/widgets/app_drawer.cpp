/*
 * Builds the app's side drawer: a header, an account card, a scrolling list of menu sections taken
 * from the session, fixed entries and a sign-out tile, all painted by hand over a dark gradient
 * with an animated network behind them. rebuild() throws away the whole content widget and creates
 * it again from the session's state. sessionChanged() compares a fingerprint of that state so that
 * only real changes queue a rebuild, and scheduleRebuild() merges a burst of them into one pass on
 * a zero-delay timer. The sets m_appeared, m_expanded and m_shownOpen outlive each rebuild, so an
 * entry animates in only the first time it appears and an opened section stays open. Every
 * navigation goes through claim(), so the first action taken in a drawer wins and later clicks do
 * nothing. The menus load in the background, and a load that ends with no menus turns the spinner
 * into a retry tile.
 */
#include "widgets/app_drawer.h"

#include "data/models.h"
#include "data/notifications.h"
#include "data/session.h"
#include "platform/async.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "toolkit/page.h"
#include "widgets/auth_card.h"
#include "widgets/brand_logo.h"
#include "widgets/comm_network.h"
#include "widgets/layouts.h"
#include "widgets/pin_pad.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOption>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vornix::ui {

// The function-local static is created on the first call and shared by every drawer. Each route is
// an std::function that is tested before it is called, so an empty route makes its click only
// close the drawer.
DrawerRoutes& drawerRoutes()
{
    static DrawerRoutes routes;
    return routes;
}
namespace {

const QColor kDrawerBase{0x0B, 0x0D, 0x17};
const QColor kIndigoNight{0x1E, 0x1B, 0x4B};
const QColor kOrangeFrom{0xFD, 0xB1, 0x43};
const QColor kOrangeTo{0xFA, 0x70, 0x41};
const QColor kBadgeRed{0xEF, 0x44, 0x44};

// Shorthand for translucent white, which gives the drawer's light tints over its dark background.
QColor white(double opacity) { return withOpacity(QColor(Qt::white), opacity); }

// Runs from the left edge of `r` to its right edge, so the full orange ramp spans exactly the
// shape being filled, wherever that shape sits.
QLinearGradient orangeGradient(const QRectF& r)
{
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, kOrangeFrom);
    g.setColorAt(1, kOrangeTo);
    return g;
}

// A value that eases from its current point to a target over `ms`; at once under reduced motion
// unless `always`.
class Tween : public QObject {
public:
    // The animation is a child of the Tween and the Tween is a child of the owner, so both are
    // destroyed with the owner. Each animation step stores the new value and asks the owner to
    // repaint, and the owner reads it through value() in its paintEvent.
    Tween(QWidget* owner, double value, int ms) : QObject(owner), m_value(value), m_anim(new QVariantAnimation(this))
    {
        m_anim->setDuration(ms);
        m_anim->setEasingCurve(toolkit::Motion::easeOut());
        connect(m_anim, &QVariantAnimation::valueChanged, owner, [this, owner](const QVariant& v) {
            m_value = v.toDouble();
            owner->update();
        });
    }
    double value() const { return m_value; }
    void to(double target)
    {
        // Stopping first lets a new target start from the value reached so far. For example, a
        // chevron reversed at 0.5 eases from 0.5 back to 0 instead of jumping.
        m_anim->stop();
        auto* owner = static_cast<QWidget*>(parent());
        // While the owner is hidden there is nothing to animate, so the value jumps straight to
        // the target and one repaint is requested.
        if (toolkit::Motion::reduced() || !owner->isVisible()) {
            m_value = target;
            owner->update();
            return;
        }
        m_anim->setStartValue(m_value);
        m_anim->setEndValue(target);
        m_anim->start();
    }

private:
    double m_value;
    QVariantAnimation* m_anim;
};

// The 30 × 30 rounded square holding an entry's icon.
void paintIconBadge(QPainter& p, const QRectF& r, const QString& icon, double active, qreal dpr)
{
    // `active` runs from 0 to 1. The white fill fades as 0.08·(1−active) while the orange layer
    // fades in at opacity `active`, so at 0.5 each is half drawn.
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.08 * (1 - active)));
    p.drawRoundedRect(r, 9, 9);
    if (active > 0) {
        p.save();
        // Multiplying by the current opacity keeps any dimming the caller set, such as a locked
        // row's 0.45. save/restore then undoes the brush and the opacity.
        p.setOpacity(p.opacity() * active);
        p.setBrush(orangeGradient(r));
        p.drawRoundedRect(r, 9, 9);
        p.restore();
    }
    const QPixmap glyph = toolkit::Icons::pixmap(icon, 18, Qt::white, dpr);
    // The 18 px glyph is placed 9 px up and left of the badge's centre, which centres it in the 30
    // px square.
    p.drawPixmap(QPointF(r.center().x() - 9, r.center().y() - 9), glyph);
}

// All drawer text is sized in pixels through pxFont.
QFont drawerFont(double px, int weight) { return pxFont(px, weight); }

// Service texts are drawn literally: no mnemonic, no rich text.
class DrawerButton : public QAbstractButton {
public:
    // This is the base of every clickable drawer entry. Each subclass paints its own look and then
    // calls paintFocusRing last. Strong focus lets Tab reach each entry, and the hover attribute
    // makes entering and leaving repaint, so the underMouse() test in hot() takes effect.
    explicit DrawerButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
        // Light text on the dark drawer: the style's ring is then white, inside the edge.
        QPalette palette = this->palette();
        palette.setColor(QPalette::ButtonText, Qt::white);
        setPalette(palette);
        // Set to 12 to match the 12 px corners that the tiles and rows paint.
        setProperty(kFocusRadiusProperty, 12.0);
    }

protected:
    // A pressed, hovered or focused entry all count as hot, so keyboard focus shows the same
    // highlight as the pointer.
    bool hot() const { return isDown() || underMouse() || hasFocus(); }
    // The keyboard focus ring, over what the entry drew; the style draws it only for focus
    // that came from the keyboard.
    void paintFocusRing(QPainter& p)
    {
        if (!hasFocus())
            return;
        // The opacity is reset so that the ring is drawn at full strength, whatever opacity the
        // entry's painting left on the painter.
        p.setOpacity(1.0);
        QStyleOptionFocusRect ring;
        ring.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &p, this);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Return and Enter with no modifier click the entry, in the same way as Space. Keys with
        // modifiers fall through to the base handling.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

// _Tile: icon badge, label, optional badge count; highlighted when selected.
class DrawerTile : public DrawerButton {
public:
    DrawerTile(const QString& icon, const QString& label, bool selected, qint64 badge, QWidget* parent)
        : DrawerButton(parent), m_icon(icon), m_label(label), m_selected(selected)
    {
        // The label, selection and badge text are copied into dynamic properties, so they can be
        // read by name without the class.
        setAccessibleName(label);
        setProperty("label", label);
        setProperty("selected", selected);
        setBadge(badge);
    }
    void setBadge(qint64 count)
    {
        // A negative count is clamped to zero, which hides the pill.
        m_badge = std::max<qint64>(0, count);
        setProperty("badgeText", badgeText());
        update();
    }
    QString badgeText() const
    {
        if (m_badge <= 0)
            return {};
        // Worked values: 0 gives an empty string (no pill), 7 gives "7", and 42 gives "9+", so the
        // pill never grows past two characters.
        return m_badge <= 9 ? QString::number(m_badge) : QStringLiteral("9+");
    }
    QSize sizeHint() const override { return QSize(260, 46); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The tile's shape is inset 10 px on each side and 2 px at the top and bottom, which
        // leaves a gap between stacked tiles.
        const QRectF r = QRectF(rect()).adjusted(10, 2, -10, -2);
        if (m_selected) {
            QLinearGradient g(r.topLeft(), r.topRight());
            g.setColorAt(0, withOpacity(kOrangeTo, 0.24));
            g.setColorAt(1, withOpacity(kOrangeTo, 0.06));
            p.setBrush(g);
            p.setPen(QPen(withOpacity(kOrangeTo, 0.45), 1));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        } else if (hot()) {
            p.setPen(Qt::NoPen);
            p.setBrush(white(0.06));
            p.drawRoundedRect(r, 12, 12);
        }
        paintIconBadge(p, QRectF(r.left() + 8, r.center().y() - 15, 30, 30), m_icon, m_selected ? 1.0 : 0.0,
                       devicePixelRatioF());
        // `right` is the moving right edge of the free space. Each element drawn from the right
        // uses up part of it, so the label stops before them. At width 260 the shape spans 10 to
        // 250, so `right` starts at 240 and the selected dot takes 14 px of it.
        double right = r.right() - 10;
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(kOrangeTo);
            p.drawEllipse(QPointF(right - 3, r.center().y()), 3, 3);
            right -= 14;
        }
        const QString badge = badgeText();
        if (!badge.isEmpty()) {
            const QFont f = drawerFont(11, QFont::Bold);
            // The pill is at least 20 px wide, which is a circle at its 20 px height for one
            // digit. Otherwise it is the text's advance plus 6 px of padding on each side.
            const double w = std::max(20.0, QFontMetricsF(f).horizontalAdvance(badge) + 12);
            const QRectF pill(right - w, r.center().y() - 10, w, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(kBadgeRed);
            p.drawRoundedRect(pill, 10, 10);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(pill, Qt::AlignCenter, badge);
            // An 8 px gap is left between the pill and the label.
            right -= w + 8;
        }
        const QFont f = drawerFont(14.5, m_selected ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        p.setPen(m_selected ? QColor(Qt::white) : white(0.88));
        // The text starts 50 px in, past the badge's 8 px offset, its 30 px width and a 12 px gap.
        // It is elided to whatever width `right` leaves.
        const QRectF text(r.left() + 50, r.top(), right - r.left() - 50, r.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetricsF(f).elidedText(m_label, Qt::ElideRight, text.width()));
        paintFocusRing(p);
    }

private:
    QString m_icon;
    QString m_label;
    bool m_selected;
    qint64 m_badge = 0;
};

// The row of a _Section: icon badge, title, chevron (or lock); dimmed and inert when locked.
class SectionRow : public DrawerButton {
public:
    // A locked row is disabled, so it takes no click or focus, and setExpanded keeps it closed. A
    // Tween running from 0 to 1 over 220 ms drives both the chevron's turn and the icon badge's
    // orange fill.
    SectionRow(const QString& icon, const QString& title, bool expanded, bool locked, QWidget* parent)
        : DrawerButton(parent), m_icon(icon), m_title(title), m_locked(locked), m_turn(new Tween(this, 0, 220))
    {
        setAccessibleName(title);
        setProperty("label", title);
        setProperty("locked", locked);
        setProperty("opacity", locked ? 0.45 : 1.0);
        setEnabled(!locked);
        setExpanded(expanded, false);
    }
    void setExpanded(bool expanded, bool animate)
    {
        // A locked section never counts as expanded, whatever the caller asks for.
        m_expanded = expanded && !m_locked;
        setProperty("expanded", m_expanded);
        if (animate)
            m_turn->to(m_expanded ? 1.0 : 0.0);
        else {
            Tween* t = m_turn;
            t->to(m_expanded ? 1.0 : 0.0);
            if (isVisible())
                t->to(m_expanded ? 1.0 : 0.0);
        }
        update();
    }
    QSize sizeHint() const override { return QSize(260, 46); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The whole row is dimmed, including the badge and the text. This is the same 0.45 that
        // the "opacity" property reports.
        if (m_locked)
            p.setOpacity(0.45);
        const QRectF r = QRectF(rect()).adjusted(10, 2, -10, -2);
        if (m_expanded || (hot() && !m_locked)) {
            p.setPen(Qt::NoPen);
            p.setBrush(white(m_expanded ? 0.06 : 0.04));
            p.drawRoundedRect(r, 12, 12);
        }
        // One value drives two things: the badge's orange blend and the chevron's rotation, which
        // runs from 0° to 90°.
        const double turn = m_turn->value();
        paintIconBadge(p, QRectF(r.left() + 8, r.center().y() - 15, 30, 30), m_icon, m_locked ? 0.0 : turn,
                       devicePixelRatioF());
        const QPointF mark(r.right() - 18, r.center().y());
        if (m_locked) {
            p.drawPixmap(mark - QPointF(8, 8), toolkit::Icons::pixmap(u"lock", 16, white(0.7), devicePixelRatioF()));
        } else {
            // The chevron's colour switches to orange halfway through the turn.
            const QColor c = turn > 0.5 ? kOrangeTo : white(0.6);
            p.save();
            // Translating to the mark and drawing the 20 px pixmap at (−10, −10) makes the
            // rotation turn about the chevron's own centre.
            p.translate(mark);
            p.rotate(90 * turn);
            p.drawPixmap(QPointF(-10, -10), toolkit::Icons::pixmap(u"chevron_right", 20, c, devicePixelRatioF()));
            p.restore();
        }
        const QFont f = drawerFont(14.5, m_expanded ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        p.setPen(white(m_expanded ? 1.0 : 0.88));
        // The title's width leaves 36 px on the right for the chevron or the lock.
        const QRectF text(r.left() + 50, r.top(), r.width() - 50 - 36, r.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetricsF(f).elidedText(m_title, Qt::ElideRight, text.width()));
        paintFocusRing(p);
    }

private:
    QString m_icon;
    QString m_title;
    bool m_locked;
    bool m_expanded = false;
    Tween* m_turn;
};

// _SubTile: a dot and the item's label.
class SubTile : public DrawerButton {
public:
    // The path is kept only as a property. The click itself is wired up by rebuild(), which opens
    // the item.
    SubTile(const QString& label, const QString& path, bool selected, QWidget* parent)
        : DrawerButton(parent), m_label(label), m_selected(selected)
    {
        setAccessibleName(label);
        setProperty("label", label);
        setProperty("path", path);
        setProperty("selected", selected);
    }
    QSize sizeHint() const override { return QSize(220, 38); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // There is no left inset because SectionChildren already indents its items by 34 px. The
        // 10 px on the right lines them up with the tiles above.
        const QRectF r = QRectF(rect()).adjusted(0, 1, -10, -1);
        if (m_selected || hot()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_selected ? withOpacity(kOrangeTo, 0.14) : white(0.05));
            p.drawRoundedRect(r, 10, 10);
        }
        const QPointF dot(r.left() + 14, r.center().y());
        p.setPen(Qt::NoPen);
        if (m_selected) {
            QRadialGradient glow(dot, 8);
            glow.setColorAt(0, withOpacity(kOrangeTo, 0.6));
            glow.setColorAt(1, withOpacity(kOrangeTo, 0.0));
            p.setBrush(glow);
            p.drawEllipse(dot, 8, 8);
            p.setBrush(kOrangeTo);
            p.drawEllipse(dot, 3.5, 3.5);
        } else {
            // This is white at 0.42 opacity, a dimmer dot for items that are not selected.
            p.setBrush(white(0.7 * 0.6));
            p.drawEllipse(dot, 2.5, 2.5);
        }
        const QFont f = drawerFont(13.5, m_selected ? QFont::Bold : QFont::Normal);
        p.setFont(f);
        p.setPen(m_selected ? QColor(Qt::white) : white(0.78));
        // The text starts 28 px from the left, clear of the dot and its glow.
        const QRectF text(r.left() + 28, r.top(), r.width() - 34, r.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetricsF(f).elidedText(m_label, Qt::ElideRight, text.width()));
        paintFocusRing(p);
    }

private:
    QString m_label;
    bool m_selected;
};

// _GlowDivider: 1 px, inset 14 px, light in the middle and fading to its ends.
class GlowDivider : public QWidget {
public:
    explicit GlowDivider(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("glowDivider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The divider runs from 14 px to width−14. The gradient is transparent at both ends and
        // 0.22 white in the middle.
        const QRectF r(14, 0, width() - 28, 1);
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, white(0));
        g.setColorAt(0.5, white(0.22));
        g.setColorAt(1, white(0));
        p.fillRect(r, g);
    }
};

// The account card: initials, name and company (or username), chevron.
class AccountCard : public DrawerButton {
public:
    AccountCard(const QString& initials, const QString& name, const QString& line2, QWidget* parent)
        : DrawerButton(parent), m_initials(initials), m_name(name), m_line2(line2)
    {
        // As with the other entries, the card's texts are mirrored into properties that can be
        // read by name.
        setObjectName(QStringLiteral("accountCard"));
        setAccessibleName(name);
        setProperty("initials", initials);
        setProperty("name", name);
        setProperty("line2", line2);
    }
    QSize sizeHint() const override { return QSize(260, 68); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(12, 4, -12, -4);
        p.setPen(QPen(white(0.10), 1));
        p.setBrush(white(hot() ? 0.09 : 0.06));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        const QRectF circle(r.left() + 10, r.center().y() - 20, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(orangeGradient(circle));
        p.drawEllipse(circle);
        p.setFont(drawerFont(15, QFont::Bold));
        p.setPen(Qt::white);
        p.drawText(circle, Qt::AlignCenter, m_initials);
        // The text column starts 12 px right of the circle and stops 30 px before the card's right
        // edge, leaving room for the chevron. It is padded 10 px at the top and bottom.
        const QRectF text(circle.right() + 12, r.top() + 10, r.right() - circle.right() - 12 - 30, r.height() - 20);
        const QFont nameFont = drawerFont(14.5, QFont::Bold);
        const QFont lineFont = drawerFont(12, QFont::Normal);
        p.setFont(nameFont);
        p.drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2),
                   Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                   QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, text.width()));
        p.setFont(lineFont);
        p.setPen(white(0.6));
        p.drawText(QRectF(text.left(), text.center().y() + 2, text.width(), text.height() / 2),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QFontMetricsF(lineFont).elidedText(m_line2, Qt::ElideRight, text.width()));
        p.drawPixmap(QPointF(r.right() - 28, r.center().y() - 10),
                     toolkit::Icons::pixmap(u"chevron_right", 20, white(0.6), devicePixelRatioF()));
        paintFocusRing(p);
    }

private:
    QString m_initials, m_name, m_line2;
};

// The wordmark: "Vorn" and "SMS", the latter painted with the orange gradient.
class Wordmark : public QWidget {
public:
    explicit Wordmark(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("drawerWordmark"));
        m_font = pxFont(19, 800, -0.4);
        const QFontMetricsF fm(m_font);
        // The fixed size is the advance of the whole word plus 4 px of slack, by the font's
        // height. The layout therefore reserves just the space the painted text needs.
        setFixedSize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("VornSMS")) + 4)), int(std::ceil(fm.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF fm(m_font);
        // Both parts share the ascent as their baseline. "SMS" starts at the advance of "Vorn", so
        // the two paths join as one word.
        const double base = fm.ascent();
        QPainterPath vorn;
        vorn.addText(0, base, m_font, QStringLiteral("Vorn"));
        p.fillPath(vorn, Qt::white);
        const double x = fm.horizontalAdvance(QStringLiteral("Vorn"));
        QPainterPath sms;
        sms.addText(x, base, m_font, QStringLiteral("SMS"));
        // The gradient spans only the bounding box of "SMS", so its full orange ramp runs across
        // those three letters.
        p.fillPath(sms, orangeGradient(sms.boundingRect()));
    }

private:
    QFont m_font;
};

// _Enter: fades an entry in and slides it 22 px from the left, after 40 ms per index.
class Enter : public QWidget {
public:
    static constexpr int kMaxIndex = 12;

    // The wrapper takes the child as its own child. The index is clamped to 0..12, so the delay is
    // at most 480 ms and the duration at most 800 ms.
    Enter(int index, QWidget* child, bool animate, QWidget* parent) : QWidget(parent), m_child(child)
    {
        setObjectName(QStringLiteral("drawerEnter"));
        const int i = std::clamp(index, 0, kMaxIndex);
        setProperty("enterIndex", i);
        // Worked example: at index 3 the duration is 440 ms, so the entrance starts at 120/440 ≈
        // 0.27 of the run and eases out over the remaining 320 ms.
        const int duration = 320 + 40 * i;
        setProperty("enterDurationMs", duration);
        // Taking the child's size policy makes the layout treat the wrapper as the child.
        setSizePolicy(child->sizePolicy());
        child->setParent(this);
        // The filter passes the child's layout requests on as updateGeometry(), so the wrapper's
        // forwarded size hints stay current.
        child->installEventFilter(this);
        // Without animation the child sits in place at once, with no effect attached.
        if (!animate) {
            m_value = 1.0;
            return;
        }
        m_value = 0.0;
        // The opacity effect is set on the wrapper, so the child fades in with it.
        m_effect = new QGraphicsOpacityEffect(this);
        m_effect->setOpacity(0.0);
        setGraphicsEffect(m_effect);
        // Waits 40 ms per index, then eases out over 320 ms.
        const double start = double(40 * i) / duration;
        QEasingCurve curve(QEasingCurve::OutCubic);
        auto* anim = new QVariantAnimation(this);
        anim->setDuration(duration);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        connect(anim, &QVariantAnimation::valueChanged, this, [this, start, curve](const QVariant& v) {
            const double t = v.toDouble();
            // Progress before `start` maps to 0, and the rest of the run is stretched back onto
            // 0..1 before the curve is applied.
            const double local = t <= start ? 0.0 : (t - start) / (1.0 - start);
            setValue(curve.valueForProgress(std::clamp(local, 0.0, 1.0)));
        });
        // Setting exactly 1 when the animation finishes makes sure the effect is removed, even if
        // the last value step fell short of 1.
        connect(anim, &QVariantAnimation::finished, this, [this] { setValue(1.0); });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
        setProperty("animating", true);
    }

    double value() const { return m_value; }
    // The child is held in a QPointer, so once it is deleted the forwarded hints become empty
    // instead of reaching a dead widget.
    QSize sizeHint() const override { return m_child ? m_child->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return m_child ? m_child->minimumSizeHint() : QSize(); }
    bool hasHeightForWidth() const override { return m_child && m_child->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return m_child ? m_child->heightForWidth(w) : -1; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_child && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::eventFilter(watched, event);
    }

private:
    void setValue(double v)
    {
        // Opacity and slide both come from the same value, so the fade and the movement stay in
        // step.
        m_value = v;
        if (m_effect)
            m_effect->setOpacity(v);
        if (v >= 1.0 && m_effect) {
            // Fully in: no effect left to redirect painting through.
            setGraphicsEffect(nullptr);
            m_effect = nullptr;
            setProperty("animating", false);
        }
        place();
    }
    void place()
    {
        if (m_child)
            m_child->setGeometry(int(std::lround(-22 * (1.0 - m_value))), 0, width(), height());
    }

    QPointer<QWidget> m_child;
    QGraphicsOpacityEffect* m_effect = nullptr;
    double m_value = 1.0;
};

// The children of an expanded section, along a thin orange line; grows and shrinks in 240 ms.
class SectionChildren : public QWidget {
public:
    // The grow and shrink work through maximumHeight: the layout gives the block no more than the
    // animated value, so the entries below it move smoothly. The 34 px left margin sets the items
    // to the right of the line drawn at x = 24.
    explicit SectionChildren(QWidget* parent) : QWidget(parent), m_anim(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("sectionItems"));
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(34, 2, 0, 6);
        m_column->setSpacing(0);
        m_anim->setDuration(240);
        m_anim->setEasingCurve(toolkit::Motion::easeOut());
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            setMaximumHeight(v.toInt());
        });
        connect(m_anim, &QVariantAnimation::finished, this, [this] {
            // When a close finishes, the widget is hidden so its items leave the tab order. After
            // an open, the cap is lifted so later growth is not held to the height measured at the
            // start.
            if (!m_open)
                hide();
            setMaximumHeight(m_open ? QWIDGETSIZE_MAX : 0);
        });
    }
    QVBoxLayout* column() const { return m_column; }
    void setOpen(bool open, bool animate)
    {
        m_open = open;
        m_anim->stop();
        // The full height is measured from the layout every time, so it follows the items' current
        // size.
        const int full = m_column->sizeHint().height();
        if (!animate || toolkit::Motion::reduced()) {
            setVisible(open);
            setMaximumHeight(open ? QWIDGETSIZE_MAX : 0);
            return;
        }
        // The widget is shown before the animation starts so that the layout includes it from
        // height 0.
        show();
        // A close starts from the current height, capped at full. If an open is reversed at 100 of
        // 200 px, the close runs 100→0.
        m_anim->setStartValue(open ? 0 : std::min(height(), full));
        m_anim->setEndValue(open ? full : 0);
        m_anim->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Draws the thin orange line at x = 24, 1.2 px wide, 4 px from the top and 6 px from the
        // bottom.
        p.fillRect(QRectF(24, 4, 1.2, height() - 10), withOpacity(kOrangeTo, 0.45));
    }

private:
    QVBoxLayout* m_column;
    QVariantAnimation* m_anim;
    bool m_open = false;
};

QCoro::Task<void> openDrawerOn(QPointer<toolkit::Navigator> nav, AppDrawer* drawer)
{
    // The panel has the drawer's fixed width and is backed by kDrawerBase. The co_await resumes
    // when the overlay host's openDrawer task completes.
    toolkit::DrawerOptions options;
    options.width = AppDrawer::kWidth;
    options.background = kDrawerBase;
    co_await nav->overlays()->openDrawer(drawer, options);
}

}

// ---------------------------------------------------------------------------------------------

QString sectionIcon(const QString& name)
{
    // The name is matched without regard to case against a fixed set of section names. For
    // example, "SMS" gives "sms_outlined", and any unknown name gets the generic fallback icon.
    const QString n = name.toLower();
    if (n == u"dashboard")
        return QStringLiteral("dashboard_outlined");
    if (n == u"administration")
        return QStringLiteral("admin_panel_settings_outlined");
    if (n == u"sms")
        return QStringLiteral("sms_outlined");
    if (n == u"contacts")
        return QStringLiteral("people_outline");
    if (n == u"analytics")
        return QStringLiteral("bar_chart_rounded");
    if (n == u"finance")
        return QStringLiteral("credit_card");
    if (n == u"settings")
        return QStringLiteral("settings_outlined");
    return QStringLiteral("apartment_outlined");
}

AppDrawer::AppDrawer(data::Session* session, DrawerPlace place, std::optional<QString> currentPath, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_place(place)
    , m_currentPath(std::move(currentPath))
{
    setObjectName(QStringLiteral("appDrawer"));
    // The styled background is off because paintEvent draws the drawer's gradient itself.
    setAttribute(Qt::WA_StyledBackground, false);
    // No minimum width: in a narrow window the overlay gives the panel less than kWidth.

    auto* network = new CommNetwork(this);
    network->setObjectName(QStringLiteral("drawerNetwork"));
    network->setIntensity(0.4);
    network->setLight(false);
    network->setCenterY(0.55);
    network->setAnimate(true);
    // The network ignores the mouse, so clicks reach the entries laid over it.
    network->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_network = network;

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    connect(session, &data::Session::changed, this, &AppDrawer::sessionChanged);
    // The unread count patches the badge in place without a rebuild. The tile is found by object
    // name, and only fixed() gives a DrawerTile that name.
    connect(&session->notices(), &data::NoticeCenter::unreadChanged, this, [this](qint64 unread) {
        if (auto* tile = findChild<QAbstractButton*>(QStringLiteral("notificationsTile")))
            static_cast<DrawerTile*>(tile)->setBadge(unread);
    });
    // The first build shows whatever the session already holds (menus from the cache, or the
    // spinner), and load() then starts fetching.
    rebuild();
    load();
}

QCoro::Task<void> AppDrawer::open(const QWidget* context, data::Session* session, DrawerPlace place,
                                  std::optional<QString> currentPath)
{
    // Nothing opens unless the context has a navigator and a session was given. The drawer is
    // created without a parent and handed to the overlay host.
    QPointer<toolkit::Navigator> nav = toolkit::Navigator::of(context);
    if (!nav || !session)
        co_return;
    co_await openDrawerOn(nav, new AppDrawer(session, place, std::move(currentPath)));
}

void AppDrawer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The gradient goes dark, then indigo at 55 %, then dark again. The 55 % matches the network's
    // centre Y. An orange glow then spreads from the top-left corner with a radius of at least 220
    // px.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, kDrawerBase);
    g.setColorAt(0.55, kIndigoNight);
    g.setColorAt(1, kDrawerBase);
    p.fillRect(rect(), g);
    QRadialGradient glow(QPointF(0, 0), std::max(220.0, width() * 0.9));
    glow.setColorAt(0, withOpacity(kOrangeTo, 0.28));
    glow.setColorAt(1, withOpacity(kOrangeTo, 0.0));
    p.fillRect(rect(), glow);
}

void AppDrawer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The network tracks the whole rect and is lowered beneath the content after each resize.
    m_network->setGeometry(rect());
    m_network->lower();
}

void AppDrawer::scheduleRebuild()
{
    // Session signals can come in bursts and from inside a click: one rebuild, later.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // The timer is tied to `this`, so a drawer destroyed in the meantime never runs the rebuild.
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuild();
    });
}

void AppDrawer::sessionChanged()
{
    // The session notifies on every refresh, mostly with the same account and menus: a rebuild
    // then would only cut short the entrance of the entries and of an opening section's items.
    if (shownState() != m_shownState)
        scheduleRebuild();
}

QString AppDrawer::shownState() const
{
    // The 0x1F separator between the fields keeps two different splits from producing the same
    // string. For example, name "Ann" with username "B" differs from name "AnnB" with an empty
    // username.
    const QChar gap(0x1F);
    const auto& menus = m_session->menusJson();
    // "-" stands for "no menus" unless both the parsed menus and their raw JSON are present. The
    // JSON text then stands in full for every section and item.
    QString state = m_session->menus() && menus ? *menus : QStringLiteral("-");
    if (const auto& info = m_session->info())
        state += gap + info->user.initials() + gap + info->user.name + gap + info->user.username + gap
                 + info->companyName.value_or(QString()) + gap + (info->locked() ? u'L' : u'-');
    return state;
}

void AppDrawer::openCurrentSection()
{
    // This runs once per drawer, the first time menus exist. Later rebuilds leave m_expanded to
    // the user's toggles and do not reopen the current section.
    if (m_currentOpened || !m_currentPath || !m_session->menus())
        return;
    m_currentOpened = true;
    for (const data::MenuSection& section : *m_session->menus()) {
        for (const data::MenuItem& item : section.items) {
            // `break` stops at the first match within a section, but the outer loop goes on, so
            // every section that holds the current path opens.
            if (item.path == *m_currentPath) {
                m_expanded.insert(section.id);
                break;
            }
        }
    }
}

void AppDrawer::rebuild()
{
    // The fingerprint is recorded before building, so a sessionChanged that arrives during or
    // after this build is compared with what is now shown.
    m_shownState = shownState();
    // The scroll offset is kept so the new list can reopen at the same place.
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    if (m_content) {
        // Never deleted under a running click: hidden now, gone later.
        m_content->hide();
        m_layout->removeWidget(m_content);
        // Taking away the parent removes the old content from findChild lookups on the drawer at
        // once. The unread-badge handler then finds only the new tile.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    const auto& menus = m_session->menus();
    if (menus)
        openCurrentSection();
    const auto& info = m_session->info();
    // With no account info, the drawer is treated as unlocked.
    const bool locked = info && info->locked();
    // Under reduced motion, no top-level entry gets an Enter wrapper at all.
    const bool motion = !toolkit::Motion::reduced();
    int index = 0;

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("drawerContent"));
    auto* column = layoutOn<QVBoxLayout>(content, {0, 18, 0, 12}, 0);

    // Each top-level entry slides in once, the first time it appears in this opening.
    const auto entry = [&](const QString& key, QWidget* w) -> QWidget* {
        const bool fresh = !m_appeared.contains(key);
        m_appeared.insert(key);
        const int at = index++;
        if (!motion)
            return w;
        return new Enter(at, w, fresh, content);
    };

    // Header: logo, wordmark and "Client Portal".
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("drawerHeader"));
    auto* headerRow = layoutOn<QHBoxLayout>(header, {18, 4, 18, 14}, 12);
    auto* logoBox = new QWidget(header);
    logoBox->setObjectName(QStringLiteral("drawerLogoBox"));
    logoBox->setAttribute(Qt::WA_StyledBackground);
    logoBox->setStyleSheet(QStringLiteral("QWidget#drawerLogoBox { background: #151827; border: 1px solid "
                                          "rgba(255,255,255,26); border-radius: 12px; }"));
    auto* logoLayout = new QVBoxLayout(logoBox);
    logoLayout->setContentsMargins(8, 8, 8, 8);
    logoLayout->addWidget(new BrandLogo(26, logoBox));
    headerRow->addWidget(logoBox);
    auto* words = nestedLayout<QVBoxLayout>(1);
    words->addStretch(1);
    words->addWidget(new Wordmark(header));
    auto* tagline = new QLabel(QStringLiteral("Client Portal"), header);
    tagline->setObjectName(QStringLiteral("drawerTagline"));
    tagline->setTextFormat(Qt::PlainText);
    tagline->setFont(pxFont(11.5, QFont::Medium, 0.4));
    setTextColor(tagline, white(0.5));
    words->addWidget(tagline);
    words->addStretch(1);
    headerRow->addLayout(words, 1);
    column->addWidget(entry(QStringLiteral("header"), header));

    // Account card.
    QString initials = QStringLiteral("?");
    QString name;
    QString line2;
    if (info) {
        initials = info->user.initials();
        name = info->user.name;
        line2 = info->companyName.value_or(info->user.username);
    }
    auto* card = new AccountCard(initials, name, line2, nullptr);
    connect(card, &QAbstractButton::clicked, this, [this] {
        // Clicking the card on the profile page itself only closes the drawer.
        if (m_place == DrawerPlace::profile)
            closeOnly();
        else
            go([s = m_session] { return drawerRoutes().profile ? drawerRoutes().profile(s) : nullptr; });
    });
    column->addWidget(entry(QStringLiteral("account"), card));
    column->addSpacing(10);
    column->addWidget(new GlowDivider(content));
    column->addSpacing(6);

    // The scrolling list.
    m_scroll = new QScrollArea(content);
    m_scroll->setObjectName(QStringLiteral("drawerScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to its entries; it follows the focus among them
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The transparent backgrounds let the drawer's gradient show through, and the vertical bar is
    // a thin 6 px handle with no arrow buttons.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollBar:vertical { width: 6px; "
                                           "background: transparent; } QScrollBar::handle:vertical { background: "
                                           "rgba(255,255,255,40); border-radius: 3px; min-height: 30px; } "
                                           "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("drawerList"));
    list->setAutoFillBackground(false);
    auto* items = layoutOn<QVBoxLayout>(list, {}, 2);

    // With no menus and no failure a spinner shows. After a failure a retry tile shows, which
    // calls load() again.
    if (!menus && !m_failed) {
        auto* spinner = new BusySpinner(22, 2.4, kOrangeTo, list);
        spinner->setObjectName(QStringLiteral("menuSpinner"));
        items->addSpacing(16);
        items->addWidget(spinner, 0, Qt::AlignHCenter);
        items->addSpacing(16);
    } else if (m_failed) {
        auto* retry = new DrawerTile(QStringLiteral("refresh"), QStringLiteral("Couldn't load menus · Retry"), false, 0, list);
        retry->setObjectName(QStringLiteral("retryMenusTile"));
        connect(retry, &QAbstractButton::clicked, this, &AppDrawer::load);
        items->addWidget(retry);
    }
    if (menus) {
        int position = 0;
        for (const data::MenuSection& section : *menus) {
            // The key combines the position and the id, so a section that moves to another slot,
            // or has a new id, counts as new and animates in.
            const QString key = QStringLiteral("section:%1:%2").arg(position++).arg(section.id);
            // A section named "dashboard" in any case becomes a plain tile that goes home, not an
            // expandable section.
            if (section.name.toLower() == u"dashboard") {
                auto* tile = new DrawerTile(sectionIcon(section.name), section.name, m_place == DrawerPlace::dashboard, 0,
                                            nullptr);
                tile->setObjectName(QStringLiteral("dashboardTile"));
                connect(tile, &QAbstractButton::clicked, this, &AppDrawer::goDashboard);
                items->addWidget(entry(key, tile));
                continue;
            }
            // Under a locked session, every section is built closed.
            const bool open = !locked && m_expanded.contains(section.id);
            auto* block = new QWidget;
            block->setObjectName(QStringLiteral("section"));
            block->setProperty("sectionId", section.id);
            auto* blockColumn = layoutOn<QVBoxLayout>(block, {}, 0);
            auto* row = new SectionRow(sectionIcon(section.name), section.name, open, locked, block);
            row->setObjectName(QStringLiteral("sectionRow"));
            row->setProperty("sectionId", section.id);
            blockColumn->addWidget(row);
            auto* children = new SectionChildren(block);
            // Items of a section that was already open show at once; newly opened ones slide in.
            const bool itemsFresh = !m_shownOpen.contains(section.id);
            int itemIndex = 0;
            for (const data::MenuItem& item : section.items) {
                // An item is selected only when a current path was given and equals the item's
                // path.
                const bool selected = m_currentPath && item.path == *m_currentPath;
                auto* sub = new SubTile(item.name, item.path, selected, nullptr);
                sub->setObjectName(QStringLiteral("menuItem"));
                // The item is captured by value, so the click still works after the session
                // replaces its menus.
                connect(sub, &QAbstractButton::clicked, this, [this, item] { openItem(item); });
                // Items animate only when their section is open and was not already open in the
                // previous build.
                children->column()->addWidget(new Enter(itemIndex++, sub, open && itemsFresh, children));
            }
            // The open state is applied without animation when the section is built.
            children->setOpen(open, false);
            blockColumn->addWidget(children);
            connect(row, &QAbstractButton::clicked, this, [this, id = section.id] { toggle(id); });
            items->addWidget(entry(key, block));
        }
    }

    items->addSpacing(10);
    items->addWidget(new GlowDivider(list));
    items->addSpacing(6);
    // The fixed entries: the page's own place only closes the drawer.
    const auto fixed = [&](const char* name, const char* icon, const QString& label, DrawerPlace place, qint64 badge,
                           const std::function<toolkit::Page*(data::Session*)>& page) {
        auto* tile = new DrawerTile(QString::fromLatin1(icon), label, m_place == place, badge, nullptr);
        tile->setObjectName(QString::fromLatin1(name));
        connect(tile, &QAbstractButton::clicked, this, [this, place, page] {
            if (m_place == place)
                closeOnly();
            else
                go([s = m_session, page] { return page ? page(s) : nullptr; });
        });
        items->addWidget(entry(QString::fromLatin1(name), tile));
    };
    // Only the notifications tile starts with a badge, taken from the current unread count. Later
    // changes come through the unreadChanged handler.
    fixed("notificationsTile", "notifications_outlined", QStringLiteral("Notifications"), DrawerPlace::notifications,
          m_session->notices().unread(), drawerRoutes().notifications);
    fixed("profileTile", "person_outline", QStringLiteral("My Profile"), DrawerPlace::profile, 0, drawerRoutes().profile);
    fixed("settingsTile", "tune", QStringLiteral("App Settings"), DrawerPlace::settings, 0, drawerRoutes().settings);
    items->addStretch(1);
    m_scroll->setWidget(list);
    list->setAutoFillBackground(false);
    // The list's and the viewport's own fills are turned off, so the gradient shows behind the
    // entries.
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    column->addSpacing(4);
    column->addWidget(new GlowDivider(content));
    column->addSpacing(6);
    auto* signOut = new DrawerTile(QStringLiteral("logout"), QStringLiteral("Sign out"), false, 0, nullptr);
    signOut->setObjectName(QStringLiteral("signOutTile"));
    connect(signOut, &QAbstractButton::clicked, this, &AppDrawer::signOut);
    column->addWidget(entry(QStringLiteral("footer"), signOut));

    // m_shownOpen is reset to exactly the sections this build shows open. The next rebuild uses it
    // to decide whose items should not animate again.
    m_shownOpen.clear();
    if (menus && !locked) {
        for (const data::MenuSection& section : *menus)
            if (m_expanded.contains(section.id))
                m_shownOpen.insert(section.id);
    }

    m_content = content;
    m_layout->addWidget(content);
    content->show();
    // The scroll position is restored on a later pass, after the new list has been laid out. The
    // QPointer covers a scroll area replaced in the meantime.
    if (scrolled > 0)
        QTimer::singleShot(0, m_scroll, [scroll = QPointer<QScrollArea>(m_scroll), scrolled] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(scrolled);
        });
}

void AppDrawer::toggle(qint64 sectionId)
{
    // Once a navigation has been claimed, toggles are ignored while the drawer closes.
    if (m_navigated)
        return;
    const bool open = !m_expanded.contains(sectionId);
    if (open)
        m_expanded.insert(sectionId);
    else
        m_expanded.remove(sectionId);
    // In place, so the row under the pointer stays and the area can grow; every section with
    // this id follows.
    for (QWidget* block : m_content->findChildren<QWidget*>(QStringLiteral("section"))) {
        // Blocks are matched by the "sectionId" property. Rows that are disabled, which are the
        // locked ones, are skipped.
        if (block->property("sectionId").toLongLong() != sectionId)
            continue;
        auto* row = block->findChild<QAbstractButton*>(QStringLiteral("sectionRow"));
        if (!row || !row->isEnabled())
            continue;
        static_cast<SectionRow*>(row)->setExpanded(open, true);
        auto* children = static_cast<SectionChildren*>(block->findChild<QWidget*>(QStringLiteral("sectionItems")));
        if (!children)
            continue;
        if (open) {
            // Replays the items' entrance.
            int i = 0;
            // Each new Enter takes its item as a child when it is built, before the deferred
            // deletions of the old wrappers run, so the items outlive their old wrappers.
            QList<QWidget*> subs;
            for (Enter* e : children->findChildren<Enter*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (QWidget* sub = e->findChild<QWidget*>(QStringLiteral("menuItem"), Qt::FindDirectChildrenOnly))
                    subs << sub;
            }
            for (Enter* e : children->findChildren<Enter*>(QString(), Qt::FindDirectChildrenOnly)) {
                children->column()->removeWidget(e);
                e->hide();
                e->deleteLater();
            }
            for (QWidget* sub : subs)
                children->column()->addWidget(new Enter(i++, sub, true, children));
        }
        // Both opening and closing animate here, from the section's current height.
        children->setOpen(open, true);
    }
    // m_shownOpen is kept in step, so a later rebuild shows this section's items without replaying
    // their entrance.
    if (open)
        m_shownOpen.insert(sectionId);
    else
        m_shownOpen.remove(sectionId);
}

void AppDrawer::load()
{
    // Clearing a failure queues a rebuild, so the retry tile turns back into the spinner while the
    // load runs.
    if (m_failed) {
        m_failed = false;
        scheduleRebuild();
    }
    // The task gets a QPointer because the drawer may be closed before the load ends.
    platform::fireAndForget(runLoad(QPointer<AppDrawer>(this)), "drawer menus");
}

QCoro::Task<void> AppDrawer::runLoad(QPointer<AppDrawer> self)
{
    // `self` is read before the first await, while load() still holds the drawer alive.
    data::Session* session = self->m_session;
    bool ok = true;
    try {
        // Any exception is caught. The outcome is then judged only by whether the session holds
        // menus.
        co_await session->syncMenus();
    } catch (...) {
        ok = false;
    }
    // The drawer may have been destroyed while the load was awaited.
    if (!self)
        co_return;
    // Menus held (from the cache or an earlier load) stay on show without a word. A load that
    // ends with none at all, failed or not, offers the retry rather than a spinner for ever.
    if (!session->menus()) {
        self->m_failed = true;
        self->scheduleRebuild();
    }
    Q_UNUSED(ok);
}

bool AppDrawer::claim()
{
    // The first navigation, close or sign-out wins. Every later one returns false, so clicking
    // twice while the drawer closes opens nothing more.
    if (m_navigated)
        return false;
    m_navigated = true;
    return true;
}

void AppDrawer::closeOnly()
{
    if (!claim())
        return;
    toolkit::closeOverlay(this);
}

void AppDrawer::go(const std::function<toolkit::Page*()>& build)
{
    if (!claim())
        return;
    // The navigator is looked up while the drawer is still open. The page is built only after the
    // overlay has been closed.
    QPointer<toolkit::Navigator> nav = toolkit::Navigator::of(this);
    // Closes this drawer only: a pop would take the page with it once the drawer is gone.
    toolkit::closeOverlay(this);
    if (!nav)
        return;
    toolkit::Page* page = build();
    if (!page)
        return;
    // From the dashboard the new page is pushed, so going back returns to the dashboard. From
    // anywhere else it replaces the current page, so pages do not pile up.
    if (m_place == DrawerPlace::dashboard) {
        [[maybe_unused]] auto pushed = nav->push(page);
    } else {
        [[maybe_unused]] auto replaced = nav->replace(page);
    }
}

void AppDrawer::goDashboard()
{
    // On the dashboard itself, the tile only closes the drawer.
    if (m_place == DrawerPlace::dashboard) {
        closeOnly();
        return;
    }
    if (!claim())
        return;
    QPointer<toolkit::Navigator> nav = toolkit::Navigator::of(this);
    toolkit::closeOverlay(this);
    // The home route gets the navigator itself instead of returning a page, so it decides how home
    // is reached. Without a route or a navigator, the drawer only closes.
    if (nav && drawerRoutes().home)
        drawerRoutes().home(nav, m_session);
}

void AppDrawer::openItem(const data::MenuItem& item)
{
    // The item that is already showing only closes the drawer.
    if (m_currentPath && item.path == *m_currentPath) {
        closeOnly();
        return;
    }
    go([s = m_session, item] { return drawerRoutes().menuItem ? drawerRoutes().menuItem(s, item) : nullptr; });
}

void AppDrawer::signOut()
{
    if (!claim())
        return;
    QPointer<toolkit::Navigator> nav = toolkit::Navigator::of(this);
    // The drawer closes first. The confirmation then runs as a detached task that holds only the
    // navigator and the session, not the drawer.
    toolkit::closeOverlay(this);
    if (nav)
        platform::fireAndForget(runSignOut(nav, m_session), "sign-out");
}

QCoro::Task<void> AppDrawer::runSignOut(QPointer<toolkit::Navigator> nav, data::Session* session)
{
    // The dialog is built without a parent and handed to the overlay host. Cancel closes it with
    // false and confirm with true.
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("signOutDialog"));
    auto* column = layoutOn<QVBoxLayout>(dialog, {24, 22, 24, 14}, 10);
    auto* title = new QLabel(QStringLiteral("Sign out?"), dialog);
    title->setObjectName(QStringLiteral("signOutTitle"));
    title->setFont(pxFont(19, QFont::Bold));
    setTextColor(title, colors::nearBlack);
    column->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Next time, sign in with your PIN or Face ID."), dialog);
    text->setObjectName(QStringLiteral("signOutText"));
    text->setWordWrap(true);
    text->setFont(pxFont(14));
    setTextColor(text, colors::grey);
    column->addWidget(text);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("signOutCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    setRole(cancel, "text");
    auto* confirm = new QPushButton(QStringLiteral("Sign out"), dialog);
    confirm->setObjectName(QStringLiteral("signOutConfirm"));
    confirm->setCursor(Qt::PointingHandCursor);
    setRole(confirm, "text");
    confirm->setStyleSheet(QStringLiteral("color: #DC2626; font-weight: 600;"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { toolkit::closeOverlay(cancel, false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [confirm] { toolkit::closeOverlay(confirm, true); });

    toolkit::DialogOptions options;
    // Keyboard focus starts on Cancel.
    options.focus = cancel;
    const toolkit::Outcome answer = co_await nav->overlays()->showDialog(dialog, options);
    // Only an explicit yes: the scrim and Esc give no answer.
    if (!nav || !answer || answer->typeId() != QMetaType::Bool || !answer->toBool())
        co_return;
    // The navigator is checked again after the dialog and after the logout, since either wait can
    // outlast it. The sign-in route runs only after the logout has finished.
    co_await session->logout();
    if (nav && drawerRoutes().signIn)
        drawerRoutes().signIn(nav, session);
}

}
