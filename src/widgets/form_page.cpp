/*
 * Builds and fills the form pages. formFrame assembles a scaffold over a centred, glass-backed
 * scroll area holding a panel and its error box, and FormFrame::addInput stacks each labelled
 * input with a hidden error line recorded under its field key. spreadFieldErrors splits a failed
 * answer into per-key messages and a box text, which FormFrame::showErrors then applies, showing
 * or hiding each line. dropKeyboardFocus moves focus off text inputs onto the first non-text
 * control in the tab chain.
 */
#include "widgets/form_page.h"

#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/labels.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vornix::ui {

QLabel* fieldErrorLabel(const QString& key)
{
    // The error line wraps so long messages break over lines, and its object name carries the
    // field key.
    QLabel* l = textLabel({}, pxFont(12), QColor(0xDC, 0x26, 0x26), {.wrap = true, .kind = LabelKind::fixed});
    l->setObjectName(QStringLiteral("fieldError_") + key);
    l->hide();
    return l;
}

void setFieldError(QLabel* label, const QString& message)
{
    label->setText(message);
    // An empty message hides the line, so a cleared error takes no space in the layout.
    label->setVisible(!message.isEmpty());
}

QString unplacedFieldErrors(const QList<QPair<QString, QString>>& errors, const QStringList& pageKeys)
{
    QStringList lines;
    for (const auto& [key, message] : errors) {
        // Messages are de-duplicated by text, not by key: two keys with the same message give one
        // line, and keys the page shows are skipped.
        if (!pageKeys.contains(key) && !message.isEmpty() && !lines.contains(message))
            lines << message;
    }
    return lines.join(u'\n');
}

void spreadFieldErrors(const QList<QPair<QString, QString>>& errors, const QString& message,
                       const QStringList& pageKeys, QMap<QString, QString>& placed, std::optional<QString>& box,
                       UnplacedErrors unplaced)
{
    for (const auto& [key, text] : errors)
        if (pageKeys.contains(key))
            placed.insert(key, text);
    // Example: errors {email:"taken", code:"bad"} with pageKeys {email} put email→"taken" in
    // `placed`; InBox gives box "bad", while Dropped leaves `rest` empty with errors present, so
    // the box is reset. No errors at all gives the general message.
    const QString rest = unplaced == UnplacedErrors::InBox ? unplacedFieldErrors(errors, pageKeys) : QString();
    if (!rest.isEmpty())
        box = rest;
    else if (errors.isEmpty())
        box = message;
    else
        box.reset();
}

namespace {

// Text inputs, and the scroll area a tap beside them gives the focus to (it has no name).
bool noRestingPlace(const QWidget* w)
{
    // An editable combo box takes typed text, so it counts as an input; a plain one is a resting
    // place.
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w);
}

}

void dropKeyboardFocus(const QWidget* within)
{
    QWidget* focus = QApplication::focusWidget();
    // Only focus inside `within` that sits on a text input or scroll area is moved; focus on any
    // other control stays put.
    if (!focus || !within->isAncestorOf(focus) || !noRestingPlace(focus))
        return;
    // Out of the text, but never onto nothing: keys and readers still have a place on the page.
    // Not a button inside an input either (the password's eye): keys it ignores reach the input.
    const auto inInput = [within](const QWidget* w) {
        for (const QWidget* p = w->parentWidget(); p && p != within; p = p->parentWidget())
            if (qobject_cast<const QLineEdit*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
                return true;
        return false;
    };
    // The first control in tab order that is neither a text input nor inside one gets focus; if
    // none exists, focus is cleared.
    for (QWidget* w : toolkit::tabChain(within)) {
        if (!noRestingPlace(w) && !inInput(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    focus->clearFocus();
}

QLineEdit* formInput(const QString& name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMinimumHeight(44);
    return edit;
}

QWidget* formBody(DashPanel* panel)
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 24);
    // Stretches of 1, 100 and 1 give the panel nearly all spare width up to its 520 px cap; beyond
    // it the side stretches share the rest equally and keep it centred.
    panel->setMaximumWidth(520);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(panel, 100);
    row->addStretch(1);
    column->addLayout(row);
    // The trailing stretch holds the panel at the top when the page is taller than the form.
    column->addStretch(1);
    return glassScroll(inner);
}

QWidget* glassScroll(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on; the background must show through
    auto* glass = new PanelGlass(0.86);
    glass->setContent(scroll);
    return glass;
}

FormFrame formFrame(QWidget* page, const QString& title, const QString& subtitle, const char* panelName)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new SmsScaffold(nullptr, DrawerPlace::other, std::nullopt, title, subtitle, page);
    layout->addWidget(scaffold);
    auto* panel = new DashPanel(20);
    panel->setObjectName(QString::fromLatin1(panelName));
    QVBoxLayout* column = panel->contentLayout();
    column->setSpacing(0);
    // Starts empty; showErrors sets its message and visibility.
    auto* box = new AlertBox(false, QString());
    box->setObjectName(QStringLiteral("errorBox"));
    column->addWidget(box);
    scaffold->setBody(formBody(panel));
    // `lines` starts empty and is filled by addInput.
    return {scaffold, column, box, {}};
}

void FormFrame::addInput(const QString& caption, QWidget* input, const QString& key, int gap)
{
    column->addWidget(new LabeledField(caption, input));
    QLabel* line = fieldErrorLabel(key);
    // showErrors reaches only the error lines recorded here, one per key.
    lines.insert(key, line);
    column->addWidget(line);
    column->addSpacing(gap);
}

void FormFrame::showErrors(const std::optional<QString>& error, const QMap<QString, QString>& fieldErrors) const
{
    errorBox->setMessage(error.value_or(QString()));
    // The box shows whenever `error` holds a value, even an empty string; only nullopt hides it.
    errorBox->setVisible(error.has_value());
    // Keys in fieldErrors with no line here are ignored; lines without an entry get an empty
    // message and hide.
    for (auto it = lines.begin(); it != lines.end(); ++it)
        setFieldError(it.value(), fieldErrors.value(it.key()));
}

}
