#pragma once

// Dashboard records.
//
// Reading rules: number (a JSON number, or numeric text, else 0); count (the number
// rounded half away from zero after clamping to the 64-bit range: 2.5 gives 3, -2.5
// gives -3); amount (the number as a double); text (missing or null gives the
// default); object lists (a list's object elements, anything else empty). The nested
// objects "message_type_breakdown" and "totals" and the plain lists "labels" and
// "counts" are STRICT: missing or null reads as empty, another type throws RecordError.

#include "data/json_read.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace vornix::data {

// The six delivery statuses, exact and case-sensitive, always in this order (the
// same as the StatusMeta vocabulary of the delivery-status panels).
inline constexpr std::array<QStringView, 6> kDeliveryStatuses = {
    u"Delivered", u"Sent", u"Expired", u"Undelivered", u"Failed", u"Rejected",
};
// The index of a delivery status in kDeliveryStatuses, or -1 (case-sensitive).
int deliveryStatusIndex(QStringView status);

// Counts per delivery status, in the fixed status order; all six always present.
using StatusTotals = std::array<qint64, kDeliveryStatuses.size()>;

// One element of the overview's "sender_ids".
struct SenderIdUsage {
    QString senderId;     // "sender_id"
    QString type;         // "type"
    QString status;       // "status", shown as it comes
    qint64 usageCount = 0; // "usage_count", count

    static SenderIdUsage fromJson(const Json& json);
    bool operator==(const SenderIdUsage&) const = default;
};

// The answer of GET "/dashboard/overview".
struct DashboardOverview {
    qint64 totalSmsCount = 0;      // "total_sms_count"
    qint64 totalMonthSmsCount = 0; // "total_month_sms_count"
    qint64 totalDaySmsCount = 0;   // "total_day_sms_count"
    double totalDaySmsCost = 0;    // "total_day_sms_cost"
    double balance = 0;            // "balance"
    double totalSpent = 0;         // "total_spent"
    double avgCostPerSms = 0;      // "avg_cost_per_sms"
    QList<SenderIdUsage> senderIds; // "sender_ids", object list
    qint64 transactional = 0;      // "message_type_breakdown" -> "Transactional"
    qint64 promotional = 0;        // "message_type_breakdown" -> "Promotional"

    static DashboardOverview fromJson(const Json& json);
    bool operator==(const DashboardOverview&) const = default;
};

// One recent send (an element of GET "/dashboard/activity").
struct ActivityRow {
    QString phoneNumber;               // "phone_number"
    QString refId;                     // "ref_id"
    std::optional<QDateTime> createdAt; // "created_at": zone-less local, Z/offsets UTC

    static ActivityRow fromJson(const Json& json);
    bool operator==(const ActivityRow&) const = default;
    // The whole answer: a list's object elements; anything else gives none.
    static QList<ActivityRow> listFromJson(const Json& value);
};

// Messages sent per day, oldest first (GET "/dashboard/chart?days=N").
struct SendChart {
    QStringList labels;   // "labels": strict list, each element's text form
    QList<qint64> counts; // "counts": strict list, each element as a count

    static SendChart fromJson(const Json& json);
    bool operator==(const SendChart&) const = default;

    // The two lists come as the service sends them and may differ in length: charts
    // must never index past the shorter one. This is the number of (label, count)
    // pairs that may be drawn.
    qsizetype pairedLength() const { return std::min(labels.size(), counts.size()); }
};

// One row of "daily" or "by_sender": the row object carries the status keys itself.
struct StatusCounts {
    QString label;       // the text of the given label key ("date" or "sender")
    StatusTotals counts{}; // the six status counts, in the fixed order
    // "total" when the row has the key (even null, which gives 0); else the sum of
    // the six counts.
    qint64 total = 0;

    static StatusCounts fromJson(const Json& json, std::string_view labelKey);
    bool operator==(const StatusCounts&) const = default;
    // The count of a status text; 0 for a text that is not one of the six.
    qint64 operator[](QStringView status) const;
    qint64 operator[](const QString& status) const { return (*this)[QStringView(status)]; }
};

// One element of "top_references".
struct TopReference {
    QString reference = QStringLiteral("\u2014"); // "reference", default an em dash
    qint64 total = 0;                             // "total", count

    bool operator==(const TopReference&) const = default;
};

// The answer of GET "/dashboard/delivery-status?days=N".
struct DeliveryStatus {
    StatusTotals totals{};        // "totals" (strict object): the six statuses
    qint64 total = 0;             // "total"
    qint64 reported = 0;          // "reported"
    double deliveryRatePct = 0;   // "delivery_rate_pct"
    QList<StatusCounts> daily;    // "daily", label key "date"
    QList<StatusCounts> bySender; // "by_sender", label key "sender"
    QList<TopReference> topReferences; // "top_references"

    static DeliveryStatus fromJson(const Json& json);
    bool operator==(const DeliveryStatus&) const = default;
    // The total of a status text; 0 for a text that is not one of the six.
    qint64 operator[](QStringView status) const;
    qint64 operator[](const QString& status) const { return (*this)[QStringView(status)]; }
};

} // namespace vornix::data
