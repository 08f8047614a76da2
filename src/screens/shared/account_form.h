#pragma once

#include "screens/shared/page_forward.h"
#include "toolkit/page.h"
#include "widgets/form_page.h"

#include <QMap>
#include <QString>

#include <optional>

namespace vornix::ui {

class PrimaryButton;

// A page with one form that it saves (password change, profile edit, system user): what the
// last save left, shown in its frame.
class AccountForm : public toolkit::Page {
    Q_OBJECT
public:
    bool isBusy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    const QMap<QString, QString>& fieldErrors() const { return m_fieldErrors; }

protected:
    AccountForm(data::Session* session, QWidget* parent) : toolkit::Page(parent), m_session(session) {}

    data::Session* m_session;
    bool m_busy = false;
    std::optional<QString> m_error;
    QMap<QString, QString> m_fieldErrors;
    FormFrame m_form;
    PrimaryButton* m_button = nullptr;
};

}
