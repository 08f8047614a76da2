#pragma once

#include <QAccessible>
#include <QString>

class QAbstractButton;
class QWidget;

namespace vornix::toolkit {

// What the program tells screen readers beyond what Qt's own widgets say. One accessibility
// factory serves every widget that asks for a role or state here; Qt's interfaces serve the rest.
class Accessibility {
public:
    // Installs the factory once; the app and the test fixtures call it before any page is built.
    static void install();

    // The role screen readers are told for `widget` (AlertMessage, Dialog, StaticText, …).
    static void setRole(QWidget* widget, QAccessible::Role role);
    // Leaves `widget` out for screen readers: decorative icons and glyph labels.
    static void hide(QWidget* widget);
    static bool hidden(const QWidget* widget);

    // An icon-only control: its tooltip is also its accessible name.
    static void nameIcon(QWidget* control, const QString& name);

    // Makes a screen reader speak `text` now (a result, an error): `source` shows it, is an alert
    // for readers, and raises the events that Orca and Narrator act on. An empty text says nothing.
    static void announce(QWidget* source, const QString& text);

    // Ties an error text to its field: readers say it with the field. Empty removes it.
    static void describeError(QWidget* field, const QString& error);
};

}
