#include "screens/nav.h"

#include "data/api_client.h"
#include "data/session.h"
#include "screens/home_page.h"
#include "screens/login_page.h"
#include "screens/unlock_page.h"
#include "toolkit/navigator.h"

namespace vornix::ui {

void resetTo(const QWidget* context, toolkit::Page* page, toolkit::Transition transition)
{
    if (auto* nav = toolkit::Navigator::of(context)) {
        nav->resetTo(page, transition);
    } else {
        delete page;
    }
}

void openHome(const QWidget* context, data::Session* session)
{
    resetTo(context, new HomePage(session));
}

toolkit::Page* signInPage(data::Session* session, std::optional<QString> message)
{
    if (!session->savedAccount())
        return new LoginPage(session, std::move(message));
    return new UnlockPage(session, std::move(message));
}

void openSignIn(const QWidget* context, data::Session* session, std::optional<QString> message)
{
    resetTo(context, signInPage(session, std::move(message)));
}

bool handleSessionEnded(const QWidget* context, data::Session* session, const std::exception& error)
{
    const auto* api = dynamic_cast<const data::ApiException*>(&error);
    if (!api || api->status != 401)
        return false;
    session->lock();
    openSignIn(context, session);
    return true;
}

bool handleSessionEnded(const QWidget* context, data::Session* session, std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return handleSessionEnded(context, session, e);
    } catch (...) {
    }
    return false;
}

}
