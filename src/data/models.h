#pragma once

// Account, session and menu records, and the two records that the
// device store keeps in the secure store (SavedAccount, OfflineKey).
//
// These readers are STRICT: an identifier ("id" of a user, section or menu item,
// "user_id" and "fails" of the offline key) of another JSON type than number, or a
// nested "customer", "device", "user" or "menus" of the wrong JSON type, throws
// RecordError. Null counts as missing everywhere. Texts are never trimmed.
//
// Records are plain values made by their readers; treat them as immutable (the
// `copyWith`/`with*` operations return modified copies).

#include "data/json_read.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vornix::data {

// The initials rule shared by AppUser and SystemUser: the name trimmed and split at
// runs of white space; when a word remains, the first character of the first word
// followed (with two words or more) by the first character of the last word,
// upper-cased; otherwise the first character of the username upper-cased; "?" when
// both are empty. ("Ada Byron King" gives "AK", " ada " gives "A", an empty name with
// username "ops_team" gives "O".)
QString initialsOf(const QString& name, const QString& username);

struct AppUser {
    qint64 id = 0;                // strict identifier
    QString name;                 // text, default ""
    QString username;             // text, default ""
    std::optional<QString> email; // optional text
    std::optional<QString> phone; // optional text

    static AppUser fromJson(const Json& json);
    // {id, name, username, email, phone}, none values written as null.
    Json toJson() const;
    QString initials() const { return initialsOf(name, username); }
};

struct SessionInfo {
    AppUser user;                         // "user" (strict object; missing reads an empty object)
    std::optional<QString> companyName;   // "customer" -> "company_name"
    std::optional<QString> accountStatus; // "account_status"
    bool resetRequired = false;           // "reset_required" flag
    bool deviceRegistered = false;        // "device" -> "registered" flag
    bool biometricEnabled = false;        // "device" -> "biometric_enabled" flag

    static SessionInfo fromJson(const Json& json);
    // The answer names a user: an object whose "user" holds a positive numeric "id". An
    // answer without one (an HTML page, null, a list, a proxy's "{}") signs nobody in.
    static bool namesUser(const Json& json);

    // A copy with the given fields replaced and the others kept.
    SessionInfo copyWith(std::optional<bool> biometricEnabled = std::nullopt,
                         std::optional<bool> deviceRegistered = std::nullopt,
                         std::optional<AppUser> user = std::nullopt) const;

    // The account status is "pending" or "rejected": the dashboard shows the set-up
    // fee panel and the drawer disables its sections.
    bool locked() const;
};

struct AuthResult {
    QString token;    // "token", default ""
    SessionInfo info; // the same whole object

    static AuthResult fromJson(const Json& json);
};

struct Profile {
    AppUser user;                          // the top-level "id", "name", "username", "email", "phone"
    std::optional<QString> status;         // "status"
    std::optional<QDateTime> createdAt;    // "created_at", ISO-8601 when it parses
    std::optional<QString> companyName;    // "customer" -> "company_name"
    std::optional<QString> contactPerson;  // "customer" -> "contact_person"
    std::optional<QString> email;          // "customer" -> "email" (the company's address)
    std::optional<QString> phone;          // "customer" -> "phone"
    std::optional<QString> address;        // "customer" -> "address"
    std::optional<QString> accountType;    // "customer" -> "account_type"
    std::optional<QString> customerStatus; // "customer" -> "status"

    static Profile fromJson(const Json& json);
};

struct MenuItem {
    QString name;                   // "name", default ""
    QString path = QStringLiteral("/"); // "path", default "/" (a web-portal path such as "/sms/send")

    // The item's "id" must be a JSON number or missing (else RecordError); not kept.
    static MenuItem fromJson(const Json& json);
};

struct MenuSection {
    qint64 id = 0;         // strict identifier
    QString name;          // "name", default ""
    QList<MenuItem> items; // "menus": strict list, only its object elements, in order

    static MenuSection fromJson(const Json& json);
    // The "/menus" answer: a non-list gives no sections; object elements are read in
    // order, other elements skipped (a section's own failure still fails the read).
    static QList<MenuSection> listFromJson(const Json& value);
};

struct ApiCredentials {
    QString userId; // "user_id", text (a number becomes its decimal text)
    QString apiKey; // "api_key", text

    static ApiCredentials fromJson(const Json& json);
    ApiCredentials withKey(const QString& key) const;
};

struct RegisterPackage {
    QString value;           // "value": the package code sent back on registration
    QString label;           // "label"
    double setupFee = 0;     // "setup_fee", lenient number
    double ratePerSms = 0;   // "rate_per_sms", lenient number
    qint64 freeMessages = 0; // "free_messages", lenient, truncated
    qint64 freeSenderIds = 0; // "free_sender_ids", lenient, truncated

    static RegisterPackage fromJson(const Json& json);
};

// The quick sign-in account of this device (secure-store key "quick_account").
struct SavedAccount {
    QString name;           // "name"
    QString username;       // "username"
    bool biometric = false; // "biometric" flag: biometric quick sign-in is on

    static SavedAccount fromJson(const Json& json);
    // {"name", "username", "biometric"} in this order.
    Json toJson() const;
    // `biometric` none keeps the current value; name and username are always given.
    SavedAccount copyWith(std::optional<bool> biometric, const QString& name, const QString& username) const;
    // The first piece of the trimmed name split at white space, else the username.
    QString firstName() const;
};

// The offline PIN verifier record (secure-store key "offline_unlock").
struct OfflineKey {
    qint64 userId = 0;              // "user_id": strict number or missing, truncated
    std::optional<QString> pinHash; // "pin_hash": strict text or missing
    qint64 fails = 0;               // "fails": strict number or missing, truncated

    static OfflineKey fromJson(const Json& json);
    // {"user_id", "pin_hash", "fails"} in this order; pin_hash may be null.
    Json toJson() const;
    OfflineKey copyWith(qint64 fails) const;
};

} // namespace vornix::data
