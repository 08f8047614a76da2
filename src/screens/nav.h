#pragma once

#include "toolkit/navigator.h"

#include <QString>

#include <exception>
#include <optional>

class QWidget;

namespace vornix::data {
class Session;
}

namespace vornix::ui {

// Makes `page` the only page of the navigator that encloses `context`.
void resetTo(const QWidget* context, toolkit::Page* page, toolkit::Transition transition = {});
// The dashboard, as the only page.
void openHome(const QWidget* context, data::Session* session);
// The sign-in page, or the unlock page when this device has a saved quick sign-in account.
toolkit::Page* signInPage(data::Session* session, std::optional<QString> message = std::nullopt);
void openSignIn(const QWidget* context, data::Session* session, std::optional<QString> message = std::nullopt);
// Status 401: locks the session and opens the sign-in (or unlock) page; true when it did.
// Any other error leaves everything as it is and gives false.
bool handleSessionEnded(const QWidget* context, data::Session* session, const std::exception& error);
bool handleSessionEnded(const QWidget* context, data::Session* session, std::exception_ptr error);

}
