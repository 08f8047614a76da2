#pragma once

class QWidget;

namespace vornix::ui {

// What "put the keyboard away" means on a desktop after an action: the focus leaves the text
// input inside `within` that holds it for `control`, the control that acted, so it is never on
// nothing. Focus on any other control stays where it is.
void keepFocusOn(QWidget* control, const QWidget* within);

}
