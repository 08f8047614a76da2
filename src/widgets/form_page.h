#pragma once

// Pieces shared by the account form pages (password change, profile editing, registration).

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QWidget;

namespace vornix::ui {

class DashPanel;

// The red message under an input; hidden while empty.
QLabel* fieldErrorLabel(const QString& key);
void setFieldError(QLabel* label, const QString& message);

// The messages of the field errors whose key has no input on the page, one a line, in the
// answer's order; empty when every key has its input.
QString unplacedFieldErrors(const QList<QPair<QString, QString>>& errors, const QStringList& pageKeys);

// A single-line input as the forms use it.
QLineEdit* formInput(const QString& name);

// `panel` in a scroll area, centred and at most 520 px wide, with the page's margins.
QWidget* formBody(DashPanel* panel);

}
