// Dashboard and analytics figures, worked out from the account's messages at each request.

#include "router.h"
#include "routes_common.h"
#include "sms_rules.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>

namespace vornix::sandbox {
namespace {

// Fixed set and order of statuses used by statusRow; any other status text is left out of its rows
// and its totals.
const char* const statuses[] = {"Delivered", "Sent", "Expired", "Undelivered", "Failed", "Rejected"};

// On a missing or disallowed value, it fills refusal with a field error and returns nullopt; the
// caller must then return refusal unchanged.
std::optional<int> daysParam(const Request& request, Response& refusal)
{
    bool ok = false;
    const int days = request.query.value(QStringLiteral("days")).toInt(&ok);
    if (!ok || (days != 7 && days != 30 && days != 90)) {
        FieldErrors errors;
        errors.add(QStringLiteral("days"), QStringLiteral("The days must be 7, 30 or 90."));
        refusal = errors.response();
        return std::nullopt;
    }
    return days;
}

// The days of a period, oldest first, ending today.
QList<QDate> periodDays(int days)
{
    // For 7 days, the list holds today minus six through today, seven dates in all. inPeriod
    // starts on the same first day, so buckets and labels line up.
    QList<QDate> out;
    const QDate today = QDate::currentDate();
    for (int i = days - 1; i >= 0; --i)
        out << today.addDays(-i);
    return out;
}

QString shortLabel(const QDate& day)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("MMM d"));
}

std::vector<const SmsRecord*> inPeriod(const Customer& c, int days)
{
    const QDate first = QDate::currentDate().addDays(-(days - 1));
    std::vector<const SmsRecord*> out;
    for (const SmsRecord& m : c.messages)
        if (m.createdAt.date() >= first)
            out.push_back(&m);
    return out;
}

double spent(const SmsRecord& m)
{
    return m.cost + m.levy;
}

// Statuses absent from counts appear as 0, so every row has all six keys plus total, which is the
// sum of those six only.
Json statusRow(const std::map<QString, qint64>& counts)
{
    Json row = Json::object();
    qint64 total = 0;
    for (const char* s : statuses) {
        const auto it = counts.find(QString::fromLatin1(s));
        const qint64 n = it == counts.end() ? 0 : it->second;
        row[s] = n;
        total += n;
    }
    row["total"] = total;
    return row;
}

Response overview(Call& call)
{
    const Customer& c = *call.customer;
    const QDate today = QDate::currentDate();
    // month counts the current calendar month and day counts only today, while count, total and
    // the type split cover the whole history.
    qint64 month = 0, day = 0, transactional = 0, promotional = 0;
    double dayCost = 0, total = 0;
    std::map<QString, qint64> usage;
    for (const SmsRecord& m : c.messages) {
        const QDate d = m.createdAt.date();
        if (d.year() == today.year() && d.month() == today.month())
            ++month;
        if (d == today) {
            ++day;
            dayCost += spent(m);
        }
        total += spent(m);
        (m.type == u"Promotional" ? promotional : transactional) += 1;
        ++usage[m.senderId];
    }
    Json senders = Json::array();
    // Every sender is listed whatever its status; operator[] gives 0 for a sender with no
    // messages.
    for (const Sender& s : c.senders)
        senders.push_back(Json{{"sender_id", std8(s.senderId)},
                               {"type", std8(s.type)},
                               {"status", std8(s.status)},
                               {"usage_count", usage[s.senderId]}});
    const qint64 count = qint64(c.messages.size());
    return Response::json(Json{{"total_sms_count", count},
                               {"total_month_sms_count", month},
                               {"total_day_sms_count", day},
                               {"total_day_sms_cost", round2(dayCost)},
                               {"balance", round2(c.balance)},
                               {"total_spent", round2(total)},
                               {"avg_cost_per_sms", count ? round4(total / double(count)) : 0.0},
                               {"sender_ids", senders},
                               {"message_type_breakdown", Json{{"Transactional", transactional}, {"Promotional", promotional}}}});
}

Response activity(Call& call)
{
    Json out = Json::array();
    // Takes the first ten records in stored order, which send() keeps newest first.
    for (size_t i = 0; i < call.customer->messages.size() && i < 10; ++i) {
        const SmsRecord& m = call.customer->messages[i];
        out.push_back(Json{{"phone_number", std8(m.phone)},
                           {"ref_id", std8(m.refId)},
                           {"sender_id", std8(m.senderId)},
                           {"status", std8(m.status)},
                           {"created_at", isoOrNull(m.createdAt)}});
    }
    return Response::json(out);
}

Response chart(Call& call)
{
    Response refusal;
    const auto days = daysParam(call.request, refusal);
    if (!days)
        return refusal;
    // Days with no messages get 0 through operator[] below, so counts always has exactly one entry
    // per day of the period.
    std::map<QDate, qint64> perDay;
    for (const SmsRecord* m : inPeriod(*call.customer, *days))
        ++perDay[m->createdAt.date()];
    Json labels = Json::array(), counts = Json::array();
    for (const QDate& d : periodDays(*days)) {
        labels.push_back(std8(shortLabel(d)));
        counts.push_back(perDay[d]);
    }
    return Response::json(Json{{"labels", labels}, {"counts", counts}});
}

Response deliveryStatus(Call& call)
{
    Response refusal;
    const auto days = daysParam(call.request, refusal);
    if (!days)
        return refusal;
    std::map<QString, qint64> totals;
    std::map<QDate, std::map<QString, qint64>> daily;
    std::map<QString, std::map<QString, qint64>> bySender;
    std::map<QString, qint64> references;
    const auto rows = inPeriod(*call.customer, *days);
    for (const SmsRecord* m : rows) {
        ++totals[m->status];
        ++daily[m->createdAt.date()][m->status];
        ++bySender[m->senderId][m->status];
        if (!m->lastError.isEmpty())
            ++references[m->lastError];
    }
    const qint64 total = qint64(rows.size());
    // reported leaves out messages still marked Sent, that is, those awaiting a report.
    const qint64 reported = total - totals[QStringLiteral("Sent")];
    const qint64 delivered = totals[QStringLiteral("Delivered")];

    Json totalsJson = statusRow(totals);
    // The overall figure goes out separately as total, which counts every record in the period,
    // including statuses outside the six.
    totalsJson.erase("total");
    Json dailyJson = Json::array();
    for (const QDate& d : periodDays(*days)) {
        Json row = Json{{"date", std8(d.toString(QStringLiteral("yyyy-MM-dd")))}};
        // daily is non-const, so a day with no messages gets an empty map and therefore a row of
        // zeros.
        const Json counts = statusRow(daily[d]);
        for (const auto& [k, v] : counts.items())
            row[k] = v;
        dailyJson.push_back(row);
    }
    std::vector<std::pair<QString, Json>> senders;
    for (const auto& [sender, counts] : bySender)
        senders.push_back({sender, statusRow(counts)});
    // Puts the busiest sender first; the stable sort keeps ties in the map's key order.
    std::stable_sort(senders.begin(), senders.end(),
                     [](const auto& a, const auto& b) { return a.second["total"].template get<qint64>() > b.second["total"].template get<qint64>(); });
    Json senderJson = Json::array();
    for (const auto& [sender, row] : senders) {
        Json out = Json{{"sender", std8(sender)}};
        for (auto& [k, v] : row.items())
            out[k] = v;
        senderJson.push_back(out);
    }
    std::vector<std::pair<QString, qint64>> refs(references.begin(), references.end());
    // Most frequent error texts come first, cut to five; ties keep the map's key order.
    std::stable_sort(refs.begin(), refs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    Json refJson = Json::array();
    for (size_t i = 0; i < refs.size() && i < 5; ++i)
        refJson.push_back(Json{{"reference", std8(refs[i].first)}, {"total", refs[i].second}});

    return Response::json(Json{{"totals", totalsJson},
                               {"total", total},
                               {"reported", reported},
                               {"delivery_rate_pct", reported ? std::round(1000.0 * double(delivered) / double(reported)) / 10.0 : 0.0},
                               {"daily", dailyJson},
                               {"by_sender", senderJson},
                               {"top_references", refJson}});
}

Response analytics(Call& call)
{
    Response refusal;
    const auto daysOpt = daysParam(call.request, refusal);
    if (!daysOpt)
        return refusal;
    const int days = *daysOpt;
    const Customer& c = *call.customer;
    const auto rows = inPeriod(c, days);
    const QList<QDate> period = periodDays(days);

    double totalCost = 0;
    std::map<QDate, std::pair<qint64, double>> perDay;
    std::map<QString, std::pair<qint64, double>> perSender, perType;
    std::map<QString, qint64> recipients;
    for (const SmsRecord* m : rows) {
        totalCost += spent(*m);
        auto& d = perDay[m->createdAt.date()];
        ++d.first;
        d.second += spent(*m);
        auto& s = perSender[m->senderId];
        ++s.first;
        s.second += spent(*m);
        auto& t = perType[m->type];
        ++t.first;
        t.second += spent(*m);
        // Recipients are counted under the form that localNumber returns, so the top list groups
        // numbers by that form.
        ++recipients[localNumber(m->phone)];
    }

    Json labels = Json::array(), counts = Json::array(), costs = Json::array(), cumCounts = Json::array(),
         cumCosts = Json::array();
    qint64 runningCount = 0;
    double runningCost = 0;
    int activeDays = 0;
    for (const QDate& d : period) {
        // operator[] fills days without messages with a zero count and cost, and the running
        // totals carry forward across them.
        const auto& [n, cost] = perDay[d];
        labels.push_back(std8(shortLabel(d)));
        counts.push_back(n);
        costs.push_back(round2(cost));
        runningCount += n;
        runningCost += cost;
        cumCounts.push_back(runningCount);
        cumCosts.push_back(round2(runningCost));
        // A day counts as active when it has at least one message in the period.
        activeDays += n > 0 ? 1 : 0;
    }

    Json senders = Json::array();
    std::vector<const Sender*> ordered;
    // Lists only senders still on the account's list that have messages in the period. Messages
    // under a sender id no longer on the list still count in the totals but do not appear here.
    for (const Sender& s : c.senders)
        if (perSender.count(s.senderId))
            ordered.push_back(&s);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const Sender* a, const Sender* b) { return perSender[a->senderId].first > perSender[b->senderId].first; });
    for (const Sender* s : ordered)
        senders.push_back(Json{{"sender_id", std8(s->senderId)},
                               {"type", std8(s->type)},
                               {"status", std8(s->status)},
                               {"count", perSender[s->senderId].first},
                               {"cost", round2(perSender[s->senderId].second)}});

    // Send times cover the whole history.
    std::vector<qint64> hourly(24, 0);
    std::vector<qint64> weekday(7, 0);
    for (const SmsRecord& m : c.messages) {
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one and the order of
        // dayNames.
        ++hourly[size_t(m.createdAt.time().hour())];
        ++weekday[size_t(m.createdAt.date().dayOfWeek() - 1)];
    }
    Json hourlyJson = Json::array();
    for (qint64 n : hourly)
        hourlyJson.push_back(n);
    static const char* const dayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    Json weekdayJson = Json::array();
    for (int i = 0; i < 7; ++i)
        weekdayJson.push_back(Json{{"label", dayNames[i]}, {"count", weekday[size_t(i)]}});

    std::vector<std::pair<QString, qint64>> top(recipients.begin(), recipients.end());
    std::stable_sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    Json topJson = Json::array();
    for (size_t i = 0; i < top.size() && i < 5; ++i)
        topJson.push_back(Json{{"phone_number", std8(top[i].first)}, {"cnt", top[i].second}});

    double recharged = 0;
    // Sums every recharge ever made, unlike the trend below, which covers only the period.
    for (const Transaction& t : c.transactions)
        recharged += t.amount;
    Json rechargeLabels = Json::array(), rechargeCumulative = Json::array();
    double runningTopups = 0;
    // The running sum starts at zero on the first day of the period, so earlier recharges are not
    // included. Each day scans the full transaction list.
    for (const QDate& d : period) {
        for (const Transaction& t : c.transactions)
            if (t.createdAt.date() == d)
                runningTopups += t.amount;
        rechargeLabels.push_back(std8(shortLabel(d)));
        rechargeCumulative.push_back(round2(runningTopups));
    }
    Json recent = Json::array();
    // Takes the first five transactions in the order they are stored.
    for (size_t i = 0; i < c.transactions.size() && i < 5; ++i) {
        const Transaction& t = c.transactions[i];
        recent.push_back(Json{{"amount", t.amount},
                              {"balance_after", round2(t.after)},
                              {"description", std8(t.description)},
                              {"created_at", isoOrNull(t.createdAt)}});
    }
    // Averages over every day of the period, not just active days. For example, 45.0 spent over 30
    // days gives 1.5, and a balance of 20 then gives floor(13.3) = 13 days remaining. No spending
    // gives null instead.
    const double avgDaily = totalCost / double(days);
    Json growthLabels = Json::array(), growthCounts = Json::array();
    for (const QDate& d : period) {
        qint64 n = 0;
        // Counts the contacts created on or before each day of the period.
        for (const Contact& contact : c.contacts)
            n += contact.createdAt.date() <= d ? 1 : 0;
        growthLabels.push_back(std8(shortLabel(d)));
        growthCounts.push_back(n);
    }
    const qint64 sent = qint64(rows.size());
    // A type with no messages in the period yields a zero count and cost through operator[].
    auto typeJson = [&](const char* type) {
        const auto& [n, cost] = perType[QString::fromLatin1(type)];
        return Json{{"count", n}, {"cost", round2(cost)}};
    };

    return Response::json(Json{
        {"days", days},
        {"totals", Json{{"total_sent", sent},
                        {"total_cost", round2(totalCost)},
                        {"avg_cost_per_sms", sent ? round4(totalCost / double(sent)) : 0.0},
                        {"active_days", activeDays}}},
        {"trend", Json{{"labels", labels}, {"counts", counts}, {"costs", costs},
                       {"cumulative_counts", cumCounts}, {"cumulative_costs", cumCosts}}},
        {"sender_breakdown", senders},
        {"type_breakdown", Json{{"Transactional", typeJson("Transactional")}, {"Promotional", typeJson("Promotional")}}},
        {"hourly_distribution", hourlyJson},
        {"weekday_distribution", weekdayJson},
        {"top_recipients", topJson},
        {"finance", Json{{"balance", round2(c.balance)},
                         {"account_type", std8(c.accountType)},
                         {"total_recharged", round2(recharged)},
                         {"recharge_count", qint64(c.transactions.size())},
                         {"avg_daily_cost", round2(avgDaily)},
                         {"estimated_days_remaining", avgDaily > 0 ? Json(qint64(std::floor(c.balance / avgDaily))) : Json(nullptr)},
                         {"recharge_trend", Json{{"labels", rechargeLabels}, {"cumulative", rechargeCumulative}}}}},
        {"recent_recharges", recent},
        {"contacts", Json{{"total_contacts", qint64(c.contacts.size())},
                          {"total_groups", qint64(c.groups.size())},
                          {"growth_trend", Json{{"labels", growthLabels}, {"counts", growthCounts}}}}},
    });
}

}

// Registers the dashboard and analytics routes, all with Access::Signed; each handler dereferences
// call.customer.
void addStatsRoutes(Router& r)
{
    r.add("GET", QStringLiteral("/dashboard/overview"), Access::Signed, overview);
    r.add("GET", QStringLiteral("/dashboard/activity"), Access::Signed, activity);
    r.add("GET", QStringLiteral("/dashboard/chart"), Access::Signed, chart);
    r.add("GET", QStringLiteral("/dashboard/delivery-status"), Access::Signed, deliveryStatus);
    r.add("GET", QStringLiteral("/analytics/overview"), Access::Signed, analytics);
}

}
