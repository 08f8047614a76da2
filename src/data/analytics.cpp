/*
 * Builds the analytics record from one JSON reply, section by section: totals, daily and
 * cumulative trends, sender and type breakdowns, hourly and weekday distributions, top recipients,
 * finance with recharges, and contacts. Sections are looked up with the jr helpers, and a missing
 * list member falls back to an empty object, so absent data leaves empty lists. Whole-number
 * fields all pass through wholeOf, which throws RecordError when a present value is a non-finite
 * number. prepaid() later reads the account type taken from the finance section.
 */
#include "data/analytics.h"

#include <cmath>

namespace vornix::data::analytics {

namespace {

// The rule "whole": truncated toward zero after clamping; a non-finite number fails.
qint64 wholeOf(const Json& v, std::string_view key) {
    // Only a value that reads as a number and is NaN or infinite is rejected; every other value
    // goes on to jr::toTruncated.
    if (const auto d = jr::toNumberOpt(v); d && !std::isfinite(*d))
        throw RecordError("analytics: \"" + std::string(key) + "\" is not a finite number");
    return jr::toTruncated(v);
}

// A missing key gives 0; for example, a type breakdown without "count" yields a count of 0.
qint64 whole(const Json& obj, std::string_view key) {
    const Json* v = jr::find(obj, key);
    return v ? wholeOf(*v, key) : 0;
}

const Json& map(const Json& obj, std::string_view key) { return jr::lenientObject(obj, key); }

const Json& member(const Json& obj, std::string_view key) {
    const Json* v = jr::find(obj, key);
    return v ? *v : jr::emptyObject(); // an empty object reads as no list
}

// The labels are copied into every series built from the same section, and the length of the
// values is not checked against the length of the labels.
DailySeries series(const QStringList& labels, const Json& obj, std::string_view valuesKey) {
    DailySeries s;
    s.labels = labels;
    s.values = jr::numbers(member(obj, valuesKey));
    return s;
}

} // namespace

TypeUsage TypeUsage::fromJson(const Json& value) {
    // A non-object, such as null or an array under "Promotional", is read as an empty object, so
    // both fields come from missing keys.
    const Json& o = value.is_object() ? value : jr::emptyObject();
    TypeUsage t;
    t.count = whole(o, "count");
    t.cost = jr::number(o, "cost");
    return t;
}

SenderUsage SenderUsage::fromJson(const Json& json) {
    SenderUsage s;
    s.senderId = jr::text(json, "sender_id");
    s.type = jr::text(json, "type");
    s.status = jr::text(json, "status");
    s.count = whole(json, "count");
    s.cost = jr::number(json, "cost");
    return s;
}

Recharge Recharge::fromJson(const Json& json) {
    Recharge r;
    r.amount = jr::number(json, "amount");
    r.balanceAfter = jr::number(json, "balance_after");
    r.description = jr::text(json, "description");
    if (auto d = jr::date(json, "created_at")) r.createdAt = d->toLocalTime();
    return r;
}

Analytics Analytics::fromJson(const Json& json) {
    Analytics a;
    (void)whole(json, "days"); // read as a whole number, not kept

    const Json& totals = map(json, "totals");
    a.totalSent = whole(totals, "total_sent");
    a.totalCost = jr::number(totals, "total_cost");
    a.avgCostPerSms = jr::number(totals, "avg_cost_per_sms");
    a.activeDays = whole(totals, "active_days");

    const Json& trend = map(json, "trend");
    // The labels are read once, and all four trend series share them.
    const QStringList trendLabels = jr::texts(member(trend, "labels"));
    a.dailyCounts = series(trendLabels, trend, "counts");
    a.dailyCosts = series(trendLabels, trend, "costs");
    a.cumulativeCounts = series(trendLabels, trend, "cumulative_counts");
    a.cumulativeCosts = series(trendLabels, trend, "cumulative_costs");

    a.senders = jr::readObjects<SenderUsage>(member(json, "sender_breakdown"), &SenderUsage::fromJson);

    const Json& types = map(json, "type_breakdown");
    a.transactional = TypeUsage::fromJson(member(types, "Transactional"));
    a.promotional = TypeUsage::fromJson(member(types, "Promotional"));

    a.hourly = jr::numbers(member(json, "hourly_distribution"));
    // Each entry pushes one label and one count, so index i of weekdayLabels and weekdayCounts
    // describes the same day.
    for (const Json* e : jr::objects(member(json, "weekday_distribution"))) {
        a.weekdayLabels.push_back(jr::text(*e, "label"));
        a.weekdayCounts.push_back(jr::number(*e, "count"));
    }

    a.topRecipients = jr::readObjects<Recipient>(member(json, "top_recipients"), [](const Json& e) {
        Recipient r;
        r.phoneNumber = jr::text(e, "phone_number");
        r.count = whole(e, "cnt");
        return r;
    });

    const Json& finance = map(json, "finance");
    a.balance = jr::number(finance, "balance");
    a.accountType = jr::optText(finance, "account_type");
    a.totalRecharged = jr::number(finance, "total_recharged");
    a.rechargeCount = whole(finance, "recharge_count");
    a.avgDailyCost = jr::number(finance, "avg_daily_cost");
    // When the key is absent, the field keeps its default instead of becoming 0 as whole() would
    // make it.
    if (const Json* v = jr::find(finance, "estimated_days_remaining"))
        a.estimatedDaysRemaining = wholeOf(*v, "estimated_days_remaining");
    const Json& rechargeTrend = map(finance, "recharge_trend");
    a.rechargeTrend = series(jr::texts(member(rechargeTrend, "labels")), rechargeTrend, "cumulative");

    a.recentRecharges = jr::readObjects<Recharge>(member(json, "recent_recharges"), &Recharge::fromJson);

    const Json& contacts = map(json, "contacts");
    a.totalContacts = whole(contacts, "total_contacts");
    a.totalGroups = whole(contacts, "total_groups");
    const Json& growth = map(contacts, "growth_trend");
    a.contactsGrowth = series(jr::texts(member(growth, "labels")), growth, "counts");
    return a;
}

// True only when account_type was present and equals "prepaid" exactly; "Prepaid" or a missing
// type gives false.
bool Analytics::prepaid() const {
    return accountType && *accountType == QLatin1String("prepaid");
}

} // namespace vornix::data::analytics
