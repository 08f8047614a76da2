// Menus, profile, password, API credentials, system users and notices.

#include "router.h"
#include "routes_common.h"

#include <QRegularExpression>

namespace vornix::sandbox {
namespace {

// `itemId` is shared across calls, so item ids keep counting through every section.
Json menuSection(int id, const char* name, std::initializer_list<std::pair<const char*, const char*>> items, int& itemId)
{
    Json menus = Json::array();
    for (const auto& [label, path] : items)
        menus.push_back(Json{{"id", ++itemId}, {"name", label}, {"path", path}});
    return Json{{"id", id}, {"name", name}, {"menus", menus}};
}

Response menus(Call&)
{
    // The first item gets 101. The seventeen items below run from 101 to 117.
    int item = 100;
    Json out = Json::array();
    out.push_back(menuSection(1, "Dashboard", {{"Dashboard", "/dashboard"}}, item));
    out.push_back(menuSection(2, "SMS", {{"Send SMS", "/sms/send"},
                                         {"Schedule SMS", "/sms/schedule"},
                                         {"Message History", "/sms/history"},
                                         {"Campaign Reports", "/sms/campaigns"}},
                              item));
    out.push_back(menuSection(3, "Contacts", {{"Contacts", "/contacts"}, {"Contact Groups", "/contacts/groups"}}, item));
    out.push_back(menuSection(4, "Analytics", {{"Analytics", "/analytics"}, {"Delivery Reports", "/reports/delivery"}}, item));
    out.push_back(menuSection(5, "Finance", {{"Billing", "/finance/billings"},
                                             {"Invoices", "/finance/invoices"},
                                             {"Payment History", "/finance/payments"}},
                              item));
    out.push_back(menuSection(6, "Administration", {{"Sender IDs", "/sender-ids"},
                                                    {"System Users", "/system-users"},
                                                    {"Audit Log", "/administration/audit-log"}},
                              item));
    out.push_back(menuSection(7, "Settings", {{"SMS Integrations", "/settings/sms-integrations"},
                                              {"Account Settings", "/settings/account"}},
                              item));
    return Response::json(out);
}

Response profile(Call& call)
{
    return Response::json(profileJson(*call.customer, *call.user));
}

// Checks of the fields that a profile and a system user share.
void checkPerson(State& state, const User* self, const QString& name, const QString& username, const QString& email,
                 const QString& phone, FieldErrors& errors)
{
    // Anchored, so the whole username must be 3 to 30 letters, digits, '_', '.' or '-'.
    // Registration uses its own, stricter rule.
    static const QRegularExpression usernamePattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]{3,30}")));
    if (name.isEmpty())
        errors.add(QStringLiteral("name"), QStringLiteral("The name field is required."));
    else if (name.size() > 100)
        errors.add(QStringLiteral("name"), QStringLiteral("The name must not be greater than 100 characters."));
    // Uniqueness is only checked for a valid email, case-insensitively. `self` is skipped so that
    // keeping one's own address passes.
    if (!isEmail(email))
        errors.add(QStringLiteral("email"), QStringLiteral("The email must be a valid email address."));
    else
        for (const User& u : state.users)
            if (&u != self && u.email.compare(email, Qt::CaseInsensitive) == 0) {
                errors.add(QStringLiteral("email"), QStringLiteral("The email has already been taken."));
                break;
            }
    if (username.isEmpty())
        errors.add(QStringLiteral("username"), QStringLiteral("The username field is required."));
    else if (!usernamePattern.match(username).hasMatch())
        errors.add(QStringLiteral("username"), QStringLiteral("The username may only hold letters, numbers, dots, dashes and underscores."));
    else if (User* other = state.userByUsername(username); other && other != self)
        errors.add(QStringLiteral("username"), QStringLiteral("The username has already been taken."));
    // The phone is optional here; `saveSystemUser` adds its own required check.
    if (!phone.isEmpty() && !isLocalMobile(phone))
        errors.add(QStringLiteral("phone"), QStringLiteral("The phone must be a mobile number such as 0771234567."));
}

// Everything is validated before anything is written, so a refused request leaves the user
// unchanged.
Response updateProfile(Call& call)
{
    const Json& body = call.request.json;
    const QString name = textOr(body, "name").trimmed();
    const QString username = textOr(body, "username").trimmed();
    const QString email = textOr(body, "email").trimmed();
    const QString phone = textOr(body, "phone").trimmed();
    FieldErrors errors;
    checkPerson(call.state, call.user, name, username, email, phone, errors);
    if (!errors.empty())
        return errors.response();
    call.user->name = name;
    call.user->username = username;
    call.user->email = email;
    call.user->phone = phone;
    Json out = profileJson(*call.customer, *call.user);
    out["message"] = "Profile updated.";
    return Response::json(out);
}

Response changePassword(Call& call)
{
    const Json& body = call.request.json;
    const QString current = textOr(body, "current_password");
    const QString password = textOr(body, "password");
    const QString confirmation = textOr(body, "password_confirmation");
    FieldErrors errors;
    // An empty current password gets "required" without a hash check; otherwise the stored hash
    // decides.
    if (current.isEmpty())
        errors.add(QStringLiteral("current_password"), QStringLiteral("The current password field is required."));
    else if (!call.state.checkPassword(*call.user, current))
        errors.add(QStringLiteral("current_password"), QStringLiteral("The current password is incorrect."));
    // The checks run in order and stop at the first failure. For example, "abc" fails on length,
    // and the confirmation is never compared.
    if (password.size() < 6)
        errors.add(QStringLiteral("password"), QStringLiteral("The password must be at least 6 characters."));
    else if (password != confirmation)
        errors.add(QStringLiteral("password"), QStringLiteral("The password confirmation does not match."));
    else if (password == current)
        errors.add(QStringLiteral("password"), QStringLiteral("The new password must be different from the current one."));
    if (!errors.empty())
        return errors.response();
    // The reset flag is cleared because the user has now chosen a password.
    call.state.setPassword(*call.user, password);
    call.user->passwordResetRequired = false;
    // The user's other sessions end; the caller's stays, and so do the registered devices.
    for (auto it = call.state.sessions.begin(); it != call.state.sessions.end();) {
        // `erase` returns the next iterator, which keeps the loop valid while entries are removed.
        if (it->second.userId == call.user->id && it->first != call.token)
            it = call.state.sessions.erase(it);
        else
            ++it;
    }
    return Response::message(QStringLiteral("Password changed."));
}

Response integration(Call& call)
{
    // The user id is derived from the customer id; customer 3 gives 3017.
    return Response::json(Json{{"user_id", call.customer->id * 1000 + 17}, {"api_key", std8(call.customer->apiKey)}});
}

Response regenerateKey(Call& call)
{
    // The new key replaces the stored one, so only the key in this answer is kept.
    call.customer->apiKey = QStringLiteral("lsk_") + QString::fromLatin1(State::randomToken(16));
    return Response::json(Json{{"message", "A new API key was created. The old key no longer works."},
                               {"api_key", std8(call.customer->apiKey)}});
}

Json systemUserJson(const User& u)
{
    Json out = userJson(u);
    out["email"] = std8(u.email);
    out["phone"] = std8(u.phone);
    out["status"] = std8(u.status);
    // Sent as 1 or 0 rather than as a JSON boolean.
    out["password_reset_required"] = u.passwordResetRequired ? 1 : 0;
    out["created_at"] = isoOrNull(u.createdAt);
    return out;
}

Response systemUsers(Call& call)
{
    Json data = Json::array();
    for (const User& u : call.state.users)
        if (u.customerId == call.customer->id)
            data.push_back(systemUserJson(u));
    // `max` is the customer's user limit and `me` the caller's id, so a client can show the limit
    // and mark its own row.
    return Response::json(Json{{"data", data}, {"max", call.customer->maxUsers}, {"me", call.user->id}});
}

Response saveSystemUser(Call& call, User* existing)
{
    const Json& body = call.request.json;
    const QString name = textOr(body, "name").trimmed();
    const QString username = textOr(body, "username").trimmed();
    const QString email = textOr(body, "email").trimmed();
    const QString phone = textOr(body, "phone").trimmed();
    const QString status = textOr(body, "status");
    // None when missing or null. On update, a missing or empty password keeps the old one.
    const std::optional<QString> password = textOf(body, "password");
    const QString confirmation = textOr(body, "password_confirmation");
    // Looked up separately, so that an absent flag (keep as is) differs from false.
    const auto reset = body.find("password_reset_required");

    FieldErrors errors;
    checkPerson(call.state, existing, name, username, email, phone, errors);
    if (phone.isEmpty())
        errors.add(QStringLiteral("phone"), QStringLiteral("The phone field is required."));
    // The status must be exactly "Active" or "Deactivated", with this case.
    if (status != u"Active" && status != u"Deactivated")
        errors.add(QStringLiteral("status"), QStringLiteral("The status must be Active or Deactivated."));
    else if (existing && existing->id == call.user->id && status != u"Active")
        errors.add(QStringLiteral("status"), QStringLiteral("You can't deactivate your own account."));
    // A new user must have a non-empty password; `password` therefore holds a value at `addUser`
    // below.
    if (!existing && (!password || password->isEmpty()))
        errors.add(QStringLiteral("password"), QStringLiteral("The password field is required."));
    else if (password && !password->isEmpty()) {
        if (password->size() < 6)
            errors.add(QStringLiteral("password"), QStringLiteral("The password must be at least 6 characters."));
        else if (*password != confirmation)
            errors.add(QStringLiteral("password_confirmation"), QStringLiteral("The password confirmation does not match."));
    }
    // Only a JSON boolean is taken; 1 or "true" is refused.
    if (reset != body.end() && !reset->is_boolean())
        errors.add(QStringLiteral("password_reset_required"), QStringLiteral("The password reset required field must be true or false."));
    if (!errors.empty())
        return errors.response();

    if (!existing) {
        // Every user of the customer counts, deactivated ones too. A `maxUsers` of 0 means no
        // limit. With a limit of 3 and three users, a fourth gets 422.
        int used = 0;
        for (const User& u : call.state.users)
            used += u.customerId == call.customer->id ? 1 : 0;
        if (call.customer->maxUsers > 0 && used >= call.customer->maxUsers)
            return Response::error(422, QStringLiteral("Account limit reached — a maximum of %1 users is allowed.")
                                            .arg(call.customer->maxUsers),
                                   "user_limit");
        User& u = call.state.addUser(*call.customer, name, username, email, phone, *password, QDateTime::currentDateTime());
        u.status = status;
        u.passwordResetRequired = reset != body.end() && reset->get<bool>();
        return Response::json(Json{{"message", "User created."}, {"user", systemUserJson(u)}}, 201);
    }

    // Worked out before the fields are overwritten, because it needs the old status. Another user
    // going from Active to Deactivated, or getting a new password, is signed out; editing oneself
    // never signs out.
    const bool signOut = existing->id != call.user->id
                         && ((existing->status == u"Active" && status != u"Active") || (password && !password->isEmpty()));
    existing->name = name;
    existing->username = username;
    existing->email = email;
    existing->phone = phone;
    existing->status = status;
    if (password && !password->isEmpty())
        call.state.setPassword(*existing, *password);
    if (reset != body.end())
        existing->passwordResetRequired = reset->get<bool>();
    if (signOut)
        call.state.signOutEverywhere(existing->id);
    return Response::json(Json{{"message", "User updated."}, {"user", systemUserJson(*existing)}});
}

Response createSystemUser(Call& call)
{
    return saveSystemUser(call, nullptr);
}

Response updateSystemUser(Call& call)
{
    // Users of another customer get the same 404 as missing ones.
    User* u = call.state.userById(call.request.idParam());
    if (!u || u->customerId != call.customer->id)
        return Response::error(404, QStringLiteral("User not found."), "not_found");
    return saveSystemUser(call, u);
}

Response notifications(Call& call)
{
    Json data = Json::array();
    // Notices are listed in the order the customer stores them.
    for (const Notice& n : call.customer->notices)
        data.push_back(Json{{"id", n.id},
                            {"type", std8(n.type)},
                            {"title", std8(n.title)},
                            {"body", std8(n.body)},
                            {"data", n.data},
                            {"created_at", isoOrNull(n.createdAt)}});
    return Response::json(Json{{"data", data}});
}

}

void addAccountRoutes(Router& r)
{
    r.add("GET", QStringLiteral("/menus"), Access::Signed, menus);
    r.add("GET", QStringLiteral("/profile"), Access::Signed, profile);
    r.add("PUT", QStringLiteral("/profile"), Access::Signed, updateProfile);
    r.add("PUT", QStringLiteral("/profile/password"), Access::Signed, changePassword);
    r.add("GET", QStringLiteral("/integration"), Access::Signed, integration);
    r.add("POST", QStringLiteral("/integration/regenerate-key"), Access::Signed, regenerateKey);
    r.add("GET", QStringLiteral("/system-users"), Access::Signed, systemUsers);
    r.add("POST", QStringLiteral("/system-users"), Access::Signed, createSystemUser);
    r.add("PUT", QStringLiteral("/system-users/{id}"), Access::Signed, updateSystemUser);
    r.add("GET", QStringLiteral("/notifications"), Access::Signed, notifications);
}

}
