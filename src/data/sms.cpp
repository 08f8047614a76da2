/*
 * Counts the SMS parts of a message text and reads the messaging and system-user records from
 * decoded JSON. The two GSM-7 tables are turned, on first use, into one lookup that SmsCount::of
 * consults for each code point; after the first character outside both sets, the pass only keeps
 * counting length. The mobile-number pattern is compiled once and reused by isSlPhone. Each record
 * reader goes through the jr helpers, so whether a field is lenient or strict follows from the
 * helper it calls.
 */
#include "data/sms.h"

#include "data/models.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vornix::data {

// ---------------------------------------------------------------- GSM-7 sets

namespace {

// The GSM 7-bit default alphabet of 3GPP TS 23.038 in table order, every position
// but the escape code 0x1B, position 0x09 taken as U+00C7. 127 code points.
constexpr char32_t kGsm7Basic[] = {
    U'@',    U'\u00A3', U'$',    U'\u00A5', U'\u00E8', U'\u00E9', U'\u00F9', U'\u00EC', // 0x00
    U'\u00F2', U'\u00C7', U'\n', U'\u00D8', U'\u00F8', U'\r',   U'\u00C5', U'\u00E5', // 0x08
    U'\u0394', U'_',    U'\u03A6', U'\u0393', U'\u039B', U'\u03A9', U'\u03A0', U'\u03A8', // 0x10
    U'\u03A3', U'\u0398', U'\u039E', /* 0x1B escape */ U'\u00C6', U'\u00E6', U'\u00DF', U'\u00C9', // 0x18
    U' ', U'!', U'"', U'#', U'\u00A4', U'%', U'&', U'\'', // 0x20
    U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',       // 0x28
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7',       // 0x30
    U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',       // 0x38
    U'\u00A1', U'A', U'B', U'C', U'D', U'E', U'F', U'G',  // 0x40
    U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',       // 0x48
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W',       // 0x50
    U'X', U'Y', U'Z', U'\u00C4', U'\u00D6', U'\u00D1', U'\u00DC', U'\u00A7', // 0x58
    U'\u00BF', U'a', U'b', U'c', U'd', U'e', U'f', U'g',  // 0x60
    U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',       // 0x68
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w',       // 0x70
    U'x', U'y', U'z', U'\u00E4', U'\u00F6', U'\u00F1', U'\u00FC', U'\u00E0', // 0x78
};
// 128 table positions less the escape code: a dropped or doubled entry fails the build here rather
// than shifting the table.
static_assert(std::size(kGsm7Basic) == 127);

// The GSM 7-bit extension table except its form feed: each counts as two.
constexpr char32_t kGsm7Extended[] = {
    U'^', U'{', U'}', U'\\', U'[', U'~', U']', U'|', U'\u20AC',
};
// Of these, only U+20AC lies at or above 0x400, so the constructor puts one entry into
// highExtended, which has room for four.
static_assert(std::size(kGsm7Extended) == 9);

// kNone is 0, so the value-initialised low array classifies every code point not listed as outside
// both sets.
enum : std::uint8_t { kNone = 0, kBasic = 1, kExtended = 2 };

// Built once at first use from the tables above: a direct lookup for the code points
// below 0x400 (all of the basic set) and the few above it, kept in a short list.
struct Gsm7Sets {
    std::array<std::uint8_t, 0x400> low{};
    std::array<char32_t, 4> highExtended{};
    int highCount = 0;

    // Extended code points below 0x400 go into the direct table; the rest are appended to the
    // short list, e.g. U+20AC lands in highExtended[0] and highCount becomes 1.
    Gsm7Sets() {
        for (char32_t cp : kGsm7Basic) low[cp] = kBasic; // every basic code point is < 0x400
        for (char32_t cp : kGsm7Extended) {
            if (cp < low.size()) low[cp] = kExtended;
            else highExtended[size_t(highCount++)] = cp;
        }
    }

    // For example, 'A' gives kBasic, '[' gives kExtended, U+20AC is found in the list, and an
    // emoji such as U+1F600 scans the list and gives kNone.
    std::uint8_t classify(char32_t cp) const {
        if (cp < low.size()) return low[cp];
        for (int i = 0; i < highCount; ++i)
            if (highExtended[size_t(i)] == cp) return kExtended;
        return kNone;
    }
};

// A function-local static is built on the first call only, and its initialisation is thread-safe
// in C++11 and later.
const Gsm7Sets& gsm7() {
    static const Gsm7Sets sets;
    return sets;
}

// Only meaningful for positive b: ceilDiv(161, 153) = (161 + 152) / 153 = 2.
qint64 ceilDiv(qint64 a, qint64 b) { return (a + b - 1) / b; }

} // namespace

bool SmsCount::isGsm7Basic(char32_t cp) { return gsm7().classify(cp) == kBasic; }
bool SmsCount::isGsm7Extended(char32_t cp) { return gsm7().classify(cp) == kExtended; }

SmsCount SmsCount::of(QStringView text) {
    const Gsm7Sets& sets = gsm7();
    qint64 n = 0;
    qint64 ext = 0;
    bool unicode = false;

    // One pass over the code points: a surrogate pair is one code point; a lone
    // surrogate counts as one (and is in neither set).
    const QChar* p = text.data();
    const QChar* const end = p + text.size();
    while (p < end) {
        char32_t cp = p->unicode();
        // A high surrogate without a following low one, or a lone low one, is taken as its own
        // value; being at or above 0x400 and not in the list, it makes the text Unicode.
        if (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(p[0], p[1]);
            p += 2;
        } else {
            ++p;
        }
        ++n;
        // Once the text is Unicode, classification is skipped: ext only matters for the GSM-7
        // count.
        if (!unicode) {
            const std::uint8_t c = sets.classify(cp);
            if (c == kNone) unicode = true;
            else if (c == kExtended) ++ext;
        }
    }

    SmsCount r;
    r.length = n;
    r.unicode = unicode;
    // For example, 70 code points give 1 x 70, while 71 give ceilDiv(71, 67) = 2 parts of 67.
    if (unicode) {
        if (n <= 70) { r.parts = 1; r.perPart = 70; }
        else { r.parts = ceilDiv(n, 67); r.perPart = 67; }
        return r;
    }
    // Extension characters cost two septets, so e, not n, decides the parts: 158 characters with 3
    // of them '{' give e = 161, hence ceilDiv(161, 153) = 2 parts of 153, while length stays 158.
    const qint64 e = n + ext;
    if (e <= 160) { r.parts = 1; r.perPart = 160; }
    else { r.parts = ceilDiv(e, 153); r.perPart = 153; }
    return r;
}

// ---------------------------------------------------------------- slPhone

const QRegularExpression& slPhone() {
    // Case-sensitive, single-line, no Unicode properties: [0-9] is ASCII only, and
    // anchoredPattern (\A...\z) lets no trailing newline through.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("07[01245678][0-9]{7}|\\+947[01245678][0-9]{7}")));
    return re;
}

// No trimming happens here: "0771234567" matches, but the same number with a leading space or a
// trailing newline does not.
bool isSlPhone(const QString& number) {
    return slPhone().match(number).hasMatch();
}

// ---------------------------------------------------------------- records

Sender Sender::fromJson(const Json& json) {
    Sender s;
    s.id = jr::truncated(json, "id");
    s.senderId = jr::text(json, "sender_id");
    return s;
}

QList<Sender> Sender::list(const Json& value) {
    return jr::readObjects<Sender>(value, &Sender::fromJson);
}

SenderOptions SenderOptions::fromJson(const Json& json) {
    SenderOptions o;
    // A missing key leaves the list empty; a present non-list also reads as empty through
    // Sender::list.
    if (const Json* v = jr::find(json, "transactional")) o.transactional = Sender::list(*v);
    if (const Json* v = jr::find(json, "promotional")) o.promotional = Sender::list(*v);
    return o;
}

SendResult SendResult::fromJson(const Json& json) {
    SendResult r;
    r.message = jr::text(json, "message");
    return r;
}

ContactGroup ContactGroup::fromJson(const Json& json) {
    ContactGroup g;
    g.id = jr::truncated(json, "id");
    g.name = jr::text(json, "name");
    return g;
}

ScheduleMeta ScheduleMeta::fromJson(const Json& json) {
    ScheduleMeta m;
    if (const Json* v = jr::find(json, "groups")) m.groups = jr::readObjects<ContactGroup>(*v, &ContactGroup::fromJson);
    if (const Json* v = jr::find(json, "senders")) m.senders = Sender::list(*v);
    // Both window times take their defaults when the nested object is missing or null, because
    // reading from it then finds no keys.
    const Json& window = jr::strictObject(json, "window");
    m.start = jr::text(window, "start", QStringLiteral("08:00"));
    m.end = jr::text(window, "end", QStringLiteral("19:30"));
    return m;
}

ScheduledSms ScheduledSms::fromJson(const Json& json) {
    ScheduledSms s;
    s.groupName = jr::text(json, "group_name");
    s.senderId = jr::text(json, "sender_id");
    s.schDate = jr::text(json, "sch_date");
    s.schTime = jr::text(json, "sch_time");
    s.msg = jr::text(json, "msg");
    s.status = jr::text(json, "status");
    return s;
}

QList<ScheduledSms> ScheduledSms::list(const Json& value) {
    return jr::readObjects<ScheduledSms>(value, &ScheduledSms::fromJson);
}

std::optional<QDateTime> ScheduledSms::when() const {
    // "09:30" becomes "09:30:00" and "09:30:15" is kept; the joined date and time is parsed by
    // jr::parseDate, and any other length is passed through unchanged.
    const QString time = schTime.size() == 5 ? schTime + QStringLiteral(":00") : schTime;
    return jr::parseDate(schDate + QLatin1Char('T') + time);
}

SmsLog SmsLog::fromJson(const Json& json) {
    // Dart's DateTime limit: 8.64e15 ms from the epoch; beyond it there is no date.
    constexpr qint64 kMaxEpochSeconds = 8640000000000LL;
    SmsLog l;
    l.refId = jr::text(json, "ref_id");
    l.phoneNumber = jr::text(json, "phone_number");
    l.senderId = jr::text(json, "sender_id");
    l.cost = jr::number(json, "cost");
    l.levyAmount = jr::number(json, "levy_amount");
    l.prevBalance = jr::number(json, "prev_balance");
    l.afterBalance = jr::number(json, "after_balance");
    l.status = jr::text(json, "status", QStringLiteral("Sent"));
    const qint64 secs = jr::truncated(json, "final_status_time");
    // Zero, negative values and anything past 8640000000000 seconds (the 8.64e15 ms bound) leave
    // finalStatusTime empty instead of producing an invalid date.
    if (secs >= 1 && secs <= kMaxEpochSeconds) l.finalStatusTime = QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime);
    l.lastError = jr::optNonBlankText(json, "last_error");
    l.createdAt = jr::date(json, "created_at");
    return l;
}

HistorySummary HistorySummary::fromJson(const Json& json) {
    HistorySummary s;
    s.messages = jr::truncated(json, "messages");
    const Json& counts = jr::strictObject(json, "counts");
    // Every member of the counts object is kept, each value read through jr::toTruncated, in the
    // order the Json type iterates them.
    s.counts.reserve(qsizetype(counts.size()));
    for (auto it = counts.begin(); it != counts.end(); ++it)
        s.counts.push_back({QString::fromStdString(it.key()), jr::toTruncated(it.value())});
    s.awaiting = jr::truncated(json, "awaiting");
    s.deliveryRate = jr::number(json, "delivery_rate");
    s.totalCost = jr::number(json, "total_cost");
    return s;
}

// A linear scan that returns the first pair whose key matches exactly; the list is short, one
// entry per status.
qint64 HistorySummary::count(const QString& status) const {
    for (const auto& c : counts)
        if (c.first == status) return c.second;
    return 0;
}

HistoryPage HistoryPage::fromJson(const Json& json) {
    HistoryPage h;
    if (const Json* v = jr::find(json, "data")) h.rows = jr::readObjects<SmsLog>(*v, &SmsLog::fromJson);
    const Json& meta = jr::strictObject(json, "meta");
    // A page of 0 or below becomes 1, and one above 2^30 becomes 2^30, so later page arithmetic
    // cannot overflow.
    h.page = std::clamp(jr::truncated(meta, "page"), qint64(1), kMaxPage);
    h.lastPage = std::clamp(jr::truncated(meta, "last_page"), qint64(1), kMaxPage);
    h.total = jr::truncated(meta, "total");
    h.summary = HistorySummary::fromJson(jr::strictObject(json, "summary"));
    return h;
}

SystemUser SystemUser::fromJson(const Json& json) {
    SystemUser u;
    u.id = jr::truncated(json, "id");
    u.name = jr::text(json, "name");
    u.username = jr::text(json, "username");
    u.email = jr::text(json, "email");
    u.phone = jr::text(json, "phone");
    u.status = jr::text(json, "status");
    if (const Json* v = jr::find(json, "password_reset_required"))
        u.passwordResetRequired = (v->is_boolean() && v->get<bool>()) || (v->is_number() && v->get<double>() == 1.0);
    u.createdAt = jr::date(json, "created_at");
    return u;
}

bool SystemUser::active() const {
    // Case-sensitive: "active" or "ACTIVE" gives false.
    return status == QLatin1String("Active");
}

QString SystemUser::initials() const {
    return initialsOf(name, username);
}

SystemUserList SystemUserList::fromJson(const Json& json) {
    SystemUserList l;
    if (const Json* v = jr::find(json, "data")) l.users = jr::readObjects<SystemUser>(*v, &SystemUser::fromJson);
    l.max = jr::truncated(json, "max");
    // Unlike max, which falls back to 0, me keeps "absent" apart from an id of 0.
    l.me = jr::truncatedOrNone(json, "me");
    return l;
}

} // namespace vornix::data
