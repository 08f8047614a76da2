#include "data/models.h"

namespace vornix::data {

namespace {

Json optionalToJson(const std::optional<QString>& v) {
    return v ? Json(v->toStdString()) : Json(nullptr);
}

} // namespace

QString initialsOf(const QString& name, const QString& username) {
    const QStringList w = jr::words(name);
    if (!w.isEmpty()) {
        QString out = jr::firstCharacter(w.first());
        if (w.size() > 1) out += jr::firstCharacter(w.last());
        return out.toUpper();
    }
    if (!username.isEmpty()) return jr::firstCharacter(username).toUpper();
    return QStringLiteral("?");
}

// ---------------------------------------------------------------- AppUser

AppUser AppUser::fromJson(const Json& json) {
    AppUser u;
    u.id = jr::strictId(json, "id");
    u.name = jr::text(json, "name");
    u.username = jr::text(json, "username");
    u.email = jr::optText(json, "email");
    u.phone = jr::optText(json, "phone");
    return u;
}

Json AppUser::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name.toStdString();
    j["username"] = username.toStdString();
    j["email"] = optionalToJson(email);
    j["phone"] = optionalToJson(phone);
    return j;
}

// ---------------------------------------------------------------- SessionInfo

SessionInfo SessionInfo::fromJson(const Json& json) {
    SessionInfo s;
    s.user = AppUser::fromJson(jr::strictObject(json, "user"));
    const Json& customer = jr::strictObject(json, "customer");
    s.companyName = jr::optText(customer, "company_name");
    s.accountStatus = jr::optText(json, "account_status");
    s.resetRequired = jr::flag(json, "reset_required");
    const Json& device = jr::strictObject(json, "device");
    s.deviceRegistered = jr::flag(device, "registered");
    s.biometricEnabled = jr::flag(device, "biometric_enabled");
    return s;
}

bool SessionInfo::namesUser(const Json& json) {
    if (!json.is_object())
        return false;
    const auto user = json.find("user");
    if (user == json.end() || !user->is_object())
        return false;
    const auto id = user->find("id");
    return id != user->end() && id->is_number() && jr::strictId(*user, "id") > 0;
}

SessionInfo SessionInfo::copyWith(std::optional<bool> biometricEnabled_, std::optional<bool> deviceRegistered_,
                                  std::optional<AppUser> user_) const {
    SessionInfo c = *this;
    if (biometricEnabled_) c.biometricEnabled = *biometricEnabled_;
    if (deviceRegistered_) c.deviceRegistered = *deviceRegistered_;
    if (user_) c.user = std::move(*user_);
    return c;
}

bool SessionInfo::locked() const {
    return accountStatus && (*accountStatus == QLatin1String("pending") || *accountStatus == QLatin1String("rejected"));
}

// ---------------------------------------------------------------- AuthResult

AuthResult AuthResult::fromJson(const Json& json) {
    AuthResult r;
    r.token = jr::text(json, "token");
    r.info = SessionInfo::fromJson(json);
    return r;
}

// ---------------------------------------------------------------- Profile

Profile Profile::fromJson(const Json& json) {
    Profile p;
    p.user = AppUser::fromJson(json);
    p.status = jr::optText(json, "status");
    p.createdAt = jr::date(json, "created_at");
    const Json& customer = jr::strictObject(json, "customer");
    p.companyName = jr::optText(customer, "company_name");
    p.contactPerson = jr::optText(customer, "contact_person");
    p.email = jr::optText(customer, "email");
    p.phone = jr::optText(customer, "phone");
    p.address = jr::optText(customer, "address");
    p.accountType = jr::optText(customer, "account_type");
    p.customerStatus = jr::optText(customer, "status");
    return p;
}

// ---------------------------------------------------------------- menus

MenuItem MenuItem::fromJson(const Json& json) {
    (void)jr::strictId(json, "id"); // must be a number or missing; not kept
    MenuItem m;
    m.name = jr::text(json, "name");
    m.path = jr::text(json, "path", QStringLiteral("/"));
    return m;
}

MenuSection MenuSection::fromJson(const Json& json) {
    MenuSection s;
    s.id = jr::strictId(json, "id");
    s.name = jr::text(json, "name");
    for (const Json* e : jr::strictObjects(json, "menus")) s.items.push_back(MenuItem::fromJson(*e));
    return s;
}

QList<MenuSection> MenuSection::listFromJson(const Json& value) {
    return jr::readObjects<MenuSection>(value, &MenuSection::fromJson);
}

// ---------------------------------------------------------------- ApiCredentials

ApiCredentials ApiCredentials::fromJson(const Json& json) {
    ApiCredentials c;
    c.userId = jr::text(json, "user_id");
    c.apiKey = jr::text(json, "api_key");
    return c;
}

ApiCredentials ApiCredentials::withKey(const QString& key) const {
    ApiCredentials c = *this;
    c.apiKey = key;
    return c;
}

// ---------------------------------------------------------------- RegisterPackage

RegisterPackage RegisterPackage::fromJson(const Json& json) {
    RegisterPackage p;
    p.value = jr::text(json, "value");
    p.label = jr::text(json, "label");
    p.setupFee = jr::number(json, "setup_fee");
    p.ratePerSms = jr::number(json, "rate_per_sms");
    p.freeMessages = jr::truncated(json, "free_messages");
    p.freeSenderIds = jr::truncated(json, "free_sender_ids");
    return p;
}

// ---------------------------------------------------------------- SavedAccount

SavedAccount SavedAccount::fromJson(const Json& json) {
    SavedAccount a;
    a.name = jr::text(json, "name");
    a.username = jr::text(json, "username");
    a.biometric = jr::flag(json, "biometric");
    return a;
}

Json SavedAccount::toJson() const {
    Json j = Json::object();
    j["name"] = name.toStdString();
    j["username"] = username.toStdString();
    j["biometric"] = biometric;
    return j;
}

SavedAccount SavedAccount::copyWith(std::optional<bool> biometric_, const QString& name_, const QString& username_) const {
    SavedAccount a;
    a.name = name_;
    a.username = username_;
    a.biometric = biometric_.value_or(biometric);
    return a;
}

QString SavedAccount::firstName() const {
    const QStringList w = jr::words(name);
    if (!w.isEmpty() && !w.first().isEmpty()) return w.first();
    return username;
}

// ---------------------------------------------------------------- OfflineKey

OfflineKey OfflineKey::fromJson(const Json& json) {
    OfflineKey k;
    k.userId = jr::strictId(json, "user_id");
    k.pinHash = jr::strictOptString(json, "pin_hash");
    k.fails = jr::strictId(json, "fails");
    return k;
}

Json OfflineKey::toJson() const {
    Json j = Json::object();
    j["user_id"] = userId;
    j["pin_hash"] = optionalToJson(pinHash);
    j["fails"] = fails;
    return j;
}

OfflineKey OfflineKey::copyWith(qint64 fails_) const {
    OfflineKey k = *this;
    k.fails = fails_;
    return k;
}

} // namespace vornix::data
