#include "data/api_client.h"

namespace vornix::data {

namespace {

// The answer's "message" as text, else `fallback`.
QString messageOr(const Json& answer, const QString& fallback)
{
    return jr::optText(answer, "message").value_or(fallback);
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

}

// ---- account, device and session ----

AuthResult ApiClient::signedIn(const Json& answer)
{
    AuthResult result = AuthResult::fromJson(answer);
    // An offline unlock rebuilds the session from this entry; the token never reaches the store.
    Json stored = answer.is_object() ? answer : Json::object();
    stored.erase("token");
    m_cache.write(result.info.user.id, u"/me"_qs, stored);
    return result;
}

QCoro::Task<AuthResult> ApiClient::login(QString username, QString password, QString deviceId)
{
    Json body = {{"username", utf8(username)}, {"password", utf8(password)}, {"device_id", utf8(deviceId)}};
    Json answer = co_await send("POST", u"/auth/login"_qs, false, std::move(body));
    co_return signedIn(answer);
}

QCoro::Task<AuthResult> ApiClient::unlock(QString deviceId, QString deviceSecret, std::optional<QString> pin)
{
    Json body = {{"device_id", utf8(deviceId)}, {"device_secret", utf8(deviceSecret)},
                 {"method", pin ? "pin" : "biometric"}};
    if (pin)
        body["pin"] = utf8(*pin);
    Json answer = co_await send("POST", u"/auth/unlock"_qs, false, std::move(body));
    co_return signedIn(answer);
}

QCoro::Task<Json> ApiClient::logout()
{
    co_return co_await send("POST", u"/auth/logout"_qs);
}

QCoro::Task<SessionInfo> ApiClient::me()
{
    co_return SessionInfo::fromJson(co_await send("GET", u"/me"_qs));
}

QCoro::Task<Json> ApiClient::menusRaw()
{
    co_return co_await sendRaw("GET", u"/menus"_qs);
}

QCoro::Task<QString> ApiClient::registerDevice(std::optional<QString> deviceName, QString pin)
{
    Json body = {{"pin", utf8(pin)}};
    if (deviceName)
        body["device_name"] = utf8(*deviceName);
    Json answer = co_await send("POST", u"/device"_qs, true, std::move(body));
    // Without a secret the device could never unlock: a 2xx answer lacking it is a failure.
    const Json* secret = jr::find(answer, "device_secret");
    if (!secret || !secret->is_string() || secret->get_ref<const std::string&>().empty())
        throw RecordError("the device registration answer holds no device secret");
    co_return QString::fromStdString(secret->get<std::string>());
}

QCoro::Task<Json> ApiClient::changePin(QString currentPin, QString pin)
{
    Json body = {{"current_pin", utf8(currentPin)}, {"pin", utf8(pin)}};
    co_return co_await send("PUT", u"/device/pin"_qs, true, std::move(body));
}

QCoro::Task<Json> ApiClient::setBiometric(bool enabled)
{
    Json body = {{"enabled", enabled}};
    co_return co_await send("PUT", u"/device/biometric"_qs, true, std::move(body));
}

QCoro::Task<Json> ApiClient::forgetDevice()
{
    co_return co_await send("DELETE", u"/device"_qs);
}

QCoro::Task<Json> ApiClient::deleteAccount()
{
    Json body = {{"confirm", true}};
    co_return co_await send("POST", u"/account/delete"_qs, true, std::move(body));
}

QCoro::Task<Json> ApiClient::registerAccount(Json body)
{
    co_return co_await send("POST", u"/register"_qs, false, std::move(body));
}

QCoro::Task<QList<RegisterPackage>> ApiClient::registerPackages()
{
    Json answer = co_await send("GET", u"/register/packages"_qs, false);
    QList<RegisterPackage> out;
    if (const auto it = answer.find("packages"); it != answer.end() && it->is_array())
        for (const Json& element : *it)
            if (element.is_object())
                out.append(RegisterPackage::fromJson(element));
    co_return out;
}

QCoro::Task<Profile> ApiClient::profile()
{
    co_return Profile::fromJson(co_await send("GET", u"/profile"_qs));
}

QCoro::Task<Profile> ApiClient::updateProfile(QString name, QString username, QString email, QString phone)
{
    Json body = {{"name", utf8(name)}, {"username", utf8(username)}, {"email", utf8(email)}, {"phone", utf8(phone)}};
    co_return Profile::fromJson(co_await send("PUT", u"/profile"_qs, true, std::move(body)));
}

QCoro::Task<Json> ApiClient::changePassword(QString currentPassword, QString password, QString confirmation)
{
    Json body = {{"current_password", utf8(currentPassword)}, {"password", utf8(password)},
                 {"password_confirmation", utf8(confirmation)}};
    co_return co_await send("PUT", u"/profile/password"_qs, true, std::move(body));
}

QCoro::Task<ApiCredentials> ApiClient::integration()
{
    co_return ApiCredentials::fromJson(co_await send("GET", u"/integration"_qs));
}

QCoro::Task<QString> ApiClient::regenerateApiKey()
{
    Json answer = co_await send("POST", u"/integration/regenerate-key"_qs);
    co_return jr::text(answer, "api_key");
}

}
