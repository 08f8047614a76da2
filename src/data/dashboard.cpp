/*
 * Reads dashboard answers into records whose delivery-status counts are fixed six-element arrays.
 * readTotals fills such an array by looking up each status key in a row. lookup maps a status text
 * through deliveryStatusIndex to its slot, giving 0 for unknown texts, and StatusCounts and
 * DeliveryStatus both index through it. Optional lists are read only when their key is present,
 * and a row total missing from the answer is summed with saturation instead of wrapping.
 */
#include "data/dashboard.h"

#include <limits>

namespace vornix::data {

namespace {

// Overflow can only happen when both operands share a sign, so the sign of b tells which limit to
// clamp to: max plus 1 gives max, and min plus -1 gives min.
qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return r;
}

// The JSON keys of kDeliveryStatuses, in the same order.
constexpr std::array<std::string_view, kDeliveryStatuses.size()> kStatusKeys = {
    "Delivered", "Sent", "Expired", "Undelivered", "Failed", "Rejected",
};

StatusTotals readTotals(const Json& obj) {
    StatusTotals t{};
    // Slot i is read from key i of kStatusKeys, so that list must keep the order of
    // kDeliveryStatuses or counts land under the wrong status.
    for (size_t i = 0; i < kStatusKeys.size(); ++i) t[i] = jr::rounded(obj, kStatusKeys[i]);
    return t;
}

qint64 lookup(const StatusTotals& t, QStringView status) {
    const int i = deliveryStatusIndex(status);
    // The index is converted to size_t only after the negative check, so an unknown status never
    // indexes the array.
    return i < 0 ? 0 : t[size_t(i)];
}

} // namespace

int deliveryStatusIndex(QStringView status) {
    for (size_t i = 0; i < kDeliveryStatuses.size(); ++i)
        if (kDeliveryStatuses[i] == status) return int(i);
    return -1;
}

SenderIdUsage SenderIdUsage::fromJson(const Json& json) {
    SenderIdUsage u;
    u.senderId = jr::text(json, "sender_id");
    u.type = jr::text(json, "type");
    u.status = jr::text(json, "status");
    u.usageCount = jr::rounded(json, "usage_count");
    return u;
}

DashboardOverview DashboardOverview::fromJson(const Json& json) {
    DashboardOverview o;
    o.totalSmsCount = jr::rounded(json, "total_sms_count");
    o.totalMonthSmsCount = jr::rounded(json, "total_month_sms_count");
    o.totalDaySmsCount = jr::rounded(json, "total_day_sms_count");
    o.totalDaySmsCost = jr::number(json, "total_day_sms_cost");
    o.balance = jr::number(json, "balance");
    o.totalSpent = jr::number(json, "total_spent");
    o.avgCostPerSms = jr::number(json, "avg_cost_per_sms");
    // Without the key the list stays empty.
    if (const Json* v = jr::find(json, "sender_ids"))
        o.senderIds = jr::readObjects<SenderIdUsage>(*v, &SenderIdUsage::fromJson);
    const Json& breakdown = jr::strictObject(json, "message_type_breakdown");
    o.transactional = jr::rounded(breakdown, "Transactional");
    o.promotional = jr::rounded(breakdown, "Promotional");
    return o;
}

ActivityRow ActivityRow::fromJson(const Json& json) {
    ActivityRow a;
    a.phoneNumber = jr::text(json, "phone_number");
    a.refId = jr::text(json, "ref_id");
    a.createdAt = jr::date(json, "created_at");
    return a;
}

QList<ActivityRow> ActivityRow::listFromJson(const Json& value) {
    return jr::readObjects<ActivityRow>(value, &ActivityRow::fromJson);
}

SendChart SendChart::fromJson(const Json& json) {
    SendChart c;
    c.labels = jr::texts(jr::strictList(json, "labels"));
    const Json& counts = jr::strictList(json, "counts");
    c.counts.reserve(qsizetype(counts.size()));
    // Each count is converted on its own, so the counts list has exactly as many entries as the
    // service sent, whatever the number of labels.
    for (const Json& e : counts) c.counts.push_back(jr::toRounded(e));
    return c;
}

StatusCounts StatusCounts::fromJson(const Json& json, std::string_view labelKey) {
    StatusCounts s;
    s.label = jr::text(json, labelKey);
    s.counts = readTotals(json);
    // Without the key, counts of 5, 3, 0, 0, 2, 0 give a total of 10.
    if (jr::hasKey(json, "total")) {
        s.total = jr::rounded(json, "total");
    } else {
        qint64 sum = 0;
        for (qint64 c : s.counts) sum = saturatingAdd(sum, c);
        s.total = sum;
    }
    return s;
}

qint64 StatusCounts::operator[](QStringView status) const {
    return lookup(counts, status);
}

DeliveryStatus DeliveryStatus::fromJson(const Json& json) {
    DeliveryStatus d;
    d.totals = readTotals(jr::strictObject(json, "totals"));
    d.total = jr::rounded(json, "total");
    d.reported = jr::rounded(json, "reported");
    d.deliveryRatePct = jr::number(json, "delivery_rate_pct");
    // The same row reader serves both lists; only the label key differs.
    if (const Json* v = jr::find(json, "daily"))
        d.daily = jr::readObjects<StatusCounts>(*v, [](const Json& row) { return StatusCounts::fromJson(row, "date"); });
    if (const Json* v = jr::find(json, "by_sender"))
        d.bySender = jr::readObjects<StatusCounts>(*v, [](const Json& row) { return StatusCounts::fromJson(row, "sender"); });
    if (const Json* v = jr::find(json, "top_references"))
        d.topReferences = jr::readObjects<TopReference>(*v, [](const Json& row) {
            TopReference r;
            r.reference = jr::text(row, "reference", QStringLiteral("\u2014"));
            r.total = jr::rounded(row, "total");
            return r;
        });
    return d;
}

qint64 DeliveryStatus::operator[](QStringView status) const {
    return lookup(totals, status);
}

} // namespace vornix::data
