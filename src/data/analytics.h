#pragma once

// Analytics records: the usage report of GET "/analytics/overview?days=N".
//
// These readers are more forgiving than the others: a nested value of the wrong JSON
// type never fails the read, it reads as empty (objects) or as no elements (lists).
// Whole numbers are TRUNCATED toward zero (12.9 gives 12, -2.5 gives -2), after
// clamping to the 64-bit range; a whole number that is not finite (only a text such
// as "Infinity" or "NaN" can give one) makes the whole read fail with RecordError.
//
// The analytics `Recharge` is this file's own record, distinct from
// billing::Recharge; each lives in its own namespace.

#include "data/json_read.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace vornix::data::analytics {

// One labelled series of a chart, oldest first.
struct DailySeries {
    QStringList labels;   // the x-axis labels, as the service sends them
    QList<double> values; // one value per label, as sent

    // True when there are no labels, whatever `values` holds.
    bool isEmpty() const { return labels.isEmpty(); }
    // Nothing checks that the two lists have the same length: charts must never
    // index past the shorter one. This is the number of (label, value) pairs.
    qsizetype pairedLength() const { return std::min(labels.size(), values.size()); }
};

// The use of one message type.
struct TypeUsage {
    qint64 count = 0; // "count", whole
    double cost = 0;  // "cost", amount

    // Any JSON value: a non-object gives count 0 and cost 0.0.
    static TypeUsage fromJson(const Json& value);
};

// One element of "sender_breakdown".
struct SenderUsage {
    QString senderId; // "sender_id"
    QString type;     // "type"
    QString status;   // "status"
    qint64 count = 0; // "count", whole: messages sent with this sender ID
    double cost = 0;  // "cost", amount

    static SenderUsage fromJson(const Json& json);
};

// One element of "top_recipients".
struct Recipient {
    QString phoneNumber; // "phone_number"
    qint64 count = 0;    // "cnt", whole
};

// One element of "recent_recharges".
struct Recharge {
    double amount = 0;       // "amount": rupees added
    double balanceAfter = 0; // "balance_after"
    QString description;     // "description"
    // "created_at" parsed as ISO 8601 and converted to local time; none when missing,
    // null or unparsable.
    std::optional<QDateTime> createdAt;

    static Recharge fromJson(const Json& json);
};

// The whole report.
struct Analytics {
    qint64 totalSent = 0;      // "totals" > "total_sent"
    double totalCost = 0;      // "totals" > "total_cost"
    double avgCostPerSms = 0;  // "totals" > "avg_cost_per_sms"
    qint64 activeDays = 0;     // "totals" > "active_days"
    // The four trend series share the labels of "trend" > "labels".
    DailySeries dailyCounts;      // "trend" > "counts"
    DailySeries dailyCosts;       // "trend" > "costs"
    DailySeries cumulativeCounts; // "trend" > "cumulative_counts"
    DailySeries cumulativeCosts;  // "trend" > "cumulative_costs"
    QList<SenderUsage> senders;   // "sender_breakdown"
    TypeUsage transactional;      // "type_breakdown" > "Transactional"
    TypeUsage promotional;        // "type_breakdown" > "Promotional"
    QList<double> hourly;         // "hourly_distribution": hour 0 first (the page expects 24)
    // "weekday_distribution": one entry per object element, so both lists always have
    // the same length.
    QStringList weekdayLabels;
    QList<double> weekdayCounts;
    QList<Recipient> topRecipients;              // "top_recipients"
    double balance = 0;                          // "finance" > "balance"
    std::optional<QString> accountType;          // "finance" > "account_type"
    double totalRecharged = 0;                   // "finance" > "total_recharged"
    qint64 rechargeCount = 0;                    // "finance" > "recharge_count"
    double avgDailyCost = 0;                     // "finance" > "avg_daily_cost"
    std::optional<qint64> estimatedDaysRemaining; // "finance" > "estimated_days_remaining"
    DailySeries rechargeTrend;                   // "finance" > "recharge_trend" > "labels", "cumulative"
    QList<Recharge> recentRecharges;             // "recent_recharges"
    qint64 totalContacts = 0;                    // "contacts" > "total_contacts"
    qint64 totalGroups = 0;                      // "contacts" > "total_groups"
    DailySeries contactsGrowth;                  // "contacts" > "growth_trend" > "labels", "counts"

    // Fails (RecordError) only where a whole number is not finite.
    static Analytics fromJson(const Json& json);

    // `accountType` equals "prepaid" exactly.
    bool prepaid() const;
};

} // namespace vornix::data::analytics

namespace vornix::data {
// The analytics records whose names are unique in the data layer; `Recharge` stays
// qualified (analytics::Recharge vs billing::Recharge).
using analytics::Analytics;
using analytics::DailySeries;
using analytics::Recipient;
using analytics::SenderUsage;
using analytics::TypeUsage;
} // namespace vornix::data
