// Sending, scheduling and the message history.

#include "router.h"
#include "routes_common.h"
#include "sms_rules.h"

#include <QLocale>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vornix::sandbox {
namespace {

// Longest message checkMessage accepts, measured in the parts that countSegments reports.
constexpr int maxParts = 5;
// Rows per history page; meta.per_page returns the same value.
constexpr int historyPageSize = 20;
// Delay in milliseconds between a send and its status changing to Delivered or Undelivered.
constexpr int deliveryReportMs = 4000;
// Promotional sending window, inclusive at both ends; minutesOf turns these into 480 and 1170
// minutes.
const QString windowStart = QStringLiteral("08:00");
const QString windowEnd = QStringLiteral("19:30");

// Lists only active senders whose type text matches exactly. Each entry carries the numeric id
// that send() and schedule() expect back as sender_id.
Json senderList(const Customer& c, const QString& type)
{
    Json out = Json::array();
    for (const Sender& s : c.senders)
        if (s.status == u"active" && s.type == type)
            out.push_back(Json{{"id", s.id}, {"sender_id", std8(s.senderId)}});
    return out;
}

Response senders(Call& call)
{
    return Response::json(Json{{"transactional", senderList(*call.customer, QStringLiteral("Transactional"))},
                               {"promotional", senderList(*call.customer, QStringLiteral("Promotional"))}});
}

// An integer id from a body value: a JSON number or a text of digits.
std::optional<qint64> idOf(const Json& body, const char* key)
{
    // Both 12 and "12" give 12. A missing key, a float such as 1.5, a boolean or "12a" give
    // nullopt, which callers treat as if the field were absent.
    const auto it = body.find(key);
    if (it == body.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

// Returns null when no id was given or no sender matches on id, active status and type. The
// pointer points into c.senders and holds only while that list is unchanged.
const Sender* activeSender(const Customer& c, std::optional<qint64> id, const QString& type)
{
    if (!id)
        return nullptr;
    for (const Sender& s : c.senders)
        if (s.id == *id && s.status == u"active" && s.type == type)
            return &s;
    return nullptr;
}

void checkMessage(const QString& message, FieldErrors& errors)
{
    // Whitespace-only text counts as empty, but the part count is taken on the untrimmed text.
    if (message.trimmed().isEmpty())
        errors.add(QStringLiteral("message"), QStringLiteral("The message field is required."));
    else if (countSegments(message).parts > maxParts)
        errors.add(QStringLiteral("message"), QStringLiteral("The message must not be longer than %1 SMS parts.").arg(maxParts));
}

// A sent message gets its delivery report a few seconds later.
void reportLater(State* state, qint64 customerId, QString refId)
{
    // The lambda captures the state pointer, the customer id and the reference by value, never the
    // customer itself. It therefore looks the account up again when it fires and does nothing if
    // the account is gone. The state must still exist four seconds later, and the timer only fires
    // while the Qt event loop runs.
    QTimer::singleShot(deliveryReportMs, [state, customerId, refId] {
        Customer* c = state->customerById(customerId);
        if (!c)
            return;
        for (SmsRecord& m : c->messages) {
            // Only a record still marked Sent is changed, and the loop stops at the first match,
            // so a report never overwrites a status that was set earlier.
            if (m.refId != refId || m.status != u"Sent")
                continue;
            // Numbers ending in 0000 stand for handsets that are switched off.
            if (m.phone.endsWith(QStringLiteral("0000"))) {
                m.status = QStringLiteral("Undelivered");
                m.lastError = QStringLiteral("Absent subscriber");
            } else {
                m.status = QStringLiteral("Delivered");
            }
            m.finalAt = QDateTime::currentDateTime();
            return;
        }
    });
}

// Checks run in a fixed order. An inactive account gets 403 before any field is read. Then all
// field errors are collected into one response. The balance check comes only after that, and only
// a fully accepted request deducts the balance, stores the record and starts the report timer.
Response send(Call& call, const QString& type)
{
    const Json& body = call.request.json;
    const QString phone = textOr(body, "phone_number").trimmed();
    const QString message = textOr(body, "message");
    const std::optional<qint64> senderId = idOf(body, "sender_id");
    Customer& c = *call.customer;
    if (c.status != u"active")
        return Response::error(403, QStringLiteral("Your account is not active yet, so it can't send messages."),
                               "account_inactive");
    FieldErrors errors;
    if (phone.isEmpty())
        errors.add(QStringLiteral("phone_number"), QStringLiteral("The phone number field is required."));
    else if (!isMobileNumber(phone))
        errors.add(QStringLiteral("phone_number"), QStringLiteral("The phone number must be a valid Sri Lankan mobile number."));
    // Looked up once, before the required-field check, so the same result decides the error
    // message and fills the record below.
    const Sender* sender = activeSender(c, senderId, type);
    if (!senderId)
        errors.add(QStringLiteral("sender_id"), QStringLiteral("The sender ID field is required."));
    else if (!sender)
        errors.add(QStringLiteral("sender_id"),
                   QStringLiteral("The selected sender ID is not active for %1 messages.").arg(type.toLower()));
    checkMessage(message, errors);
    if (!errors.empty())
        return errors.response();

    const Segments segments = countSegments(message);
    SmsRecord m;
    // Example: 2 parts at a rate of 0.5 cost 1.0, and a levyRate of 0.025 adds 0.025. The balance
    // must then be at least 1.025, and it drops by exactly that amount.
    m.cost = round4(segments.parts * c.package.ratePerSms);
    m.levy = round4(m.cost * c.levyRate);
    if (c.balance < m.cost + m.levy)
        return Response::error(422, QStringLiteral("Your balance is too low to send this message. Recharge to continue."),
                               "insufficient_balance");
    // The shared counter keeps references distinct, and the fixed offsets only shift the number:
    // id 90001 gives "VX7400001".
    m.refId = QStringLiteral("VX%1").arg(7400000 + call.state.newId() - 90000);
    m.phone = phone;
    // sender cannot be null here, because a missing or unmatched sender id has already returned
    // field errors.
    m.senderId = sender->senderId;
    m.type = type;
    m.message = message;
    m.status = QStringLiteral("Sent");
    m.parts = segments.parts;
    m.createdAt = QDateTime::currentDateTime();
    m.prevBalance = c.balance;
    c.balance = round4(c.balance - m.cost - m.levy);
    m.afterBalance = c.balance;
    // Inserted at the front to keep the list newest first, the order that activity() and history
    // paging read in.
    c.messages.insert(c.messages.begin(), m);
    // Started only after the record is stored, because the timer finds the record by its
    // reference.
    reportLater(&call.state, c.id, m.refId);
    return Response::json(Json{{"message", "Message sent successfully."},
                               {"ref_id", std8(m.refId)},
                               {"parts", m.parts},
                               {"cost", round4(m.cost + m.levy)},
                               {"balance", round2(c.balance)}});
}

Response sendTransactional(Call& call)
{
    return send(call, QStringLiteral("Transactional"));
}

Response sendPromotional(Call& call)
{
    return send(call, QStringLiteral("Promotional"));
}

// "08:00" gives 480 and "19:30" gives 1170. Only the first five characters are read, and an
// unparsable time gives -1.
int minutesOf(const QString& hhmm)
{
    const QTime t = QTime::fromString(hhmm.left(5), QStringLiteral("HH:mm"));
    return t.isValid() ? t.hour() * 60 + t.minute() : -1;
}

// Offers only groups that have members, since schedule() refuses empty groups, and only
// promotional senders, the one type schedule() accepts.
Response scheduleMeta(Call& call)
{
    Json groups = Json::array();
    for (const Group& g : call.customer->groups)
        if (!g.members.isEmpty())
            groups.push_back(Json{{"id", g.id}, {"name", std8(g.name)}});
    return Response::json(Json{{"groups", groups},
                               {"senders", senderList(*call.customer, QStringLiteral("Promotional"))},
                               {"window", Json{{"start", std8(windowStart)}, {"end", std8(windowEnd)}}}});
}

Response schedule(Call& call)
{
    const Json& body = call.request.json;
    Customer& c = *call.customer;
    const std::optional<qint64> groupId = idOf(body, "group_id");
    const std::optional<qint64> senderId = idOf(body, "sender_id");
    const QString message = textOr(body, "message");
    const QString dateText = textOr(body, "sch_date").trimmed();
    const QString timeText = textOr(body, "sch_time").trimmed();
    FieldErrors errors;

    const Group* group = nullptr;
    // If two groups share an id, the last one in the list wins.
    for (const Group& g : c.groups)
        if (groupId && g.id == *groupId)
            group = &g;
    if (!groupId)
        errors.add(QStringLiteral("group_id"), QStringLiteral("The group field is required."));
    else if (!group)
        errors.add(QStringLiteral("group_id"), QStringLiteral("The selected group is invalid."));
    else if (group->members.isEmpty())
        errors.add(QStringLiteral("group_id"), QStringLiteral("The selected group has no contacts."));
    // A missing, unknown or inactive sender id all get this one message.
    const Sender* sender = activeSender(c, senderId, QStringLiteral("Promotional"));
    if (!sender)
        errors.add(QStringLiteral("sender_id"), QStringLiteral("Choose an active promotional sender ID."));
    checkMessage(message, errors);

    const QDate date = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
    const QDateTime now = QDateTime::currentDateTime();
    if (!date.isValid())
        errors.add(QStringLiteral("sch_date"), QStringLiteral("The date must be a date in the form yyyy-mm-dd."));
    else if (date < now.date())
        errors.add(QStringLiteral("sch_date"), QStringLiteral("The date can't be in the past."));
    else if (date > now.date().addDays(365))
        errors.add(QStringLiteral("sch_date"), QStringLiteral("The date can't be more than a year ahead."));
    const int minutes = minutesOf(timeText);
    // The length check rejects texts such as "08:00:00", which minutesOf would accept because it
    // reads only the first five characters.
    if (minutes < 0 || timeText.size() != 5)
        errors.add(QStringLiteral("sch_time"), QStringLiteral("The time must be in the form HH:mm."));
    else if (minutes < minutesOf(windowStart) || minutes > minutesOf(windowEnd))
        errors.add(QStringLiteral("sch_time"), QStringLiteral("Promotional SMS can only go out from 8:00 AM to 7:30 PM."));
    else if (date.isValid() && date == now.date() && minutes <= now.time().hour() * 60 + now.time().minute())
        errors.add(QStringLiteral("sch_time"), QStringLiteral("That time has already passed. Pick a later slot."));
    if (!errors.empty())
        return errors.response();

    // Nothing in the customer changes before every check passes, so group and sender are non-null
    // from here on.
    Scheduled s;
    s.id = call.state.newId();
    s.groupId = group->id;
    s.groupName = group->name;
    s.senderId = sender->senderId;
    s.date = date.toString(QStringLiteral("yyyy-MM-dd"));
    s.time = timeText;
    s.message = message;
    s.status = QStringLiteral("Scheduled");
    c.schedules.insert(c.schedules.begin(), s);
    // A fixed English locale keeps the reply the same whatever the system locale is; a time of
    // "14:05" reads "2:05 PM".
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    return Response::json(Json{{"message", std8(QStringLiteral("Your SMS is scheduled for %1 at %2.")
                                                     .arg(en.toString(date, QStringLiteral("d MMM yyyy")),
                                                          en.toString(QTime(minutes / 60, minutes % 60), QStringLiteral("h:mm AP"))))},
                               {"id", s.id}},
                          201);
}

// Reading the list also updates it. Each entry still marked Scheduled whose date and time lie
// before now is stored as Sent, so it stays Sent on later reads. An entry with an unparsable date
// or time keeps its status.
Response schedules(Call& call)
{
    const QDateTime now = QDateTime::currentDateTime();
    Json out = Json::array();
    for (Scheduled& s : call.customer->schedules) {
        // Entries whose time came went out.
        const QDateTime when(QDate::fromString(s.date, QStringLiteral("yyyy-MM-dd")),
                             QTime::fromString(s.time.left(5), QStringLiteral("HH:mm")));
        if (s.status == u"Scheduled" && when.isValid() && when < now)
            s.status = QStringLiteral("Sent");
        out.push_back(Json{{"id", s.id},
                           {"group_name", std8(s.groupName)},
                           {"sender_id", std8(s.senderId)},
                           {"sch_date", std8(s.date)},
                           {"sch_time", std8(s.time)},
                           {"msg", std8(s.message)},
                           {"status", std8(s.status)}});
    }
    return Response::json(out);
}

// Cost and levy go out as stored, and balances pass through round4. The report time is given in
// whole epoch seconds. A missing report time or an empty error comes out as JSON null.
Json historyRow(const SmsRecord& m)
{
    return Json{{"ref_id", std8(m.refId)},
                {"phone_number", std8(m.phone)},
                {"sender_id", std8(m.senderId)},
                {"type", std8(m.type)},
                {"message", std8(m.message)},
                {"parts", m.parts},
                {"cost", m.cost},
                {"levy_amount", m.levy},
                {"prev_balance", round4(m.prevBalance)},
                {"after_balance", round4(m.afterBalance)},
                {"status", std8(m.status)},
                {"final_status_time", m.finalAt.isValid() ? Json(m.finalAt.toSecsSinceEpoch()) : Json(nullptr)},
                {"last_error", m.lastError.isEmpty() ? Json(nullptr) : Json(std8(m.lastError))},
                {"created_at", isoOrNull(m.createdAt)}};
}

// An unknown range or a bad page number is refused with field errors. A page past the last one is
// not an error; it just returns an empty data list.
Response history(Call& call)
{
    const QMap<QString, QString>& q = call.request.query;
    const QString range = q.value(QStringLiteral("range"), QStringLiteral("all"));
    const QString status = q.value(QStringLiteral("status"));
    const QString search = q.value(QStringLiteral("search")).trimmed().toLower();
    bool pageOk = true;
    const int page = q.contains(QStringLiteral("page")) ? q.value(QStringLiteral("page")).toInt(&pageOk) : 1;
    FieldErrors errors;
    if (range != u"all" && range != u"today" && range != u"week" && range != u"month")
        errors.add(QStringLiteral("range"), QStringLiteral("The range must be all, today, week or month."));
    if (!pageOk || page < 1)
        errors.add(QStringLiteral("page"), QStringLiteral("The page must be a number of at least 1."));
    if (!errors.empty())
        return errors.response();

    const QDate today = QDate::currentDate();
    // Each range includes today: week covers today and the six days before it, month covers today
    // and the 29 before. "all" leaves the date invalid, so no record is skipped by date.
    const QDate first = range == u"today" ? today : range == u"week" ? today.addDays(-6)
                                          : range == u"month"        ? today.addDays(-29)
                                                                     : QDate();
    std::map<QString, qint64> counts;
    qint64 messages = 0;
    double cost = 0;
    std::vector<const SmsRecord*> rows;
    for (const SmsRecord& m : call.customer->messages) {
        if (first.isValid() && m.createdAt.date() < first)
            continue;
        // Search is a case-insensitive substring match on the phone, the reference or the sender
        // id; a match on any one of them keeps the record.
        if (!search.isEmpty() && !m.phone.toLower().contains(search) && !m.refId.toLower().contains(search)
            && !m.senderId.toLower().contains(search))
            continue;
        // Summary figures count every record inside the range and search, before the status
        // filter. Only the data rows and the total honour status.
        ++messages;
        ++counts[m.status];
        cost += m.cost + m.levy;
        if (status.isEmpty() || m.status == status)
            rows.push_back(&m);
    }
    const qint64 total = qint64(rows.size());
    // For example, 41 matching rows give 3 pages, and 0 rows still give 1 page.
    const int lastPage = std::max<qint64>(1, (total + historyPageSize - 1) / historyPageSize);
    Json data = Json::array();
    for (qint64 i = qint64(page - 1) * historyPageSize; i < total && i < qint64(page) * historyPageSize; ++i)
        data.push_back(historyRow(*rows[size_t(i)]));
    Json countsJson = Json::object();
    for (const auto& [k, v] : counts)
        countsJson[std8(k)] = v;
    // counts is non-const, so operator[] inserts a zero when a status is absent. countsJson is
    // already built, so these inserted zeros do not show up in it.
    const qint64 awaiting = counts[QStringLiteral("Sent")];
    const qint64 reported = messages - awaiting;
    // Rate is delivered over reported, where reported leaves out messages still awaiting a report,
    // rounded to one decimal place. For example, 6 delivered of 8 reported gives round(750) / 10 =
    // 75.0. With nothing reported, the rate is 0.
    const double rate = reported ? std::round(1000.0 * double(counts[QStringLiteral("Delivered")]) / double(reported)) / 10.0 : 0.0;
    return Response::json(Json{{"data", data},
                               {"meta", Json{{"page", page}, {"last_page", lastPage}, {"per_page", historyPageSize}, {"total", total}}},
                               {"summary", Json{{"messages", messages},
                                                {"counts", countsJson},
                                                {"awaiting", awaiting},
                                                {"delivery_rate", rate},
                                                {"total_cost", round2(cost)}}}});
}

}

// Every SMS route is registered with Access::Signed, and each handler dereferences call.customer.
void addSmsRoutes(Router& r)
{
    r.add("GET", QStringLiteral("/sms/senders"), Access::Signed, senders);
    r.add("POST", QStringLiteral("/sms/send/transactional"), Access::Signed, sendTransactional);
    r.add("POST", QStringLiteral("/sms/send/promotional"), Access::Signed, sendPromotional);
    r.add("GET", QStringLiteral("/sms/schedule/meta"), Access::Signed, scheduleMeta);
    r.add("POST", QStringLiteral("/sms/schedule"), Access::Signed, schedule);
    r.add("GET", QStringLiteral("/sms/schedule"), Access::Signed, schedules);
    r.add("GET", QStringLiteral("/sms/history"), Access::Signed, history);
}

}
