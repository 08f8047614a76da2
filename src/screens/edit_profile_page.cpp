#include "screens/edit_profile_page.h"

#include "screens/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "toolkit/navigator.h"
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

const QStringList kKeys{QStringLiteral("name"), QStringLiteral("username"), QStringLiteral("email"),
                        QStringLiteral("phone")};

}

EditProfilePage::EditProfilePage(data::Session* session, data::Profile profile, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("EditProfilePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new SmsScaffold(nullptr, DrawerPlace::other, std::nullopt, QStringLiteral("Edit profile"), {}, this);
    layout->addWidget(scaffold);

    auto* panel = new DashPanel(20);
    panel->setObjectName(QStringLiteral("editPanel"));
    QVBoxLayout* column = panel->contentLayout();
    column->setSpacing(0);
    m_errorBox = new AlertBox(false, QString());
    m_errorBox->setObjectName(QStringLiteral("errorBox"));
    column->addWidget(m_errorBox);
    const data::AppUser& user = profile.user;
    const QStringList captions{QStringLiteral("Full name"), QStringLiteral("Username"), QStringLiteral("Email"),
                               QStringLiteral("Phone")};
    const QStringList values{user.name, user.username, user.email.value_or(QString()), user.phone.value_or(QString())};
    QLineEdit* previous = nullptr;
    for (int i = 0; i < kKeys.size(); ++i) {
        QLineEdit* edit = formInput(kKeys[i]);
        edit->setText(values[i]);
        if (kKeys[i] == u"phone")
            edit->setPlaceholderText(QStringLiteral("07XXXXXXXX"));
        m_fields.insert(kKeys[i], edit);
        column->addWidget(new LabeledField(captions[i], edit));
        QLabel* err = fieldErrorLabel(kKeys[i]);
        m_fieldLabels.insert(kKeys[i], err);
        column->addWidget(err);
        column->addSpacing(14);
        if (previous)
            connect(previous, &QLineEdit::returnPressed, edit, [edit] { edit->setFocus(Qt::TabFocusReason); });
        previous = edit;
    }
    connect(previous, &QLineEdit::returnPressed, this, [this] { save(); });
    column->addSpacing(8);
    m_button = new PrimaryButton(QStringLiteral("Save changes"), QStringLiteral("Saving..."));
    m_button->setObjectName(QStringLiteral("saveButton"));
    m_button->setOnPressed([this] { save(); });
    column->addWidget(m_button);
    scaffold->setBody(formBody(panel));
    render();
}

void EditProfilePage::render()
{
    m_errorBox->setMessage(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
    for (auto it = m_fieldLabels.begin(); it != m_fieldLabels.end(); ++it)
        setFieldError(it.value(), m_fieldErrors.value(it.key()));
    m_button->setBusy(m_busy);
}

namespace {

// Saves the fields; the session's user follows at once, even when the page has gone.
QCoro::Task<data::Profile> saved(data::Session* session, QString name, QString username, QString email, QString phone)
{
    data::Profile profile = co_await session->api().updateProfile(name, username, email, phone);
    session->updateUser(profile.user);
    co_return profile;
}

}

void EditProfilePage::save()
{
    if (m_busy)
        return;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    data::Session* session = m_session;
    const QString name = m_fields[kKeys[0]]->text().trimmed();
    const QString username = m_fields[kKeys[1]]->text().trimmed();
    const QString email = m_fields[kKeys[2]]->text().trimmed();
    const QString phone = m_fields[kKeys[3]]->text().trimmed();
    platform::fireAndForget(act<data::Profile>(this, m_session, {
        .call = [session, name, username, email, phone] { return saved(session, name, username, email, phone); },
        .busy = [this](bool on) {
            m_busy = on;
            if (!on)
                return;
            m_error.reset();
            m_fieldErrors.clear();
            render();
        },
        .done = [this](data::Profile profile) {
            if (auto* nav = navigator())
                nav->closePage(this, QVariant::fromValue(profile));
        },
        .failed = [this](std::exception_ptr failure) {
            if (const auto e = work::serviceError(failure)) {
                spreadFieldErrors(e->fieldErrors, e->message, kKeys, m_fieldErrors, m_error, UnplacedErrors::Dropped);
            } else {
                qWarning("Profile save: the answer could not be read");
                m_error = QStringLiteral("Something went wrong. Please try again.");
            }
            render();
        },
        // A 401 shows its message like any failure.
        .endsSession = false,
    }), "profile save");
}

}
