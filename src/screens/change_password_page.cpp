#include "screens/change_password_page.h"

#include "screens/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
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

const QStringList kKeys{QStringLiteral("current_password"), QStringLiteral("password"),
                        QStringLiteral("password_confirmation")};

QCoro::Task<void> snack(QPointer<toolkit::OverlayHost> host, QString text)
{
    if (host)
        co_await host->showMessage(text, {.durationMs = 4000});
}

}

ChangePasswordPage::ChangePasswordPage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("ChangePasswordPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF6, 0xFB));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new SmsScaffold(nullptr, DrawerPlace::other, std::nullopt, QStringLiteral("Change password"), {}, this);
    layout->addWidget(scaffold);

    auto* panel = new DashPanel(20);
    panel->setObjectName(QStringLiteral("passwordPanel"));
    QVBoxLayout* column = panel->contentLayout();
    column->setSpacing(0);
    m_errorBox = new AlertBox(false, QString());
    m_errorBox->setObjectName(QStringLiteral("errorBox"));
    column->addWidget(m_errorBox);
    const QStringList captions{QStringLiteral("Current password"), QStringLiteral("New password"),
                               QStringLiteral("Confirm new password")};
    QLineEdit** edits[] = {&m_current, &m_new, &m_confirm};
    for (int i = 0; i < 3; ++i) {
        QLineEdit* edit = formInput(kKeys[i]);
        edit->setEchoMode(QLineEdit::Password);
        *edits[i] = edit;
        column->addWidget(new LabeledField(captions[i], edit));
        QLabel* err = fieldErrorLabel(kKeys[i]);
        m_fieldLabels.insert(kKeys[i], err);
        column->addWidget(err);
        column->addSpacing(16);
    }
    connect(m_current, &QLineEdit::returnPressed, this, [this] { m_new->setFocus(Qt::TabFocusReason); });
    connect(m_new, &QLineEdit::returnPressed, this, [this] { m_confirm->setFocus(Qt::TabFocusReason); });
    connect(m_confirm, &QLineEdit::returnPressed, this, [this] { save(); });
    m_show = new QCheckBox(QStringLiteral("Show passwords"));
    m_show->setObjectName(QStringLiteral("showPasswords"));
    m_show->setFont(pxFont(13.5));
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
    scaffold->setBody(formBody(panel));
    render();
}

void ChangePasswordPage::render()
{
    m_errorBox->setMessage(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
    for (auto it = m_fieldLabels.begin(); it != m_fieldLabels.end(); ++it)
        setFieldError(it.value(), m_fieldErrors.value(it.key()));
    const auto mode = m_show->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    for (QLineEdit* edit : {m_current, m_new, m_confirm})
        edit->setEchoMode(mode);
    m_button->setBusy(m_busy);
}

void ChangePasswordPage::save()
{
    if (m_busy)
        return;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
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
    if (m_error) {
        render();
        return;
    }
    data::ApiClient* api = &m_session->api();
    platform::fireAndForget(act<void>(this, m_session, {
        .call = [api, current, next, confirmation] { return api->changePassword(current, next, confirmation); },
        .busy = [this](bool on) {
            m_busy = on;
            if (!on)
                return;
            m_fieldErrors.clear();
            render();
        },
        .done = [this] {
            platform::fireAndForget(snack(overlays(), QStringLiteral("Password changed")), "snack");
            if (auto* nav = navigator())
                nav->closePage(this);
        },
        .failed = [this](std::exception_ptr failure) {
            if (const auto e = work::serviceError(failure)) {
                spreadFieldErrors(e->fieldErrors, e->message, kKeys, m_fieldErrors, m_error, UnplacedErrors::Dropped);
            } else {
                qWarning("Password change: failed outside the service call");
                m_error = QStringLiteral("Something went wrong. Please try again.");
            }
            render();
        },
        // A 401 shows its message like any failure.
        .endsSession = false,
    }), "password change");
}

}
