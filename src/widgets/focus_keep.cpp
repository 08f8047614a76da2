/*
 * Takes keyboard focus off a text input inside `within` after an action, giving it to `control`
 * when that can take focus, else clearing it.
 */
#include "widgets/focus_keep.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace vornix::ui {

void keepFocusOn(QWidget* control, const QWidget* within)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !within || !within->isAncestorOf(focus))
        return;
    const bool typing = qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
                        || qobject_cast<QTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus);
    if (!typing)
        return;
    // A hidden or NoFocus control cannot take focus, so the input just loses it.
    if (control && control->isVisible() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
    else
        focus->clearFocus();
}

}
