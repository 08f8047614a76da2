/*
 * Makes any widget act as a keyboard-operable button. makeTileButton marks the tile as an
 * accessible button, lets it take focus, and lays a TileRing over `ringOn` (or over the tile
 * itself). The ring follows its parent's size, repaints when the tile gains or loses focus, and
 * turns Space, Return and Enter on the tile into calls to `press`.
 */
#include "widgets/tile_button.h"

#include "toolkit/accessibility.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

namespace vornix::ui {
namespace {

// Laid over the tile's shape; draws the ring while the tile has the focus from the keyboard.
class TileRing : public QWidget {
public:
    // The ring is a child of `ringOn`, which owns it and deletes it.
    TileRing(QWidget* tile, QWidget* ringOn, double radius, std::function<void()> press)
        : QWidget(ringOn), m_tile(tile), m_radius(radius), m_press(std::move(press))
    {
        setObjectName(QStringLiteral("tileFocusRing"));
        // Clicks pass through the ring to the tile and its contents beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        toolkit::Accessibility::hide(this);
        setGeometry(ringOn->rect());
        ringOn->installEventFilter(this);
        if (tile != ringOn)
            tile->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
            if (watched == parentWidget()) {
                setGeometry(parentWidget()->rect());
                // Raising keeps the ring above siblings added after it.
                raise();
            }
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            if (watched == m_tile) {
                raise();
                update();
            }
            break;
        case QEvent::KeyPress:
            if (watched == m_tile) {
                auto* key = static_cast<QKeyEvent*>(event);
                const bool press = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return
                                   || key->key() == Qt::Key_Enter;
                // Keypad Enter carries KeypadModifier, so that bit is masked off. Ctrl+Space and
                // other modified keys pass on to the tile.
                if (press && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                    // Auto-repeats and presses on a disabled tile are still consumed, but they
                    // fire nothing.
                    if (!key->isAutoRepeat() && m_tile->isEnabled() && m_press)
                        m_press();
                    return true;
                }
            }
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!hasKeyboardFocus(m_tile))
            return;
        QPainter p(this);
        // Inset by 1 px, with the radius reduced to match, so the 2 px ring stays inside the
        // widget. For example, a radius of 12 becomes 11.
        drawFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), std::max(0.0, m_radius - 1), colors::primary);
    }

private:
    QPointer<QWidget> m_tile;
    double m_radius;
    std::function<void()> m_press;
};

}

void makeTileButton(QWidget* tile, QWidget* ringOn, double radius, std::function<void()> press)
{
    toolkit::Accessibility::setRole(tile, QAccessible::Button);
    tile->setFocusPolicy(Qt::StrongFocus);
    new TileRing(tile, ringOn ? ringOn : tile, radius, std::move(press));
}

}
