#pragma once

// Driving pages by key events alone, as a keyboard user does.

#include "widgets/pin_pad.h"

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

}
