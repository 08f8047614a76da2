#pragma once

// Pieces the send and schedule pages share: the coloured submit button and the scrolling form
// column.

#include "screens/shared/page_forward.h"
#include "widgets/auth_card.h"
#include "widgets/list_panel.h"

#include <QColor>
#include <QString>

#include <functional>

namespace vornix::ui {

// The send and schedule pages' submit: a 50 px high PrimaryButton in `colour` with a white
// icon, running `onPressed`.
PrimaryButton* submitButton(const QString& iconName, const QString& busyLabel, const QColor& colour,
                            std::function<void()> onPressed);

// A clearScroll with its content and column, for a form.
QScrollArea* formScroll(QWidget* parent, QVBoxLayout** column);

// Removes the keyboard focus inside the window of `w`.
void dropFocus(QWidget* w);

}
