/*
 * Implements the data layer's JSON readers on nlohmann's ordered JSON. Each member helper starts
 * at find, which treats a non-object container, a missing key and null alike, then passes the
 * value to a lenient converter or to a strict one that throws RecordError through wrongType.
 * Numbers go through parseNumber, which checks the grammar itself before std::from_chars, and
 * whole numbers are clamped to the qint64 range rather than cast. Dates first try a hand-written
 * reader of the common shapes and fall back to a regular expression; both fill the same DateParts,
 * which dateOf turns into a QDateTime.
 */
#include "data/json_read.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <limits>

namespace vornix::data::jr {

namespace {

// The bounds every whole-number reader clamps to.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
// 2^63 as a double: the first value above the qint64 range.
constexpr double kTwo63 = 9223372036854775808.0;

// Only the six ASCII blanks count, so trimming does not depend on the locale and never strips
// non-ASCII spaces.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Narrows the view without copying, so the result points into `s` and lives only as long as it
// does.
std::string_view trimAscii(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True when `s` (already trimmed) is an optional sign followed by decimal digits only.
bool isIntegerText(std::string_view s) {
    // A lone sign leaves the view empty and is rejected on the next line, so "+" and "-" are not
    // integers.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

// Validates the decimal-number grammar: [sign] (digits [. digits*] | . digits) [(e|E) [sign] digits].
bool isDecimalText(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    // Traces: "5." passes with one integer digit, "-.5e3" passes, "." fails because it has no
    // digits at all, and "1e" fails because the exponent has none.
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t intDigits = 0, fracDigits = 0;
    while (i < n && isDigit(s[i])) { ++i; ++intDigits; }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) { ++i; ++fracDigits; }
    }
    if (intDigits + fracDigits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < n && isDigit(s[i])) { ++i; ++expDigits; }
        if (expDigits == 0) return false;
    }
    // Anything left over, such as a second dot or trailing letters, makes the text invalid.
    return i == n;
}

// Decimal order of magnitude of a validated decimal text (for overflow vs underflow).
long long magnitude(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    long long mag = 0;
    bool seenNonZero = false;
    long long intDigits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        if (s[i] != '0') seenNonZero = true;
        // Leading zeros are not counted, so "00012" has three integer digits.
        if (seenNonZero) ++intDigits;
    }
    if (seenNonZero) {
        mag = intDigits;
    } else if (i < s.size() && s[i] == '.') {
        ++i;
        long long zeros = 0;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            if (s[i] != '0') { seenNonZero = true; break; }
            ++zeros;
        }
        if (!seenNonZero) return std::numeric_limits<long long>::min(); // the value is zero
        mag = -zeros;
    }
    // Validated text holds at most one e or E, and only as the exponent marker.
    size_t e = s.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::string_view ex = s.substr(e + 1);
        bool neg = false;
        if (!ex.empty() && (ex.front() == '+' || ex.front() == '-')) { neg = ex.front() == '-'; ex.remove_prefix(1); }
        long long v = 0;
        for (char c : ex) {
            // Digits stop accumulating once v reaches 100000000, so a huge exponent cannot
            // overflow v; the sign of the total is all that matters.
            if (v < 100000000) v = v * 10 + (c - '0');
        }
        mag += neg ? -v : v;
    }
    return mag;
}

// Expects text that passed isIntegerText: an optional sign and digits only.
std::optional<qint64> parseIntegerExact(std::string_view t) {
    bool neg = false;
    std::string_view digits = t;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        neg = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Parse the magnitude as unsigned so that INT64_MIN is exact, then clamp.
    unsigned long long u = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u);
    // An unsigned overflow means more than 64 bits of magnitude, so the result clamps to the bound
    // of its sign: "-99999999999999999999" gives kMin.
    if (ec == std::errc::result_out_of_range) return neg ? kMin : kMax;
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    if (neg) {
        // A magnitude of exactly 2^63 is INT64_MIN itself, so "-9223372036854775808" returns kMin
        // here instead of negating a value that does not fit.
        if (u >= static_cast<unsigned long long>(kMax) + 1ULL) return kMin;
        return -static_cast<qint64>(u);
    }
    if (u > static_cast<unsigned long long>(kMax)) return kMax;
    return static_cast<qint64>(u);
}

// Lenient whole number of a value; `round` selects rounding instead of truncation.
qint64 toWhole(const Json& v, bool round) {
    // nlohmann reports unsigned values as integers too; excluding them keeps values above
    // INT64_MAX off the signed read.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<qint64>(u);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        return round ? roundClamped(d) : truncateClamped(d);
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        const std::string_view t = trimAscii(s);
        // Integer texts are read exactly first, so "9007199254740993" keeps its last digit, which
        // a double would round away.
        if (isIntegerText(t)) {
            if (auto exact = parseIntegerExact(t)) return *exact;
        }
        // The fallback handles decimal texts: " 2.7 " gives 2 when truncating and 3 when rounding.
        // Non-numeric texts and other JSON types fall through to 0.
        if (auto d = parseNumber(std::string_view(s))) return round ? roundClamped(*d) : truncateClamped(*d);
    }
    return 0;
}

// Built once on first use. Groups: 1 year, 2 month, 3 day, 4 to 6 hour, minute and second, 7
// fraction, 8 the whole zone, 9 to 11 offset sign, hours and minutes; matchedDate reads them by
// these numbers.
const QRegularExpression& dateRegex() {
    // The ISO-8601 forms the service sends (after Dart's DateTime.parse), with [0-9]
    // rather than \d so that no non-ASCII digit passes.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        "([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
        "(?:[T ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
        "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?")));
    return re;
}

// The member `key` read by `read`, or `missing` when the key is missing or null.
template <class R, class Read>
R member(const Json& obj, std::string_view key, Read read, R missing) {
    const Json* v = find(obj, key);
    // The read result is converted to R, so the optional forms are never none for a present value:
    // numberOrNone gives 0 for an unparsable text.
    return v ? R(read(*v)) : missing;
}

[[noreturn]] void wrongType(std::string_view key, const char* expected, const Json& v) {
    // Example message for key "id" holding a string: record: "id" must be a number, got string.
    throw RecordError("record: \"" + std::string(key) + "\" must be " + expected + ", got " + v.type_name());
}

// Every element of a list read by `read`; a non-list gives an empty list.
template <class T, class Read>
QList<T> eachOf(const Json& v, Read read) {
    QList<T> out;
    // Unlike objects(), every element is read, nulls included.
    if (!v.is_array()) return out;
    out.reserve(qsizetype(v.size()));
    for (const Json& e : v) out.push_back(read(e));
    return out;
}

} // namespace

// ---------------------------------------------------------------- lookup

const Json* find(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    // Null is folded into missing here, which gives every member helper its "missing or null"
    // rule.
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

bool hasKey(const Json& obj, std::string_view key) {
    // Unlike find, a key holding null counts as present.
    return obj.is_object() && obj.find(key) != obj.end();
}

const Json& emptyObject() {
    // Returned by reference from the nested getters, so a missing member still yields a reference
    // that stays valid for the whole run.
    static const Json empty = Json::object();
    return empty;
}

const Json& emptyList() {
    static const Json empty = Json::array();
    return empty;
}

// ---------------------------------------------------------------- numbers

std::optional<double> parseNumber(std::string_view text) {
    const std::string_view t = trimAscii(text);
    if (t.empty()) return std::nullopt;
    // The words are matched exactly and case-sensitively; "-NaN" or "inf" then fails the decimal
    // grammar and gives none.
    if (t == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (t == "Infinity" || t == "+Infinity") return std::numeric_limits<double>::infinity();
    if (t == "-Infinity") return -std::numeric_limits<double>::infinity();
    if (!isDecimalText(t)) return std::nullopt;

    std::string_view body = t;
    bool neg = false;
    // The sign is removed here because from_chars accepts a leading '-' but not '+', and handling
    // both the same way keeps them symmetric.
    if (body.front() == '+' || body.front() == '-') {
        neg = body.front() == '-';
        body.remove_prefix(1);
    }
    double d = 0.0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), d, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Out of range: a positive magnitude overflowed, giving infinity; otherwise it underflowed
        // to 0. Example: "1e400" has magnitude 401 and gives infinity, while "-1e-400" has -399
        // and gives -0.0.
        d = magnitude(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return neg ? -d : d;
}

std::optional<double> parseNumber(const QString& text) {
    // Non-ASCII input is passed on as UTF-8 bytes and simply fails the ASCII grammar.
    const QByteArray utf8 = text.toUtf8();
    return parseNumber(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::optional<double> toNumberOpt(const Json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return double(v.get<std::int64_t>());
    // Unsigned values above 2^53 lose their low digits in this conversion.
    if (v.is_number_unsigned()) return double(v.get<std::uint64_t>());
    if (v.is_number_float()) return v.get<double>();
    if (v.is_string()) return parseNumber(std::string_view(v.get_ref<const std::string&>()));
    return std::nullopt;
}

double toNumber(const Json& v) {
    // Junk and "0" both give 0 here; toNumberOpt keeps them apart.
    return toNumberOpt(v).value_or(0.0);
}

qint64 truncateClamped(double d) {
    // NaN is handled first because every comparison with it is false, so it would otherwise reach
    // the cast.
    if (std::isnan(d)) return 0;
    // 2^63 is exact as a double. Anything from it upward, +infinity included, clamps; -2^63 itself
    // casts exactly to INT64_MIN.
    if (d >= kTwo63) return kMax;
    if (d < -kTwo63) return kMin;
    return static_cast<qint64>(d); // in range: truncation toward zero is defined
}

qint64 roundClamped(double d) {
    if (std::isnan(d)) return 0;
    if (d >= kTwo63) return kMax;
    if (d <= -kTwo63) return kMin;
    // |d| < 2^63 here; at this magnitude every double >= 2^52 is already whole, and
    // llround of a value just below 2^63 stays in range.
    return static_cast<qint64>(std::llround(d));
}

qint64 toTruncated(const Json& v) { return toWhole(v, false); }
qint64 toRounded(const Json& v) { return toWhole(v, true); }

double number(const Json& obj, std::string_view key) { return member(obj, key, toNumber, 0.0); }

std::optional<double> numberOrNone(const Json& obj, std::string_view key) {
    return member<std::optional<double>>(obj, key, toNumber, std::nullopt);
}

qint64 truncated(const Json& obj, std::string_view key) { return member<qint64>(obj, key, toTruncated, 0); }

qint64 rounded(const Json& obj, std::string_view key) { return member<qint64>(obj, key, toRounded, 0); }

std::optional<qint64> truncatedOrNone(const Json& obj, std::string_view key) {
    return member<std::optional<qint64>>(obj, key, toTruncated, std::nullopt);
}

// Booleans and numeric texts are not JSON numbers and throw, unlike in truncated(); a float such
// as 17.9 is truncated to 17.
qint64 strictId(const Json& obj, std::string_view key, qint64 missing) {
    const Json* v = find(obj, key);
    if (!v) return missing;
    if (!v->is_number()) wrongType(key, "a number", *v);
    return toTruncated(*v);
}

// ---------------------------------------------------------------- texts

QString numberText(double d) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Whole values below 1e21 print without an exponent: 1e20 gives "100000000000000000000". Below
    // 2^63 they go through an integer; from 2^63 to 1e21 they use fixed notation with no decimals;
    // 1e21 and above use the shortest form, "1e+21".
    if (d == std::trunc(d) && std::fabs(d) < 1e21) {
        if (std::fabs(d) < kTwo63) return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'f', 0);
    }
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QString numberText(const Json& v) {
    // Unsigned is checked first because is_number_integer is also true for unsigned values, and
    // the signed read would misread anything above INT64_MAX.
    if (v.is_number_unsigned()) return QString::number(static_cast<quint64>(v.get<std::uint64_t>()));
    if (v.is_number_integer()) return QString::number(static_cast<qint64>(v.get<std::int64_t>()));
    if (v.is_number_float()) return numberText(v.get<double>());
    return QString();
}

QString textOf(const Json& v) {
    switch (v.type()) {
    case Json::value_t::string: return QString::fromStdString(v.get_ref<const std::string&>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return numberText(v);
    case Json::value_t::boolean: return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null: return QStringLiteral("null");
    default:
        // Objects, lists and any other type are dumped compactly (indent -1), with invalid UTF-8
        // replaced instead of throwing.
        return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

QString text(const Json& obj, std::string_view key, const QString& def) { return member(obj, key, textOf, def); }

std::optional<QString> optText(const Json& obj, std::string_view key) {
    return member<std::optional<QString>>(obj, key, textOf, std::nullopt);
}

std::optional<QString> optNonBlankText(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v) return std::nullopt;
    QString t = textOf(*v);
    // Blankness is tested on a trimmed copy, but the untrimmed text is returned: " Ann " keeps its
    // spaces, "   " gives none, and the number 0 gives "0".
    if (t.trimmed().isEmpty()) return std::nullopt;
    return t;
}

std::optional<QString> strictOptString(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v) return std::nullopt;
    // A numeric value throws as well; no conversion to text is attempted.
    if (!v->is_string()) wrongType(key, "a text", *v);
    return QString::fromStdString(v->get_ref<const std::string&>());
}

bool flag(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    // The string "true" and the number 1 both give false.
    return v && v->is_boolean() && v->get<bool>();
}

// ---------------------------------------------------------------- nested values

const Json& strictObject(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v) return emptyObject();
    if (!v->is_object()) wrongType(key, "an object", *v);
    return *v;
}

const Json& lenientObject(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    return (v && v->is_object()) ? *v : emptyObject();
}

const Json& strictList(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v) return emptyList();
    if (!v->is_array()) wrongType(key, "a list", *v);
    return *v;
}

std::vector<const Json*> objects(const Json& v) {
    std::vector<const Json*> out;
    if (!v.is_array()) return out;
    out.reserve(v.size());
    for (const Json& e : v)
        if (e.is_object()) out.push_back(&e);
    return out;
}

std::vector<const Json*> strictObjects(const Json& obj, std::string_view key) {
    // A non-list member throws in strictList before any filtering happens.
    return objects(strictList(obj, key));
}

QStringList texts(const Json& v) { return eachOf<QString>(v, textOf); }

QList<double> numbers(const Json& v) { return eachOf<double>(v, toNumber); }

// ---------------------------------------------------------------- dates

namespace {

// The fields of a date text, as the expression's groups give them.
struct DateParts {
    // A date-only text leaves the time at 00:00:00.000.
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int msec = 0; // the fraction's first three digits, padded with zeros
    bool zoned = false;
    int offsetSign = 0; // -1 or 1 with an offset, 0 for Z
    int offsetHours = 0, offsetMinutes = 0;
};

// The char overload goes through unsigned char, so bytes of 0x80 and above never compare as
// negative; together the two overloads let one template read UTF-16 units or bytes.
int code(QChar c) { return c.unicode(); }
int code(char c) { return static_cast<unsigned char>(c); }

template <class View>
int twoDigits(View t, qsizetype at) {
    // An index past the end or a non-digit gives -1, which every caller treats as no match.
    if (at + 2 > qsizetype(t.size())) return -1;
    const int a = code(t[at]), b = code(t[at + 1]);
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

int millis(QStringView digits) {
    // Example: "5" gives 500, "25" gives 250, and "123456" gives 123.
    QString frac = digits.left(3).toString();
    while (frac.size() < 3) frac.append(QLatin1Char('0'));
    return frac.toInt();
}

// The shapes the service sends, read without the expression: "2026-03-01", then optionally
// "T" or a space and "10:15", ":00", ".250", then optionally "Z" or "+05:30". Any other text
// gives none and goes to the expression, which reads these shapes to the same fields. Read from
// the JSON text's own bytes or from a QString alike.
template <class View>
std::optional<DateParts> commonDate(View t) {
    const qsizetype n = qsizetype(t.size());
    const auto is = [&t, n](qsizetype at, char c) { return at < n && code(t[at]) == c; };
    DateParts p;
    const int century = twoDigits(t, 0), year = twoDigits(t, 2);
    // The year must be exactly four unsigned digits here; signed, longer or compact forms such as
    // "20260301" return none and go to the expression.
    if (century < 0 || year < 0 || n < 10 || !is(4, '-') || !is(7, '-')) return std::nullopt;
    p.year = century * 100 + year;
    p.month = twoDigits(t, 5);
    p.day = twoDigits(t, 8);
    if (p.month < 0 || p.day < 0) return std::nullopt;
    if (n == 10) return p;
    // A separator with no two-digit hour, as in "2026-03-01T", gives none.
    if ((!is(10, 'T') && !is(10, ' ')) || (p.hour = twoDigits(t, 11)) < 0) return std::nullopt;
    // An hour alone is accepted: "2026-03-01T10Z" reaches the zone with at still at 13.
    qsizetype at = 13;
    if (is(at, ':')) {
        if ((p.minute = twoDigits(t, at + 1)) < 0) return std::nullopt;
        at += 3;
        if (is(at, ':')) {
            if ((p.second = twoDigits(t, at + 1)) < 0) return std::nullopt;
            at += 3;
            if (is(at, '.') || is(at, ',')) {
                const qsizetype from = ++at;
                int msec = 0, taken = 0;
                for (; at < n && code(t[at]) >= '0' && code(t[at]) <= '9'; ++at)
                    if (taken < 3) msec = msec * 10 + (code(t[at]) - '0'), ++taken;
                if (at == from) return std::nullopt;
                for (; taken < 3; ++taken) msec *= 10;
                p.msec = msec;
            }
        }
    }
    // No zone: the time is read later as local time.
    if (at == n) return p;
    p.zoned = true;
    if ((is(at, 'Z') || is(at, 'z')) && at + 1 == n) return p;
    // Only "+hh:mm" with a colon is read here, and only at the very end; "+0530" and "+05" go to
    // the expression. Trace "…10:15:00+05:30": at is 19, n is 25 and the colon sits at 22.
    if ((!is(at, '+') && !is(at, '-')) || at + 6 != n || !is(at + 3, ':')) return std::nullopt;
    p.offsetSign = is(at, '-') ? -1 : 1;
    p.offsetHours = twoDigits(t, at + 1);
    p.offsetMinutes = twoDigits(t, at + 4);
    if (p.offsetHours < 0 || p.offsetMinutes < 0) return std::nullopt;
    return p;
}

std::optional<DateParts> matchedDate(const QString& text) {
    const QRegularExpressionMatch m = dateRegex().match(text);
    if (!m.hasMatch()) return std::nullopt;
    DateParts p;
    bool ok = false;
    p.year = m.captured(1).toInt(&ok);
    // The year is the only group checked with ok; the pattern already limits the other groups to
    // digits.
    if (!ok) return std::nullopt;
    p.month = m.captured(2).toInt();
    p.day = m.captured(3).toInt();
    if (m.hasCaptured(4)) p.hour = m.captured(4).toInt();
    if (m.hasCaptured(5)) p.minute = m.captured(5).toInt();
    if (m.hasCaptured(6)) p.second = m.captured(6).toInt();
    if (m.hasCaptured(7)) p.msec = millis(m.capturedView(7));
    // "Z" sets zoned without group 9, so offsetSign and the offset stay 0, giving UTC.
    p.zoned = m.hasCaptured(8);
    if (m.hasCaptured(9)) {
        p.offsetSign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        p.offsetHours = m.captured(10).toInt();
        // A bare "+05" has no minutes group and takes 0.
        p.offsetMinutes = m.hasCaptured(11) ? m.captured(11).toInt() : 0;
    }
    return p;
}

std::optional<QDateTime> dateOf(const DateParts& p) {
    const QDate day(p.year, p.month, p.day);
    // QDate rejects impossible days, so "2026-02-30" gives none.
    if (!day.isValid()) return std::nullopt;
    // Hour 24 and second 60 are refused here; negative values cannot occur, because every field is
    // read from digits.
    if (p.hour > 23 || p.minute > 59 || p.second > 59) return std::nullopt;
    const QTime time(p.hour, p.minute, p.second, p.msec);

    if (!p.zoned) {
        QDateTime local(day, time, Qt::LocalTime);
        // A local time that Qt reports as invalid gives none.
        if (!local.isValid()) return std::nullopt;
        return local;
    }
    // Offset minutes are bounded here; offset hours may be anything up to 99.
    if (p.offsetMinutes > 59) return std::nullopt;
    // Example: "+05:30" gives 19800 seconds; the wall time is built as UTC and shifted back, so
    // 10:15+05:30 becomes 04:45 UTC.
    const int offsetSecs = (p.offsetHours * 3600 + p.offsetMinutes * 60) * (p.offsetSign < 0 ? -1 : 1);
    QDateTime utc(day, time, Qt::UTC);
    if (!utc.isValid()) return std::nullopt;
    return utc.addSecs(-offsetSecs);
}

} // namespace

std::optional<QDateTime> parseDate(const QString& text) {
    // Empty text gives none without trying either reader.
    if (text.isEmpty()) return std::nullopt;
    std::optional<DateParts> parts = commonDate(QStringView(text));
    // The expression runs only when the fast reader declines. A text that the fast reader accepts
    // but dateOf rejects, such as a 30th of February, is not retried.
    if (!parts) parts = matchedDate(text);
    if (!parts) return std::nullopt;
    return dateOf(*parts);
}

std::optional<QDateTime> date(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    if (!v) return std::nullopt;
    // The usual shapes straight from the answer's bytes; the rest through the text.
    if (v->is_string())
        if (const auto parts = commonDate(std::string_view(v->get_ref<const std::string&>())))
            return dateOf(*parts);
    // Values that are not strings, or that have other shapes, go through their text form: the
    // number 20260301 becomes "20260301", which the expression reads as 2026-03-01.
    return parseDate(textOf(*v));
}

// ---------------------------------------------------------------- misc

QStringList words(const QString& name) {
    // simplified() collapses every run of white space to one space and trims the ends before the
    // split.
    return name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString firstCharacter(const QString& s) {
    if (s.isEmpty()) return QString();
    // A high surrogate with no low surrogate after it is returned alone.
    if (s.size() > 1 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate()) return s.left(2);
    return s.left(1);
}

} // namespace vornix::data::jr
