/*
 * Builds a plain-text QLabel of the chosen kind, applying alert role, name, font, colour, wrap and
 * alignment before setting the text last.
 */
#include "widgets/labels.h"

#include "toolkit/accessibility.h"
#include "widgets/bounded_label.h"
#include "widgets/paint_cache.h"
#include "widgets/theme.h"

namespace vornix::ui {

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, const LabelOptions& options)
{
    QLabel* label = nullptr;
    switch (options.kind) {
    case LabelKind::bounded:
        label = new BoundedLabel(options.parent);
        break;
    case LabelKind::fixed:
        label = new QLabel(options.parent);
        break;
    case LabelKind::cached:
        label = new CachedLabel(options.parent);
        break;
    }
    // Before any text: readers' interfaces are made, with their role, at the first change.
    if (options.alert)
        toolkit::Accessibility::setRole(label, QAccessible::AlertMessage);
    // `name` is a Latin-1 C string; a null pointer leaves the object name unset.
    if (options.name)
        label->setObjectName(QString::fromLatin1(options.name));
    // Markup in the text is shown as written, never rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (colour.isValid())
        setTextColor(label, colour);
    if (options.wrap)
        label->setWordWrap(true);
    if (options.align)
        label->setAlignment(options.align);
    label->setText(text);
    return label;
}

}
