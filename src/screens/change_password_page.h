#pragma once

#include "screens/shared/account_form.h"
#include "screens/shared/page_forward.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>

#include <optional>

namespace vornix::ui {

class PrimaryButton;

// Changes the account's password: current, new, confirmation; checked here first, then sent.
// Closes itself with the message "Password changed".
class ChangePasswordPage : public AccountForm {
    Q_OBJECT
public:
    explicit ChangePasswordPage(data::Session* session, QWidget* parent = nullptr);

    void save();

private:
    void render();

    QLineEdit* m_current = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirm = nullptr;
    QCheckBox* m_show = nullptr;
};

}
