/*
 * Widgets opt in through two dynamic properties, and one factory registered with Qt turns any
 * widget that carries either property into a RoleAccessible interface. Every other object gets a
 * null result, so Qt's own interfaces serve it. announce reuses the same role property: it marks
 * its source as an alert unless a role was already set, puts the text in the accessible name, and
 * raises events only while an assistive technology is active.
 */
#include "toolkit/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace vornix::toolkit {

namespace {

// The role is stored as an int. A valid QVariant here is enough for the factory to claim the
// widget.
constexpr const char* roleProperty = "vornixAccessibleRole";
constexpr const char* hiddenProperty = "vornixAccessibleHidden";

// A plain widget interface with the asked-for role; a hidden one reports itself invisible, so
// readers skip it while it stays on screen.
class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role, bool hidden)
        : QAccessibleWidget(widget, role)
        , m_hidden(hidden)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (m_hidden)
            s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        // Every text kind comes back empty for a hidden widget, so its name and description are
        // suppressed along with its visibility.
        if (m_hidden)
            return {};
        return QAccessibleWidget::text(t);
    }

private:
    bool m_hidden;
};

// Qt asks the factory for each object that needs an interface, and a null result passes the object
// on to Qt's built-in interfaces. For example, a widget with hidden set and no role gets a NoRole
// interface that reports itself invisible.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const bool hidden = widget->property(hiddenProperty).toBool();
    const QVariant role = widget->property(roleProperty);
    if (!hidden && !role.isValid())
        return nullptr;
    return new RoleAccessible(widget, role.isValid() ? QAccessible::Role(role.toInt()) : QAccessible::NoRole, hidden);
}

}

void Accessibility::install()
{
    // A function-local static runs its initializer once, so repeated install calls register the
    // factory only one time.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void Accessibility::setRole(QWidget* widget, QAccessible::Role role)
{
    widget->setProperty(roleProperty, int(role));
}

void Accessibility::hide(QWidget* widget)
{
    widget->setProperty(hiddenProperty, true);
    // Removing focus also keeps keyboard Tab from landing on the widget.
    widget->setFocusPolicy(Qt::NoFocus);
}

bool Accessibility::hidden(const QWidget* widget)
{
    return widget->property(hiddenProperty).toBool();
}

void Accessibility::nameIcon(QWidget* control, const QString& name)
{
    control->setToolTip(name);
    control->setAccessibleName(name);
}

void Accessibility::announce(QWidget* source, const QString& text)
{
    if (!source || text.isEmpty())
        return;
    // A role chosen earlier, such as StaticText, is kept; only an unmarked source becomes an
    // AlertMessage.
    if (!source->property(roleProperty).isValid())
        setRole(source, QAccessible::AlertMessage);
    source->setAccessibleName(text);
    // With no reader active, the name is still updated but no events are sent.
    if (!QAccessible::isActive())
        return;
    // Orca speaks an alert as it starts showing; UI Automation hears the alert and the new name.
    QAccessibleEvent shown(source, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent named(source, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void Accessibility::describeError(QWidget* field, const QString& error)
{
    if (field)
        field->setAccessibleDescription(error);
}

}
