#pragma once

#include "screens/shared/page_forward.h"
#include "toolkit/navigator.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace vornix::data {
struct MenuItem;
struct AppNotice;
}
namespace vornix::toolkit {
class Page;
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

// The app page a service menu path leads to; `portal` for a path with no page of its own.
enum class MenuTarget {
    sendSms,         // "/sms/send"
    scheduleSms,     // "/sms/schedule"
    messageHistory,  // "/sms/history"
    systemUsers,     // "/system-users"
    senderIds,       // "/sender-ids"
    billing,         // "/finance/billings"
    analytics,       // "/analytics"
    contacts,        // "/contacts"
    contactGroups,   // "/contacts/groups"
    integrations,    // any path ending in "integrations"
    portal,          // everything else: the web-portal page
};
// The route table: the path compared exactly and case-sensitively.
MenuTarget menuTarget(const QString& path);
// The page of a menu item, by menuTarget(item.path); a target whose page is not built yet
// opens the web-portal page for the item.
toolkit::Page* pageForMenu(data::Session* session, const data::MenuItem& item);
// The pages a notice can lead to.
enum class NoticeTarget { billing, senderIds, scheduleSms, recharge, sendSms };
// The page of a notice target; a target whose page is not built yet opens the web-portal page of
// the menu path it belongs to.
toolkit::Page* pageForNotice(data::Session* session, NoticeTarget target);
// The drawer's fixed entries.
toolkit::Page* notificationsPage(data::Session* session);
toolkit::Page* profilePage(data::Session* session);
toolkit::Page* settingsPage(data::Session* session);

// `path` (as the service gives it, starting with "/") on the web portal, when the joined
// address is safe (https, or http on loopback; no user info) and stays on the base's host and
// port; else none ("could not be opened"). One trailing "/" of the base is dropped.
std::optional<QUrl> portalUrl(const QString& base, const QString& path);
// The same on the app's portal address (portalBaseUrl() of the UI services).
std::optional<QUrl> portalUrl(const QString& path);

// Pages of other parts that pages here open. Each entry is filled where its page is built (tests
// set their own); an entry left empty opens nothing, and the recharge then gives false.
struct PageRoutes {
    std::function<toolkit::Page*(data::Session*)> sendSms;
    // Pushes the recharge page; true after a successful recharge.
    std::function<QCoro::Task<bool>(const QWidget* context, data::Session*)> recharge;
    // Pushes the setup-fee payment page; resumes once it is closed, whatever its result.
    std::function<QCoro::Task<void>(const QWidget* context, data::Session*)> setupFeePayment;
    // The bell of a page's top bar, or null.
    std::function<QWidget*(data::Session*, QWidget* parent)> notificationBell;
    std::function<void(const QWidget* context, data::Session*, const data::AppNotice&)> openNotice;
};
PageRoutes& routes();

// Opens the recharge page from `page` with `open` true until it closes (a press meanwhile does
// nothing); true when a recharge went through and `page` is still shown.
QCoro::Task<bool> rechargeFrom(toolkit::Page* page, data::Session* session, bool* open);

}
