// Sign-in, quick sign-in devices, sign-out, registration and account deletion.

#include "router.h"
#include "routes_common.h"

#include <QRegularExpression>

namespace vornix::sandbox {
namespace {

// The limit applies per username to failed sign-ins within the last 60 seconds.
constexpr int loginAttemptsPerMinute = 5;

bool isPin(const QString& pin)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}")));
    return pattern.match(pin).hasMatch();
}

// Each sign-in adds a new session, so one user can hold several tokens at once; each token records
// the device it was made for.
QByteArray openSession(State& state, const User& user, const QString& deviceId)
{
    const QByteArray token = "vx_" + State::randomToken(24);
    state.sessions[token] = AuthSession{user.id, deviceId};
    return token;
}

// The token is written first and the session info keys follow; the ordered JSON keeps this order
// in the body.
Json signedIn(State& state, const User& user, const QString& deviceId, const QByteArray& token)
{
    Json out = Json::object();
    out["token"] = token.toStdString();
    const Json info = sessionInfoJson(state, user, deviceId);
    for (const auto& [key, value] : info.items())
        out[key] = value;
    return out;
}

// Singular only for exactly one; 0 gives "0 attempts".
QString attemptsText(int left)
{
    return left == 1 ? QStringLiteral("1 attempt") : QStringLiteral("%1 attempts").arg(left);
}

// Sent with attempts_left 0, so a client can tell that no PIN tries remain.
Response deviceLocked()
{
    return Response::error(403, QStringLiteral("This phone was locked after too many incorrect PINs. "
                                               "Sign in with your username and password."),
                           "device_locked", nullptr, 0);
}

// The status is chosen by the caller: 401 from unlock, 409 from the signed device routes.
Response deviceUnknown(int status)
{
    return Response::error(status, QStringLiteral("This phone is no longer set up for quick sign-in. "
                                                  "Sign in with your username and password."),
                           "device_unknown");
}

// The device of the calling session, when it belongs to the caller and is usable.
Device* ownDevice(Call& call)
{
    const auto it = call.state.devices.find(call.deviceId);
    if (it == call.state.devices.end() || it->second.userId != call.user->id)
        return nullptr;
    return &it->second;
}

// Counts one wrong PIN; gives the answer for it.
Response wrongPin(Device& device, int status, const QString& lead)
{
    // `left` falls by one per wrong PIN. When failures reach `maxPinFailures`, `left` is 0, the
    // device is locked, and the lock answer replaces the wrong-PIN answer.
    ++device.failures;
    const int left = maxPinFailures - device.failures;
    if (left <= 0) {
        device.locked = true;
        return deviceLocked();
    }
    return Response::error(status, lead + QStringLiteral(" %1 left.").arg(attemptsText(left)), "wrong_pin", nullptr, left);
}

Response login(Call& call)
{
    const Json& body = call.request.json;
    const QString username = textOr(body, "username").trimmed();
    const QString password = textOr(body, "password");
    const QString deviceId = textOr(body, "device_id").trimmed();
    FieldErrors errors;
    if (username.isEmpty())
        errors.add(QStringLiteral("username"), QStringLiteral("The username field is required."));
    if (password.isEmpty())
        errors.add(QStringLiteral("password"), QStringLiteral("The password field is required."));
    if (deviceId.isEmpty())
        errors.add(QStringLiteral("device_id"), QStringLiteral("The device id field is required."));
    else if (deviceId.size() > 64)
        errors.add(QStringLiteral("device_id"), QStringLiteral("The device id must not be greater than 64 characters."));
    if (!errors.empty())
        return errors.response();

    State& state = call.state;
    const QDateTime now = QDateTime::currentDateTime();
    // The key is lower-cased, so tries as "Demo" and "demo" share one count; unknown usernames are
    // counted too.
    auto& failures = state.loginFailures[username.toLower()];
    // Entries 60 seconds old or more are dropped before counting. After five failures within a
    // minute, a sixth try gets 429 even with the right password.
    std::erase_if(failures, [&](const QDateTime& t) { return t.secsTo(now) >= 60; });
    if (int(failures.size()) >= loginAttemptsPerMinute)
        return Response::error(429, QStringLiteral("Too many sign-in attempts. Please try again in a minute."),
                               "too_many_attempts");

    User* user = state.userByUsername(username);
    Customer* customer = user ? state.customerOf(*user) : nullptr;
    // A missing user, a gone account and a wrong password all get the same answer and each adds a
    // failure.
    if (!user || !customer || customer->deleted || !state.checkPassword(*user, password)) {
        failures.push_back(now);
        return Response::error(401, QStringLiteral("These credentials do not match our records."), "invalid_credentials");
    }
    // Success clears the count. The deactivation check comes after the password check, so a
    // deactivated user with the right password gets 403 without a failure being counted.
    failures.clear();
    if (user->status != u"Active")
        return Response::error(403, QStringLiteral("This login has been deactivated. Ask your account administrator."),
                               "user_deactivated");
    const QByteArray token = openSession(state, *user, deviceId);
    return Response::json(signedIn(state, *user, deviceId, token));
}

Response unlock(Call& call)
{
    const Json& body = call.request.json;
    const QString deviceId = textOr(body, "device_id").trimmed();
    const QString secret = textOr(body, "device_secret");
    const QString method = textOr(body, "method");
    const std::optional<QString> pin = textOf(body, "pin");
    FieldErrors errors;
    if (deviceId.isEmpty())
        errors.add(QStringLiteral("device_id"), QStringLiteral("The device id field is required."));
    if (secret.isEmpty())
        errors.add(QStringLiteral("device_secret"), QStringLiteral("The device secret field is required."));
    if (method != u"pin" && method != u"biometric")
        errors.add(QStringLiteral("method"), QStringLiteral("The selected method is invalid."));
    // The PIN is only checked for the "pin" method; a biometric unlock ignores it.
    if (method == u"pin" && !isPin(pin.value_or(QString())))
        errors.add(QStringLiteral("pin"), QStringLiteral("The PIN must be exactly 4 digits."));
    if (!errors.empty())
        return errors.response();

    State& state = call.state;
    const auto it = state.devices.find(deviceId);
    // The secret is hashed with an empty salt and compared to the stored hash. An unknown device
    // and a wrong secret give the same 401.
    if (it == state.devices.end() || !State::sameHash(State::hashSecret(QByteArray(), secret), it->second.secretHash))
        return deviceUnknown(401);
    Device& device = it->second;
    User* user = state.userById(device.userId);
    Customer* customer = user ? state.customerOf(*user) : nullptr;
    // A gone account is reported before the lock, so even a locked phone learns the account is
    // gone.
    if (!user || !customer || customer->deleted)
        return Response::error(404, QStringLiteral("This account no longer exists. Sign in with another account."),
                               "account_not_found");
    // A locked device refuses biometric unlocks too, not only PINs.
    if (device.locked)
        return deviceLocked();
    if (user->status != u"Active")
        return Response::error(403, QStringLiteral("This login has been deactivated. Ask your account administrator."),
                               "user_deactivated");
    if (method == u"biometric") {
        if (!device.biometric)
            return Response::error(403, QStringLiteral("Biometric sign-in is not turned on for this phone. Use your PIN."),
                                   "biometric_disabled");
    } else if (!State::sameHash(State::hashSecret(device.pinSalt, *pin), device.pinHash)) {
        return wrongPin(device, 401, QStringLiteral("Incorrect PIN."));
    }
    // Any successful unlock resets the count, a biometric one included.
    device.failures = 0;
    const QByteArray token = openSession(state, *user, deviceId);
    return Response::json(signedIn(state, *user, deviceId, token));
}

Response logout(Call& call)
{
    // Only the caller's own session ends; the user's other sessions and the device stay.
    call.state.sessions.erase(call.token);
    return Response::message(QStringLiteral("Signed out."));
}

Response me(Call& call)
{
    return Response::json(sessionInfoJson(call.state, *call.user, call.deviceId));
}

Response registerDevice(Call& call)
{
    const Json& body = call.request.json;
    const QString pin = textOr(body, "pin");
    const QString name = textOr(body, "device_name").trimmed();
    FieldErrors errors;
    if (!isPin(pin))
        errors.add(QStringLiteral("pin"), QStringLiteral("The PIN must be exactly 4 digits."));
    if (name.size() > 100)
        errors.add(QStringLiteral("device_name"), QStringLiteral("The device name must not be greater than 100 characters."));
    // A session opened without a device id cannot register a device.
    if (call.deviceId.isEmpty())
        errors.add(QStringLiteral("device_id"), QStringLiteral("Sign in again from this phone to set up quick sign-in."));
    if (!errors.empty())
        return errors.response();

    // The plain secret is sent only in this answer; just its hash is stored.
    const QByteArray secret = State::randomToken(32);
    Device device;
    device.deviceId = call.deviceId;
    device.userId = call.user->id;
    device.secretHash = State::hashSecret(QByteArray(), QString::fromLatin1(secret));
    device.pinSalt = State::randomToken(8);
    device.pinHash = State::hashSecret(device.pinSalt, pin);
    device.name = name;
    device.registeredAt = QDateTime::currentDateTime();
    // Any device already stored under this id is replaced by the new record.
    call.state.devices[call.deviceId] = device;
    return Response::json(Json{{"message", "Quick sign-in is set up on this phone."},
                               {"device_secret", secret.toStdString()},
                               {"device", Json{{"registered", true}, {"biometric_enabled", false}}}},
                          201);
}

Response changePin(Call& call)
{
    const Json& body = call.request.json;
    const QString current = textOr(body, "current_pin");
    const QString pin = textOr(body, "pin");
    FieldErrors errors;
    if (!isPin(current))
        errors.add(QStringLiteral("current_pin"), QStringLiteral("The current PIN must be exactly 4 digits."));
    if (!isPin(pin))
        errors.add(QStringLiteral("pin"), QStringLiteral("The new PIN must be exactly 4 digits."));
    if (!errors.empty())
        return errors.response();
    Device* device = ownDevice(call);
    if (!device)
        return deviceUnknown(409);
    if (device->locked)
        return deviceLocked();
    // The current PIN is verified before the new one is compared, so a wrong current PIN always
    // counts toward the lock.
    if (!State::sameHash(State::hashSecret(device->pinSalt, current), device->pinHash))
        return wrongPin(*device, 422, QStringLiteral("The current PIN is incorrect."));
    // The repeat check runs only after the current PIN is proven, so it cannot be used to test
    // PINs.
    if (pin == current) {
        errors.add(QStringLiteral("pin"), QStringLiteral("The new PIN must be different from the current one."));
        return errors.response();
    }
    // A new salt is made each time the PIN changes.
    device->failures = 0;
    device->pinSalt = State::randomToken(8);
    device->pinHash = State::hashSecret(device->pinSalt, pin);
    return Response::message(QStringLiteral("PIN changed."));
}

Response setBiometric(Call& call)
{
    const Json& body = call.request.json;
    // Only a JSON boolean is taken; a missing field, 1 or "true" gets 422.
    const auto it = body.find("enabled");
    if (it == body.end() || !it->is_boolean()) {
        FieldErrors errors;
        errors.add(QStringLiteral("enabled"), QStringLiteral("The enabled field must be true or false."));
        return errors.response();
    }
    Device* device = ownDevice(call);
    if (!device)
        return deviceUnknown(409);
    if (device->locked)
        return deviceLocked();
    device->biometric = it->get<bool>();
    return Response::json(Json{{"message", device->biometric ? "Biometric sign-in is on." : "Biometric sign-in is off."},
                               {"biometric_enabled", device->biometric}});
}

Response forgetDevice(Call& call)
{
    // The delete only happens when the device belongs to the caller, but the answer is the same
    // either way.
    if (ownDevice(call))
        call.state.devices.erase(call.deviceId);
    return Response::message(QStringLiteral("This phone was removed from your account."));
}

Response deleteAccount(Call& call)
{
    const auto it = call.request.json.find("confirm");
    if (it == call.request.json.end() || !it->is_boolean() || !it->get<bool>()) {
        FieldErrors errors;
        errors.add(QStringLiteral("confirm"), QStringLiteral("Please confirm that you want to delete your account."));
        return errors.response();
    }
    // The customer stays in the list with its users, and is only flagged as deleted.
    call.customer->deleted = true;
    // Registered phones stay known so that their next unlock learns the account is gone.
    for (auto s = call.state.sessions.begin(); s != call.state.sessions.end();) {
        const User* u = call.state.userById(s->second.userId);
        // Every session of every user of this customer ends, the caller's included; `erase` gives
        // the next iterator.
        s = (u && u->customerId == call.customer->id) ? call.state.sessions.erase(s) : std::next(s);
    }
    return Response::message(QStringLiteral("Your account has been deleted."));
}

const std::vector<Package>& registerPackages()
{
    static const std::vector<Package> list{
        {QStringLiteral("pay_as_you_go"), QStringLiteral("Pay As You Go"), 3500.0, 0.90, 0, 0},
        {QStringLiteral("business"), QStringLiteral("Business"), 5000.0, 0.80, 1000, 0},
        {QStringLiteral("premium"), QStringLiteral("Premium"), 8500.0, 0.70, 1500, 1},
    };
    // Built once on first use and shared by the package list and registration.
    return list;
}

Response packages(Call&)
{
    Json list = Json::array();
    for (const Package& p : registerPackages())
        list.push_back(Json{{"value", std8(p.value)},
                            {"label", std8(p.label)},
                            {"setup_fee", p.setupFee},
                            {"rate_per_sms", p.ratePerSms},
                            {"free_messages", p.freeMessages},
                            {"free_sender_ids", p.freeSenderIds}});
    return Response::json(Json{{"packages", list}});
}

Response registerCustomer(Call& call)
{
    const Json& body = call.request.json;
    auto v = [&](const char* key) { return textOr(body, key).trimmed(); };
    const QString packageValue = v("package");
    const QString password = textOr(body, "password");
    FieldErrors errors;
    const Package* package = nullptr;
    // A value matching no package leaves `package` null, and that becomes a field error.
    for (const Package& p : registerPackages())
        if (p.value == packageValue)
            package = &p;
    if (!package)
        errors.add(QStringLiteral("package"), QStringLiteral("Please select a package."));
    if (v("company_name").isEmpty())
        errors.add(QStringLiteral("company_name"), QStringLiteral("The company name field is required."));
    if (v("contact_person").isEmpty())
        errors.add(QStringLiteral("contact_person"), QStringLiteral("The contact person field is required."));
    if (!isLocalMobile(v("phone")))
        errors.add(QStringLiteral("phone"), QStringLiteral("Enter a valid mobile number (07XXXXXXXX)."));
    if (!isEmail(v("email")))
        errors.add(QStringLiteral("email"), QStringLiteral("The email must be a valid email address."));
    // Unlike `checkPerson`, this takes 4 to 30 characters and no dot.
    static const QRegularExpression usernamePattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{4,30}")));
    const QString username = v("username");
    if (!usernamePattern.match(username).hasMatch())
        errors.add(QStringLiteral("username"), QStringLiteral("The username must be 4 to 30 letters, numbers, - or _."));
    else if (call.state.userByUsername(username))
        errors.add(QStringLiteral("username"), QStringLiteral("The username has already been taken."));
    if (password.size() < 6)
        errors.add(QStringLiteral("password"), QStringLiteral("The password must be at least 6 characters."));
    else if (password != textOr(body, "password_confirmation"))
        errors.add(QStringLiteral("password"), QStringLiteral("The password confirmation does not match."));
    if (!errors.empty())
        return errors.response();

    State& state = call.state;
    const QDateTime now = QDateTime::currentDateTime();
    Customer c;
    // The new id is the last customer's id plus one, so `customers` must not be empty here.
    c.id = state.customers.back().id + 1;
    c.companyName = v("company_name");
    c.contactPerson = v("contact_person");
    c.email = v("email");
    c.phone = v("phone");
    c.address = v("address");
    c.status = QStringLiteral("pending");
    c.package = *package;
    // The free sender IDs start at the package's allowance.
    c.freeSenderIdsLeft = package->freeSenderIds;
    c.apiKey = QStringLiteral("key_") + QString::fromLatin1(State::randomToken(16));
    c.createdAt = now;
    FeeInvoice setup;
    setup.id = state.newId();
    setup.number = state.newInvoiceNumber(QStringLiteral("SET"));
    setup.amount = package->setupFee;
    setup.status = QStringLiteral("unpaid");
    setup.setupFee = true;
    setup.createdAt = now;
    c.invoices.push_back(setup);
    // The setup invoice is linked to the customer by its id, and the notice quotes its number,
    // amount and package.
    c.setupInvoiceId = setup.id;
    c.addNotice(state.newId(), QStringLiteral("invoice_created"), QStringLiteral("Setup fee invoice"),
                QStringLiteral("Invoice %1 of LKR %2 is the one-time setup fee of your %3 package.")
                    .arg(setup.number, moneyText(setup.amount), package->label),
                now);
    // Pushed before `addUser`, which then gets the stored copy from `back()` rather than the local
    // `c`.
    state.customers.push_back(c);
    state.addUser(state.customers.back(), c.contactPerson, username, c.email, c.phone, password, now);
    return Response::json(Json{{"message", "Registration submitted. Our team will review your details."},
                               {"username", std8(username)},
                               {"status", "pending"}},
                          201);
}

}

void addAuthRoutes(Router& r)
{
    r.add("POST", QStringLiteral("/auth/login"), Access::Open, login);
    r.add("POST", QStringLiteral("/auth/unlock"), Access::Open, unlock);
    r.add("POST", QStringLiteral("/auth/logout"), Access::Signed, logout);
    r.add("GET", QStringLiteral("/me"), Access::Signed, me);
    r.add("POST", QStringLiteral("/device"), Access::Signed, registerDevice);
    r.add("PUT", QStringLiteral("/device/pin"), Access::Signed, changePin);
    r.add("PUT", QStringLiteral("/device/biometric"), Access::Signed, setBiometric);
    r.add("DELETE", QStringLiteral("/device"), Access::Signed, forgetDevice);
    r.add("POST", QStringLiteral("/account/delete"), Access::Signed, deleteAccount);
    r.add("POST", QStringLiteral("/register"), Access::Open, registerCustomer);
    r.add("GET", QStringLiteral("/register/packages"), Access::Open, packages);
}

}
