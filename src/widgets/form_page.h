#pragma once

// Pieces shared by the account form pages (password change, profile editing, registration).

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QWidget;

namespace vornix::ui {

class DashPanel;

// The red message under an input; hidden while empty.
QLabel* fieldErrorLabel(const QString& key);
void setFieldError(QLabel* label, const QString& message);

// The messages of the field errors whose key has no input on the page, one a line, in the
// answer's order, each text once; empty when every key has its input.
QString unplacedFieldErrors(const QList<QPair<QString, QString>>& errors, const QStringList& pageKeys);

// What a form does with the field errors under keys it has no input for.
enum class UnplacedErrors {
    InBox,    // one a line in the red box
    Dropped,  // shown nowhere: the red box is only for answers without field errors
};

// Spreads a failed answer over a form: `placed` gets the messages of the keys the page has
// inputs for; `box` the other keys' messages, one a line, when the form puts them there, else
// `message` when the answer has no field errors at all, else nothing.
void spreadFieldErrors(const QList<QPair<QString, QString>>& errors, const QString& message,
                       const QStringList& pageKeys, QMap<QString, QString>& placed, std::optional<QString>& box,
                       UnplacedErrors unplaced = UnplacedErrors::InBox);

// A single-line input as the forms use it.
QLineEdit* formInput(const QString& name);

// `content` in a vertical scroll area over the page background, its panels at the page's
// glass opacity.
QWidget* glassScroll(QWidget* content);

// `panel` in a scroll area, centred and at most 520 px wide, with the page's margins.
QWidget* formBody(DashPanel* panel);

}
