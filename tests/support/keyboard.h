#pragma once

// Reaching widgets the way a keyboard user does, and reading what a screen reader is told.

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace vornix::test {

// Presses Tab from whatever has the focus in `target`'s window until `target` has it.
inline bool tabTo(QWidget* target, int maxPresses = 60)
{
    QWidget* window = target->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    for (int i = 0; i < maxPresses; ++i) {
        if (QApplication::focusWidget() == target)
            return true;
        QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(at, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

// Sends `key` to whatever has the focus.
inline void keyToFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* at = QApplication::focusWidget();
    if (at)
        QTest::keyClick(at, key, modifiers);
}

inline QString accessibleName(QAccessibleInterface* iface)
{
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Presses `iface` as a screen reader does; false when it offers no press.
inline bool readerPress(QAccessibleInterface* iface)
{
    QAccessibleActionInterface* action = iface ? iface->actionInterface() : nullptr;
    if (!action || !action->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    action->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

}
