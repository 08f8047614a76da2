/*
 * Routes between pages: it builds the page for a menu path, a notice or a drawer entry, resets the
 * navigator to the dashboard or the sign-in page, turns a 401 into a locked session and a sign-in
 * page, and checks portal addresses before they are opened. Two tables let other parts open pages
 * without including them: the drawer's routes are filled during static initialization, and
 * routes() builds the page routes on its first call. rechargeFrom uses a caller's flag so only one
 * recharge page opens at a time.
 */
#include "screens/shared/nav.h"

#include "data/api_client.h"
#include "data/models.h"
#include "data/session.h"
#include "platform/safe_url.h"
#include "screens/analytics_page.h"
#include "screens/billing_page.h"
#include "screens/contact_groups_page.h"
#include "screens/contacts_page.h"
#include "screens/dashboard_page.h"
#include "screens/integrations_page.h"
#include "screens/login_page.h"
#include "screens/message_history_page.h"
#include "screens/notifications_page.h"
#include "screens/shared/page_work.h"
#include "screens/portal_page.h"
#include "screens/profile_page.h"
#include "screens/recharge_page.h"
#include "screens/schedule_sms_page.h"
#include "screens/send_sms_page.h"
#include "screens/sender_id_payment_page.h"
#include "screens/sender_ids_page.h"
#include "screens/settings_page.h"
#include "screens/system_users_page.h"
#include "screens/unlock_page.h"
#include "toolkit/navigator.h"
#include "widgets/app_drawer.h"
#include "widgets/ui_services.h"

namespace vornix::ui {

void resetTo(const QWidget* context, toolkit::Page* page, toolkit::Transition transition)
{
    if (auto* nav = toolkit::Navigator::of(context)) {
        nav->resetTo(page, transition);
    } else {
        // No navigator encloses the context, so nothing would take ownership of the new page: it
        // is deleted.
        delete page;
    }
}

void openHome(const QWidget* context, data::Session* session)
{
    resetTo(context, new DashboardPage(session));
}

toolkit::Page* signInPage(data::Session* session, std::optional<QString> message)
{
    // No saved quick sign-in account means the full login page; otherwise the unlock page.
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
    // Only an ApiException with status 401 ends the session; other exceptions and statuses are
    // left to the caller.
    if (!api || api->status != 401)
        return false;
    session->lock();
    openSignIn(context, session);
    return true;
}

bool handleSessionEnded(const QWidget* context, data::Session* session, std::exception_ptr error)
{
    const std::optional<data::ApiException> e = work::serviceError(error);
    // serviceError gives none for a failure outside the service call, which therefore returns
    // false.
    return e && handleSessionEnded(context, session, *e);
}

MenuTarget menuTarget(const QString& path)
{
    struct Row {
        QStringView path;
        MenuTarget target;
    };
    static constexpr Row rows[] = {
        {u"/sms/send", MenuTarget::sendSms},
        {u"/sms/schedule", MenuTarget::scheduleSms},
        {u"/sms/history", MenuTarget::messageHistory},
        {u"/system-users", MenuTarget::systemUsers},
        {u"/sender-ids", MenuTarget::senderIds},
        {u"/finance/billings", MenuTarget::billing},
        {u"/analytics", MenuTarget::analytics},
        {u"/contacts", MenuTarget::contacts},
        {u"/contacts/groups", MenuTarget::contactGroups},
    };
    // Exact, case-sensitive comparison: "/contacts/" or "/SMS/send" matches no row and, not ending
    // in "integrations", opens the portal.
    for (const Row& row : rows) {
        if (path == row.path)
            return row.target;
    }
    // Checked only after the table, so any path ending in "integrations", such as
    // "/settings/integrations", gets the integrations page, while "/integrations/" does not.
    if (path.endsWith(QLatin1String("integrations")))
        return MenuTarget::integrations;
    return MenuTarget::portal;
}

toolkit::Page* pageForMenu(data::Session* session, const data::MenuItem& item)
{
    // Each row gets its page as the page lands; until then the web portal stands in.
    switch (menuTarget(item.path)) {
    case MenuTarget::contacts:
        return new ContactsPage(session);
    case MenuTarget::contactGroups:
        return new ContactGroupsPage(session);
    case MenuTarget::senderIds:
        return new SenderIdsPage(session);
    case MenuTarget::sendSms:
        return new SendSmsPage(session);
    case MenuTarget::scheduleSms:
        return new ScheduleSmsPage(session);
    case MenuTarget::billing:
        return new BillingPage(session);
    case MenuTarget::analytics:
        return new AnalyticsPage(session);
    case MenuTarget::messageHistory:
        return new MessageHistoryPage(session);
    case MenuTarget::systemUsers:
        return new SystemUsersPage(session);
    case MenuTarget::integrations:
        // Many paths lead here, so the page is given the item's full path.
        return new IntegrationsPage(session, item.path);
    case MenuTarget::portal:
        break;
    }
    // Paths with no page of their own open the web portal for the item.
    return new PortalPage(session, item);
}

toolkit::Page* pageForNotice(data::Session* session, NoticeTarget target)
{
    switch (target) {
    case NoticeTarget::senderIds:
        return new SenderIdsPage(session);
    case NoticeTarget::scheduleSms:
        return new ScheduleSmsPage(session);
    case NoticeTarget::sendSms:
        return new SendSmsPage(session);
    case NoticeTarget::recharge:
        return new RechargePage(session);
    case NoticeTarget::billing:
        break;
    }
    // Billing, like any target without its own case, opens the billing page.
    return new BillingPage(session);
}

toolkit::Page* notificationsPage(data::Session* session)
{
    return new NotificationsPage(session);
}

toolkit::Page* profilePage(data::Session* session)
{
    return new ProfilePage(session);
}

toolkit::Page* settingsPage(data::Session* session)
{
    return new SettingsPage(session);
}

std::optional<QUrl> portalUrl(const QString& base, const QString& path)
{
    const QUrl origin(base);
    // An unsafe base gives none before anything is joined.
    if (!platform::isSafeAddress(origin))
        return std::nullopt;
    QString joined = base;
    if (joined.endsWith(u'/'))
        joined.chop(1);
    // Joined as text: the path's query and fragment pass through as the service wrote them.
    const QUrl url(joined + path);
    // The joined address is checked again, since the path can change it, and must keep the base's
    // origin.
    if (!platform::isSafeAddress(url) || !platform::isSameOrigin(origin, url))
        return std::nullopt;
    return url;
}

std::optional<QUrl> portalUrl(const QString& path)
{
    return portalUrl(portalBaseUrl(), path);
}

namespace {

// The drawer knows no pages: its entries lead where this table says.
const bool drawerRoutesSet = [] {
    // Runs once during static initialization; drawerRoutesSet exists only to make that happen.
    DrawerRoutes& r = drawerRoutes();
    r.notifications = &notificationsPage;
    r.profile = &profilePage;
    r.settings = &settingsPage;
    r.menuItem = &pageForMenu;
    r.home = &openHome;
    // Wrapped in a lambda because openSignIn takes a third, defaulted parameter that a
    // two-argument route can't pass.
    r.signIn = [](const QWidget* context, data::Session* session) { openSignIn(context, session); };
    return true;
}();

}

PageRoutes& routes()
{
    // The pages built so far; the others stay empty until they land.
    static PageRoutes table = [] {
        PageRoutes t;
        t.sendSms = [](data::Session* session) -> toolkit::Page* { return new SendSmsPage(session); };
        t.recharge = &RechargePage::open;
        t.setupFeePayment = &SenderIdPaymentPage::openSetupFee;
        t.notificationBell = [](data::Session* session, QWidget* parent) -> QWidget* {
            return new NotificationBell(session, parent);
        };
        t.openNotice = [](const QWidget* context, data::Session* session, const data::AppNotice& notice) {
            openNotice(context, session, notice);
        };
        return t;
    }();
    return table;
}

QCoro::Task<bool> rechargeFrom(toolkit::Page* from, data::Session* session, bool* open)
{
    const QPointer<toolkit::Page> page(from);
    // A page already gone, a recharge page already open or no recharge route gives false without
    // opening anything.
    if (!page || *open || !routes().recharge)
        co_return false;
    *open = true;
    const bool recharged = co_await routes().recharge(page, session);
    // If the page was deleted during the recharge, false is returned and *open is left set.
    if (!page)
        co_return false;
    *open = false;
    // True only when the recharge went through and the page is still on the stack.
    co_return recharged && page->mounted();
}

}
