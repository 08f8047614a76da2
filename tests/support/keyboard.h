#pragma once

// Driving pages by key events alone, as a keyboard user does, and reading what a screen reader is told.

#include "widgets/pin_pad.h"

#include <QAccessible>
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace vornix::test {

// Presses Tab (or Shift+Tab) on whatever has the focus until `target` has it; false when it never
// comes within `limit` presses.
inline bool tabTo(QWidget* window, const QWidget* target, bool back = false, int limit = 60)
{
    for (int i = 0; i < limit; ++i) {
        QApplication::processEvents();
        if (window->focusWidget() == target)
            return true;
        QWidget* at = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(at, back ? Qt::Key_Backtab : Qt::Key_Tab);
    }
    if (window->focusWidget() != target) {
        QStringList chain;
        for (int i = 0; i < 30; ++i) {
            QWidget* at = window->focusWidget() ? window->focusWidget() : window;
            chain << QString::fromLatin1(at->metaObject()->className()) + u':' + at->objectName();
            QTest::keyClick(at, Qt::Key_Tab);
        }
        qWarning("Tab did not reach %s; it goes: %s", qPrintable(target->objectName()), qPrintable(chain.join(u", ")));
    }
    return window->focusWidget() == target;
}

// Enters `pin` on `pad` with Tab and Space only.
inline bool keyInPin(QWidget* window, const ui::PinPad* pad, const QString& pin)
{
    for (QChar c : pin) {
        if (!tabTo(window, pad->key(c.digitValue())))
            return false;
        QTest::keyClick(window->focusWidget(), Qt::Key_Space);
    }
    return true;
}


// Activates `target`'s window, then presses Tab until `target` has the focus.
inline bool tabTo(QWidget* target, int maxPresses = 60)
{
    QWidget* window = target->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    return tabTo(window, target, false, maxPresses);
}

// True when `focus` is a control of `page` that keys can leave by Tab and readers name, and that
// takes no typed text: where the focus should rest after a tap that put the keyboard away.
inline bool restsOutsideText(const QWidget* page, const QWidget* focus)
{
    if (!focus || !page->isAncestorOf(focus) || !(focus->focusPolicy() & Qt::TabFocus)) {
        qWarning("the focus is on %s", focus ? qPrintable(focus->objectName()) : "nothing");
        return false;
    }
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(focus));
    const bool typed = iface && (iface->role() == QAccessible::EditableText || iface->state().editable);
    const bool named = iface && !iface->text(QAccessible::Name).trimmed().isEmpty();
    if (typed || !named)
        qWarning("the focus is on %s (%s)", qPrintable(focus->objectName()), typed ? "a text input" : "no name");
    return !typed && named;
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
