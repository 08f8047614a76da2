#pragma once

#include "toolkit/page.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vornix::data {
class Session;
}

namespace vornix::ui {

class AlertBox;
class PrimaryButton;

// Changes the account's password: current, new, confirmation; checked here first, then sent.
// Closes itself with the message "Password changed".
class ChangePasswordPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit ChangePasswordPage(data::Session* session, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    const QMap<QString, QString>& fieldErrors() const { return m_fieldErrors; }

    void save();

private:
    void render();

    data::Session* m_session;
    bool m_busy = false;
    std::optional<QString> m_error;
    QMap<QString, QString> m_fieldErrors;

    AlertBox* m_errorBox = nullptr;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirm = nullptr;
    QMap<QString, QLabel*> m_fieldLabels;
    QCheckBox* m_show = nullptr;
    PrimaryButton* m_button = nullptr;
};

}
