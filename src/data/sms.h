#pragma once

// Messaging records, the SMS segment count and the mobile-number rule,
// and the two records of the system-users list, which live in the same module.
//
// Reading rules of this module:
//   - identifiers and counts are read LENIENTLY (a JSON number or numeric text, else
//     0; whole-number fields truncated toward zero);
//   - texts: missing or null gives the field's default, other values their text form;
//   - lists keep only their JSON-object elements; a non-list gives an empty list;
//   - the nested objects "window", "meta", "summary" and "counts" are STRICT: missing
//     or null reads as empty, any other non-object throws RecordError.

#include "data/json_read.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <optional>

namespace vornix::data {

// One sender ID that may be chosen for sending or scheduling.
struct Sender {
    qint64 id = 0;   // "id", lenient
    QString senderId; // "sender_id"

    static Sender fromJson(const Json& json);
    // Any decoded value: its object elements read in order; a non-list gives none.
    static QList<Sender> list(const Json& value);
};

// The answer of the senders endpoint.
struct SenderOptions {
    QList<Sender> transactional; // "transactional"
    QList<Sender> promotional;   // "promotional"

    static SenderOptions fromJson(const Json& json);
};

// The answer of a send.
struct SendResult {
    QString message; // "message" ("" when missing: the send page shows its own text)

    static SendResult fromJson(const Json& json);
};

// A contact group that may be scheduled to (not the groups of the contact records).
struct ContactGroup {
    qint64 id = 0; // "id", lenient
    QString name;  // "name"

    static ContactGroup fromJson(const Json& json);
};

// The answer of the schedule-options endpoint.
struct ScheduleMeta {
    QList<ContactGroup> groups;            // "groups"
    QList<Sender> senders;                 // "senders"
    QString start = QStringLiteral("08:00"); // "window" -> "start" (only missing/null takes the default)
    QString end = QStringLiteral("19:30");   // "window" -> "end"

    static ScheduleMeta fromJson(const Json& json);
};

// The schedule statuses that the schedule page styles are service texts;
// "Scheduled" is the one the upcoming banner counts.
inline constexpr QStringView kScheduleStatusScheduled = u"Scheduled";

// One entry of the scheduled list.
struct ScheduledSms {
    QString groupName; // "group_name"
    QString senderId;  // "sender_id"
    QString schDate;   // "sch_date" ("yyyy-MM-dd")
    QString schTime;   // "sch_time" ("HH:mm" or "HH:mm:ss")
    QString msg;       // "msg"
    QString status;    // "status"

    static ScheduledSms fromJson(const Json& json);
    // The schedule endpoint's answer: a top-level list; anything else gives none.
    static QList<ScheduledSms> list(const Json& value);

    // The local date-time of schDate "T" schTime (":00" appended to a 5-character
    // time), or none when that does not parse.
    std::optional<QDateTime> when() const;
};

// One sent message.
struct SmsLog {
    QString refId;       // "ref_id"
    QString phoneNumber; // "phone_number"
    QString senderId;    // "sender_id"
    double cost = 0;         // "cost"
    double levyAmount = 0;   // "levy_amount"
    double prevBalance = 0;  // "prev_balance"
    double afterBalance = 0; // "after_balance"
    QString status = QStringLiteral("Sent"); // "status", default "Sent"
    // "final_status_time": seconds since 1970-01-01 UTC (truncated), as local time;
    // a value below 1 (or beyond year 275760) gives none.
    std::optional<QDateTime> finalStatusTime;
    // "last_error": none when missing, null or blank after trimming; else untrimmed.
    std::optional<QString> lastError;
    std::optional<QDateTime> createdAt; // "created_at"

    static SmsLog fromJson(const Json& json);
};

// The totals that the service sends with each page of the history.
struct HistorySummary {
    qint64 messages = 0; // "messages"
    // "counts" (strict nested object): every key with its value truncated, in the
    // service's member order.
    QList<QPair<QString, qint64>> counts;
    qint64 awaiting = 0;     // "awaiting"
    double deliveryRate = 0; // "delivery_rate"
    double totalCost = 0;    // "total_cost"

    static HistorySummary fromJson(const Json& json);
    // The count of a status key; 0 when absent.
    qint64 count(const QString& status) const;
};

// One page of the message history.
struct HistoryPage {
    static constexpr qint64 kMaxPage = qint64(1) << 30;

    QList<SmsLog> rows;     // "data"
    qint64 page = 1;        // "meta" -> "page", clamped to 1 .. 2^30
    qint64 lastPage = 1;    // "meta" -> "last_page", clamped to 1 .. 2^30
    qint64 total = 0;       // "meta" -> "total"
    HistorySummary summary; // "summary"

    static HistoryPage fromJson(const Json& json);
};

// One further sign-in of the account.
struct SystemUser {
    qint64 id = 0; // "id", lenient
    QString name;
    QString username;
    QString email;
    QString phone;
    QString status;
    // "password_reset_required": true for JSON true or the number 1; else false.
    bool passwordResetRequired = false;
    std::optional<QDateTime> createdAt; // "created_at"

    static SystemUser fromJson(const Json& json);
    // `status` equals "Active" exactly.
    bool active() const;
    // The shared initials rule (see initialsOf).
    QString initials() const;
};

// The answer of the system-users endpoint.
struct SystemUserList {
    QList<SystemUser> users; // "data"
    qint64 max = 0;          // "max": the account's maximum of system users
    std::optional<qint64> me; // "me": none when missing or null (the signed-in user's id)

    static SystemUserList fromJson(const Json& json);
};

// The segment count of one message text. Counted in Unicode code points, never
// UTF-16 units: one emoji is one character (and makes the text Unicode).
struct SmsCount {
    qint64 length = 0;   // code points of the text
    qint64 parts = 1;    // SMS parts, at least 1
    qint64 perPart = 160; // 160 or 153 (GSM-7), 70 or 67 (Unicode)
    bool unicode = false; // a character outside both GSM-7 sets

    // Unicode: n <= 70 gives 1 x 70, else ceil(n / 67) x 67. GSM-7: e = n plus one per
    // extension character; e <= 160 gives 1 x 160, else ceil(e / 153) x 153. The
    // length is always n. Runs on every keystroke: one pass, no allocation.
    static SmsCount of(QStringView text);

    // Whether a code point is in the GSM-7 basic set / the extension set.
    static bool isGsm7Basic(char32_t cp);
    static bool isGsm7Extended(char32_t cp);

    bool operator==(const SmsCount&) const = default;
};

// The accepted Sri Lankan mobile-number pattern: "07" or "+947", one of 0 1 2 4 5 6
// 7 8, then exactly seven ASCII digits, nothing else. Anchored at both ends with
// QRegularExpression::anchoredPattern ([0-9], never \d), so a trailing newline or a
// non-ASCII digit never passes. Built once, shared by all callers.
const QRegularExpression& slPhone();
// Tests `number` as given against slPhone(); callers trim first.
bool isSlPhone(const QString& number);

} // namespace vornix::data
