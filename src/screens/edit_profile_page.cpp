/*
 * Edits the signed-in user's name, username, email and phone and saves them through the session's
 * API. The constructor builds one input per entry of kKeys and chains them so Return moves to the
 * next field and, on the last one, saves. save reads the trimmed texts and runs the request
 * through act, which drives m_busy, the field errors and the general error that render shows. On
 * success the page closes through the navigator with the saved profile as its result.
 */
#include "screens/edit_profile_page.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "toolkit/navigator.h"
#include "widgets/focus_keep.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/form_page.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// The order here must match the captions and values built in the constructor and the indexes 0 to
// 3 that save reads; the same strings key m_fields and the per-field errors.
const QStringList kKeys{QStringLiteral("name"), QStringLiteral("username"), QStringLiteral("email"),
                        QStringLiteral("phone")};

}

EditProfilePage::EditProfilePage(data::Session* session, data::Profile profile, QWidget* parent)
    : AccountForm(session, parent)
{
    setObjectName(QStringLiteral("EditProfilePage"));
    m_form = formFrame(this, QStringLiteral("Edit profile"), {}, "editPanel");
    QVBoxLayout* column = m_form.column;
    const data::AppUser& user = profile.user;
    const QStringList captions{QStringLiteral("Full name"), QStringLiteral("Username"), QStringLiteral("Email"),
                               QStringLiteral("Phone")};
    // A missing email or phone becomes an empty field rather than being skipped, so every key
    // always gets an input.
    const QStringList values{user.name, user.username, user.email.value_or(QString()), user.phone.value_or(QString())};
    QLineEdit* previous = nullptr;
    for (int i = 0; i < kKeys.size(); ++i) {
        QLineEdit* edit = formInput(kKeys[i]);
        edit->setText(values[i]);
        if (kKeys[i] == u"phone")
            edit->setPlaceholderText(QStringLiteral("07XXXXXXXX"));
        m_fields.insert(kKeys[i], edit);
        m_form.addInput(captions[i], edit, kKeys[i], 14);
        if (previous)
            connect(previous, &QLineEdit::returnPressed, edit, [edit] { edit->setFocus(Qt::TabFocusReason); });
        previous = edit;
    }
    // After the loop previous holds the last field (phone), so Return there saves instead of
    // moving focus.
    connect(previous, &QLineEdit::returnPressed, this, [this] { save(); });
    column->addSpacing(8);
    m_button = new PrimaryButton(QStringLiteral("Save changes"), QStringLiteral("Saving..."));
    m_button->setObjectName(QStringLiteral("saveButton"));
    m_button->setOnPressed([this] { save(); });
    column->addWidget(m_button);
    render();
}

void EditProfilePage::render()
{
    m_form.showErrors(m_error, m_fieldErrors);
    m_button->setBusy(m_busy);
}

namespace {

// Saves the fields; the session's user follows at once, even when the page has gone.
QCoro::Task<data::Profile> saved(data::Session* session, QString name, QString username, QString email, QString phone)
{
    // The session's user is updated inside the task rather than in the page's done handler, so it
    // still happens when the page has closed before the answer arrives.
    data::Profile profile = co_await session->api().updateProfile(name, username, email, phone);
    session->updateUser(profile.user);
    co_return profile;
}

}

void EditProfilePage::save()
{
    // A second press or Return while a save is running is ignored.
    if (m_busy)
        return;
    keepFocusOn(m_button, this);
    data::Session* session = m_session;
    // The texts are copied into strings here and captured by value, so the request never reads the
    // widgets once it has started.
    const QString name = m_fields[kKeys[0]]->text().trimmed();
    const QString username = m_fields[kKeys[1]]->text().trimmed();
    const QString email = m_fields[kKeys[2]]->text().trimmed();
    const QString phone = m_fields[kKeys[3]]->text().trimmed();
    platform::fireAndForget(act<data::Profile>(this, m_session, {
        .call = [session, name, username, email, phone] { return saved(session, name, username, email, phone); },
        .busy = busyFlag(m_busy, [this] {
            // Old errors are cleared as the save starts, so a retry does not show the previous
            // failure beside the busy button.
            m_error.reset();
            m_fieldErrors.clear();
            render();
        }),
        .done = [this](data::Profile profile) {
            // With no navigator the profile is already stored in the session, and the page simply
            // stays open.
            if (auto* nav = navigator())
                nav->closePage(this, QVariant::fromValue(profile));
        },
        .failed = [this](std::exception_ptr failure) {
            // Errors the service ties to one of kKeys land in m_fieldErrors under that key,
            // matching the key each input was added with; the fallback text is used when a failure
            // carries no message.
            work::spreadFailure(failure, kKeys, m_fieldErrors, m_error, QStringLiteral("Something went wrong. Please try again."),
                                "Profile save", UnplacedErrors::Dropped);
            render();
        },
        // A 401 shows its message like any failure.
        .endsSession = false,
    }), "profile save");
}

}
