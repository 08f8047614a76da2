#include "toolkit/accessibility.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace vornix::toolkit {

namespace {

constexpr const char* roleProperty = "vornixAccessibleRole";
constexpr const char* hiddenProperty = "vornixAccessibleHidden";

bool isHidden(const QObject* widget) { return widget->property(hiddenProperty).toBool(); }

// A plain widget interface with the asked-for role. It reads the role and the hidden mark each
// time, so later calls take effect on an interface a reader already holds. A hidden one reports
// itself invisible and nameless, so readers skip it while it stays on screen.
class RoleAccessible : public QAccessibleWidget {
public:
    explicit RoleAccessible(QWidget* widget)
        : QAccessibleWidget(widget)
    {
    }
    QAccessible::Role role() const override
    {
        const QVariant role = object()->property(roleProperty);
        return role.isValid() ? QAccessible::Role(role.toInt()) : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (isHidden(object()))
            s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (isHidden(object()))
            return {};
        QString text = QAccessibleWidget::text(t);
        // A message label without a name of its own says what it shows.
        if (t == QAccessible::Name && text.isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(object()))
                text = label->text();
        return text;
    }
};

// The buttons Qt puts inside a line edit (its clear button, its actions) come without a name:
// they are named after their action, the clear button "Clear".
class LineEditButton : public QAccessibleWidget {
public:
    explicit LineEditButton(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !text.isEmpty())
            return text;
        const QAction* action = static_cast<QToolButton*>(widget())->defaultAction();
        if (action && action->objectName() != u"_q_qlineeditclearaction")
            text = action->toolTip().isEmpty() ? action->text() : action->toolTip();
        return text.isEmpty() ? QStringLiteral("Clear") : text;
    }
    QStringList actionNames() const override
    {
        return {pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && widget()->isEnabled())
            static_cast<QToolButton*>(widget())->click();
    }
};

bool wantsOurs(const QObject* widget) { return isHidden(widget) || widget->property(roleProperty).isValid(); }

QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (auto* button = qobject_cast<QToolButton*>(widget); button && object->inherits("QLineEditIconButton"))
        return new LineEditButton(button);
    if (!wantsOurs(widget))
        return nullptr;
    return new RoleAccessible(widget);
}

// QAccessible keeps the first interface made for an object: one Qt made before the role or the
// mark was set is dropped, so the next query gets ours. Readers are told of the swap.
void replaceCached(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface || dynamic_cast<RoleAccessible*>(iface))
        return;
    if (QAccessible::isActive()) {
        QAccessibleEvent gone(iface, QAccessible::ObjectDestroyed);
        QAccessible::updateAccessibility(&gone);
    }
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    if (QAccessible::isActive()) {
        QAccessibleEvent made(widget, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&made);
    }
}

}

void Accessibility::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void Accessibility::setRole(QWidget* widget, QAccessible::Role role)
{
    if (!widget)
        return;
    install();
    widget->setProperty(roleProperty, int(role));
    replaceCached(widget);
}

void Accessibility::hide(QWidget* widget)
{
    if (!widget)
        return;
    install();
    widget->setProperty(hiddenProperty, true);
    widget->setFocusPolicy(Qt::NoFocus);
    replaceCached(widget);
}

bool Accessibility::hidden(const QWidget* widget)
{
    return widget && isHidden(widget);
}

void Accessibility::nameIcon(QWidget* control, const QString& name)
{
    control->setToolTip(name);
    control->setAccessibleName(name);
}

// Linux (AT-SPI): Qt's bridge turns ObjectShow into "state-changed:showing", which Orca speaks
// for an object of role alert; it passes NameChanged on as a property change and drops Alert.
// A source still hidden gets its show event from Qt when it is shown.
// Windows (UI Automation): Qt 6.4's bridge raises no event a reader speaks for text that has no
// focus; Alert plays the system's alert sound and the alert role makes the element a dialog
// window with the text as its name, which Narrator reads when the user reaches it.
void Accessibility::announce(QWidget* source, const QString& text)
{
    if (!source || text.isEmpty())
        return;
    if (source->property(roleProperty).toInt() != int(QAccessible::AlertMessage))
        setRole(source, QAccessible::AlertMessage);
    source->setAccessibleName(text);  // raises NameChanged when the text is new
    if (!QAccessible::isActive() || !source->isVisible())
        return;
    QAccessibleEvent shown(source, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent alert(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void Accessibility::describeError(QWidget* field, const QString& error)
{
    if (field)
        field->setAccessibleDescription(error);
}

}
