#pragma once

#include "toolkit/page.h"

#include <QString>
#include <optional>

namespace vornix::data {
class Session;
}

namespace vornix::ui {

// Placeholder until the real page lands.
class LoginPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit LoginPage(data::Session* session, std::optional<QString> message = std::nullopt, QWidget* parent = nullptr);

    const std::optional<QString>& message() const { return m_message; }

private:
    data::Session* m_session;
    std::optional<QString> m_message;
};

}
