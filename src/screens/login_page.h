#pragma once

#include "screens/shared/page_forward.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QPushButton;
class QToolButton;

namespace vornix::ui {

class AuthScaffold;
class PrimaryButton;

// The password sign-in page. After a sign-in the whole stack becomes the PIN set-up page
// (this device still needs quick sign-in) or the dashboard. `message` shows in a green box
// until the first attempt.
class LoginPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit LoginPage(data::Session* session, std::optional<QString> message = std::nullopt, QWidget* parent = nullptr);
    // `username` fills the username field (the registration page passes the new account's).
    LoginPage(data::Session* session, std::optional<QString> message, std::optional<QString> username,
              QWidget* parent = nullptr);

    const std::optional<QString>& message() const { return m_message; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }

    // What a failed sign-in shows.
    static QString errorText(const data::ApiException& error);
    // When `error` says this device's quick sign-in is gone (the session has dropped its data),
    // makes this page, with the error's message, the only page of `context`'s navigator; true
    // when it did.
    static bool openWhenDeviceGone(const QWidget* context, data::Session* session, const data::ApiException& error);

private:
    void build();
    void render();
    void togglePassword();
    void forgotPassword();
    void backToPin();
    void openRegister();
    void login();

    data::Session* m_session;
    std::optional<QString> m_message;
    std::optional<QString> m_notice;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_showPassword = false;

    AuthScaffold* m_scaffold = nullptr;
    AlertBox* m_noticeBox = nullptr;
    AlertBox* m_errorBox = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton* m_forgot = nullptr;
    PrimaryButton* m_signIn = nullptr;
    QPushButton* m_backToPin = nullptr;
    QPushButton* m_register = nullptr;
};

}
