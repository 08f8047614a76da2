#include "screens/login_page.h"

namespace vornix::ui {

LoginPage::LoginPage(data::Session* session, std::optional<QString> message, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
    , m_message(std::move(message))
{
    setObjectName(QStringLiteral("LoginPage"));
}

}
