/*
 * Builds a three-field password form on the account form base, checks the input locally, then
 * sends it through the session's API client. The constructor creates the current, new and
 * confirmation inputs under their service keys. It chains Return from each field to the next, and
 * the last one ends at save(). render() is the one place that pushes state to the widgets: the
 * general and per-field errors, the echo mode from the checkbox, and the button's busy look.
 * save() validates, then hands the request to act(), whose busy, done and failed handlers change
 * m_busy, m_fieldErrors and m_error and call render() again.
 */
#include "screens/change_password_page.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/focus_keep.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/form_page.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// Service field keys in the same order as the inputs and captions; the constructor indexes all
// three lists with one i, and spreadFailure uses them to put a failure's per-field messages under
// the matching input.
const QStringList kKeys{QStringLiteral("current_password"), QStringLiteral("password"),
                        QStringLiteral("password_confirmation")};

// The host is held as a QPointer so that a host destroyed before this runs reads as null and
// nothing is shown; the message stays up for 4000 ms.
QCoro::Task<void> snack(QPointer<toolkit::OverlayHost> host, QString text)
{
    if (host)
        co_await host->showMessage(text, {.durationMs = 4000});
}

}

ChangePasswordPage::ChangePasswordPage(data::Session* session, QWidget* parent)
    : AccountForm(session, parent)
{
    setObjectName(QStringLiteral("ChangePasswordPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colors::plainPage);
    setPalette(pal);
    m_form = formFrame(this, QStringLiteral("Change password"), {}, "passwordPanel");
    QVBoxLayout* column = m_form.column;
    const QStringList captions{QStringLiteral("Current password"), QStringLiteral("New password"),
                               QStringLiteral("Confirm new password")};
    QLineEdit** edits[] = {&m_current, &m_new, &m_confirm};
    // i runs 0..2 over kKeys, captions and edits together, so the three lists must keep the same
    // order; each new edit is written into its member through the pointer in edits.
    for (int i = 0; i < 3; ++i) {
        QLineEdit* edit = formInput(kKeys[i]);
        // render() at the end of the constructor sets the echo mode again from the checkbox, so
        // this only matters until then.
        edit->setEchoMode(QLineEdit::Password);
        *edits[i] = edit;
        m_form.addInput(captions[i], edit, kKeys[i], 16);
    }
    connect(m_current, &QLineEdit::returnPressed, this, [this] { m_new->setFocus(Qt::TabFocusReason); });
    connect(m_new, &QLineEdit::returnPressed, this, [this] { m_confirm->setFocus(Qt::TabFocusReason); });
    // Return in the last field submits, the same as pressing the button.
    connect(m_confirm, &QLineEdit::returnPressed, this, [this] { save(); });
    m_show = new QCheckBox(QStringLiteral("Show passwords"));
    m_show->setObjectName(QStringLiteral("showPasswords"));
    m_show->setFont(pxFont(13.5));
    // Toggling re-runs render(), which switches the echo mode of all three inputs at once.
    connect(m_show, &QCheckBox::toggled, this, [this] { render(); });
    column->addWidget(m_show);
    column->addSpacing(8);
    auto* note = new QLabel(QStringLiteral("You will be signed out on your other devices."));
    note->setObjectName(QStringLiteral("passwordNote"));
    note->setWordWrap(true);
    note->setFont(pxFont(12));
    setTextColor(note, colors::grey);
    column->addWidget(note);
    column->addSpacing(16);
    m_button = new PrimaryButton(QStringLiteral("Change password"), QStringLiteral("Saving..."));
    m_button->setObjectName(QStringLiteral("changePasswordButton"));
    m_button->setOnPressed([this] { save(); });
    column->addWidget(m_button);
    // render() uses m_show and m_button, so it can only run once both exist.
    render();
}

void ChangePasswordPage::render()
{
    m_form.showErrors(m_error, m_fieldErrors);
    const auto mode = m_show->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    for (QLineEdit* edit : {m_current, m_new, m_confirm})
        edit->setEchoMode(mode);
    m_button->setBusy(m_busy);
}

void ChangePasswordPage::save()
{
    // A second press while a request is out is ignored; m_busy is set through the busy handler
    // given to act().
    if (m_busy)
        return;
    keepFocusOn(m_button, this);
    const QString current = m_current->text();
    const QString next = m_new->text();
    const QString confirmation = m_confirm->text();
    // As typed: blanks are characters of a password.
    if (current.isEmpty() || next.isEmpty())
        m_error = QStringLiteral("Fill in all the fields.");
    else if (next.size() < 6)
        m_error = QStringLiteral("New password must be at least 6 characters.");
    else if (confirmation != next)
        m_error = QStringLiteral("New passwords do not match.");
    else
        m_error.reset();
    // When a local check fails, nothing is sent and only the general error changes; field errors
    // from an earlier service answer stay as they were.
    if (m_error) {
        render();
        return;
    }
    // The call lambda captures the API pointer and copies of the three texts rather than reading
    // them from the page later.
    data::ApiClient* api = &m_session->api();
    platform::fireAndForget(act<void>(this, m_session, {
        .call = [api, current, next, confirmation] { return api->changePassword(current, next, confirmation); },
        .busy = busyFlag(m_busy, [this] { m_fieldErrors.clear(); render(); }),
        .done = [this] {
            // The message runs on its own through fireAndForget, so closing the page does not wait
            // for it.
            platform::fireAndForget(snack(overlays(), QStringLiteral("Password changed")), "snack");
            if (auto* nav = navigator())
                nav->closePage(this);
        },
        .failed = [this](std::exception_ptr failure) {
            // spreadFailure splits the failure over kKeys into m_fieldErrors and m_error, falling
            // back to the given text when it has nothing to show.
            work::spreadFailure(failure, kKeys, m_fieldErrors, m_error, QStringLiteral("Something went wrong. Please try again."),
                                "Password change", UnplacedErrors::Dropped);
            render();
        },
        // A 401 shows its message like any failure.
        .endsSession = false,
    }), "password change");
}

}
