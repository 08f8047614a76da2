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
class QVBoxLayout;
class QWidget;

namespace vornix::ui {

class AlertBox;
class DashPanel;
class SmsScaffold;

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

// Takes the keyboard focus from the text input inside `within` that holds it, which puts the
// on-screen keyboard away, and gives it to the first control of `within` that takes no text.
void dropKeyboardFocus(const QWidget* within);

// A single-line input as the forms use it.
QLineEdit* formInput(const QString& name);

// `content` in a vertical scroll area over the page background, its panels at the page's
// glass opacity.
QWidget* glassScroll(QWidget* content);

// `panel` in a scroll area, centred and at most 520 px wide, with the page's margins.
QWidget* formBody(DashPanel* panel);

// A form page's frame: `page` holds a scaffold titled `title` over a panel (named `panelName`)
// in a form body. The form's widgets go into `column`, under the red box of its errors
// ("errorBox"); `lines` keeps the error line of each input it adds.
struct FormFrame {
    SmsScaffold* scaffold = nullptr;
    QVBoxLayout* column = nullptr;
    AlertBox* errorBox = nullptr;
    QMap<QString, QLabel*> lines;

    // `input` under `caption`, its error line for `key` and `gap` px after them.
    void addInput(const QString& caption, QWidget* input, const QString& key, int gap);
    // The box shows `error`, each line its key's message; hidden while empty.
    void showErrors(const std::optional<QString>& error, const QMap<QString, QString>& fieldErrors) const;
};
FormFrame formFrame(QWidget* page, const QString& title, const QString& subtitle, const char* panelName);

}
