/*
 * Provides small builders for form pages. They make a coloured, pressable submit button with an
 * icon. They make a scroll area whose content column carries the page margins and is passed back
 * through an out-parameter. They also clear the keyboard focus in a widget's window.
 */
#include "screens/shared/sms_form.h"

#include "widgets/layouts.h"
#include "widgets/list_panel.h"

#include "toolkit/icons.h"
#include "widgets/pin_pad.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornix::ui {

PrimaryButton* submitButton(const QString& iconName, const QString& busyLabel, const QColor& colour,
                            std::function<void()> onPressed)
{
    // The button gets an empty label, and the icon set next stands in its place.
    auto* button = new PrimaryButton(QString(), busyLabel);
    button->setIconName(iconName);
    button->setColour(colour);
    button->setMinimumHeight(50);
    button->setOnPressed(std::move(onPressed));
    return button;
}

QScrollArea* formScroll(QWidget* parent, QVBoxLayout** column)
{
    QScrollArea* scroll = clearScroll();
    scroll->setParent(parent);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("formContent"));
    auto* layout = layoutOn<QVBoxLayout>(content, {16, 16, 16, 24}, 14);
    scroll->setWidget(content);
    // setWidget turns the content's fill on, which hid the page's backdrop.
    content->setAutoFillBackground(false);
    *column = layout;
    return scroll;
}

void dropFocus(QWidget* w)
{
    // Clears whatever holds the focus in w's window, even when it lies outside w; if nothing holds
    // focus, nothing happens.
    if (QWidget* focused = w->window()->focusWidget())
        focused->clearFocus();
}

}
