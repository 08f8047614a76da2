#pragma once

#include <QAccessible>
#include <QHash>
#include <QString>

#include <utility>

class QAbstractButton;
class QWidget;

namespace vornix::toolkit {

// What the program tells screen readers beyond what Qt's own widgets say. One accessibility
// factory serves every widget that asks for a role or state here; Qt's interfaces serve the rest.
class Accessibility {
public:
    // Installs the factory once; the app and the test fixtures call it before any page is built
    // (setRole and hide install it too).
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


// The children of a custom accessible interface that are made only when a reader asks for them
// (rows of a painted list, segments of a control), kept by index until dropped.
class AccessibleChildren {
public:
    AccessibleChildren() = default;
    AccessibleChildren(const AccessibleChildren&) = delete;
    AccessibleChildren& operator=(const AccessibleChildren&) = delete;
    ~AccessibleChildren() { drop(); }

    // The child at `index`, made by `make` on first use.
    template <typename Make>
    QAccessibleInterface* at(int index, Make make)
    {
        if (const auto it = m_ids.constFind(index); it != m_ids.cend())
            return QAccessible::accessibleInterface(*it);
        QAccessibleInterface* child = make();
        m_ids.insert(index, QAccessible::registerAccessibleInterface(child));
        return child;
    }
    int indexOf(const QAccessibleInterface* child) const
    {
        for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    void drop()
    {
        const auto ids = std::exchange(m_ids, {});
        for (QAccessible::Id id : ids)
            QAccessible::deleteAccessibleInterface(id);
    }

private:
    QHash<int, QAccessible::Id> m_ids;
};

}
