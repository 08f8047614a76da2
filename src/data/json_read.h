#pragma once

// The shared JSON reading kit of the record readers (DESIGN.md "Data layer").
//
// Every record of the data layer is read from a decoded `Json` value with these
// helpers, so that the lenient and strict rules of the Parts are written once:
//
//   - lenient numbers: a JSON number, or a text holding an integer or a decimal
//     number (white space around it allowed), else 0;
//   - whole numbers: never cast a non-finite or out-of-range double to an integer;
//     values are clamped to the 64-bit range first, then truncated toward zero or
//     rounded half away from zero (std::llround), as the record's Part says;
//   - strict identifiers and nested objects or lists: null and a missing key are
//     "missing"; any other wrong JSON type throws `RecordError`;
//   - texts: missing or null gives the default; a string is taken unchanged; a
//     number gives its decimal text (integers stay whole: 94771234567, 3.0 -> "3");
//     a boolean gives "true"/"false";
//   - flags: true only for the JSON literal true;
//   - object lists: only the JSON-object elements of a list are kept;
//   - lenient ISO-8601 dates: zone-less is local time, "Z" and offsets give the
//     UTC instant.
//
// Member helpers take the containing value and a key. When the container is not a
// JSON object every key counts as missing (the records' readers never fail on that).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vornix::data {

using Json = nlohmann::ordered_json;

// A record that cannot be read: an identifier or a nested object or list of the
// wrong JSON type, or (analytics) a whole number that is not finite. It is NOT an
// ApiException; pages treat it as an unexpected failure and show their fallback.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace jr {

// ---------------------------------------------------------------- lookup

// The member `key` of `obj`, or nullptr when `obj` is not an object, the key is
// missing or its value is null (null is read as missing everywhere).
const Json* find(const Json& obj, std::string_view key);

// True when `obj` is an object that has `key`, even with a null value.
bool hasKey(const Json& obj, std::string_view key);

// A shared empty JSON object and empty JSON list (for "missing counts as empty").
const Json& emptyObject();
const Json& emptyList();

// ---------------------------------------------------------------- numbers

// Parses a numeric text: optional blanks, an optional sign, digits with an optional
// fraction and exponent (".5" and "5." are accepted), optional blanks; also the
// words "Infinity", "-Infinity" and "NaN" (they give non-finite values, which the
// whole-number readers clamp, or which make the analytics reader fail). Thousands
// separators, hex, and anything else give none.
std::optional<double> parseNumber(std::string_view text);
std::optional<double> parseNumber(const QString& text);

// The lenient number of a value: a JSON number, or a numeric text, else 0.
double toNumber(const Json& v);
// As `toNumber`, but none when the value is not numeric (used to tell "0" from junk).
std::optional<double> toNumberOpt(const Json& v);

// Double to 64-bit integer without undefined behaviour: NaN gives 0, values beyond
// the 64-bit range (infinities included) give INT64_MIN / INT64_MAX.
qint64 truncateClamped(double d);
// Rounded half away from zero (2.5 -> 3, -2.5 -> -3) after clamping; NaN gives 0.
qint64 roundClamped(double d);

// Lenient whole numbers of a value. An integer JSON number or integer text is taken
// exactly (no detour through double, so 64-bit ids keep every digit); unsigned
// values beyond INT64_MAX clamp; decimals are truncated or rounded.
qint64 toTruncated(const Json& v);
qint64 toRounded(const Json& v);

// Member forms of the lenient numbers: missing, null and non-numeric give 0.
double number(const Json& obj, std::string_view key);
// None when the key is missing or null; any other value read as `number` (so an
// unparsable text gives 0, not none).
std::optional<double> numberOrNone(const Json& obj, std::string_view key);
qint64 truncated(const Json& obj, std::string_view key);
qint64 rounded(const Json& obj, std::string_view key);
// None when missing or null, else `truncated`.
std::optional<qint64> truncatedOrNone(const Json& obj, std::string_view key);

// Strict identifier: must be a JSON number, missing or null (missing and null give
// `missing`); a number is truncated (17.9 -> 17); any other type throws RecordError.
qint64 strictId(const Json& obj, std::string_view key, qint64 missing = 0);

// ---------------------------------------------------------------- texts

// The text form of a number value (integers whole, decimals shortest round-trip:
// 94771234567 -> "94771234567", 12.5 -> "12.5", 3.0 -> "3", 1e300 -> "1e+300").
QString numberText(double d);
QString numberText(const Json& numberValue);

// The text form of any value: a string unchanged; a number as `numberText`; a
// boolean "true"/"false"; null "null"; an object or list its compact JSON text.
QString textOf(const Json& v);

// Text member: missing or null gives `def`, anything else its text form.
QString text(const Json& obj, std::string_view key, const QString& def = QString());
// Optional text: missing or null gives none, anything else its text form.
std::optional<QString> optText(const Json& obj, std::string_view key);
// Optional non-blank text: missing, null or blank after trimming gives none; else the
// text form untrimmed.
std::optional<QString> optNonBlankText(const Json& obj, std::string_view key);
// Strict optional text: must be a JSON string, missing or null (none); any other
// type throws RecordError.
std::optional<QString> strictOptString(const Json& obj, std::string_view key);

// Flag: true only when the member is the JSON literal true.
bool flag(const Json& obj, std::string_view key);

// ---------------------------------------------------------------- nested values

// Strict nested object: missing or null gives the empty object; a value of another
// JSON type throws RecordError naming the key.
const Json& strictObject(const Json& obj, std::string_view key);
// Lenient nested object: a JSON object gives itself, anything else the empty object.
const Json& lenientObject(const Json& obj, std::string_view key);
// Strict nested list: missing or null gives the empty list; another type throws.
const Json& strictList(const Json& obj, std::string_view key);

// The JSON-object elements of a value, in order: a list gives its object elements
// (others skipped); any other value gives an empty list.
std::vector<const Json*> objects(const Json& v);
// Strict form for a member: missing or null gives an empty list, a non-list throws,
// non-object elements are skipped.
std::vector<const Json*> strictObjects(const Json& obj, std::string_view key);

// Reads every object element of a list with `read` (lenient: a non-list gives none).
template <class T, class Reader>
QList<T> readObjects(const Json& v, Reader read) {
    QList<T> out;
    if (!v.is_array()) return out;
    out.reserve(qsizetype(v.size()));
    for (const Json& e : v)
        if (e.is_object()) out.push_back(read(e));
    return out;
}

// The text form of every element of a list (null elements give "null"); a non-list
// gives an empty list.
QStringList texts(const Json& v);
// Every element of a list as a lenient number; a non-list gives an empty list.
QList<double> numbers(const Json& v);

// ---------------------------------------------------------------- dates

// Lenient ISO-8601: a date alone, or a date and a time joined by "T" or a blank,
// with optional seconds, fraction and zone ("Z", "+05:30", "+0530", "+05").
// Examples: "2026-03-01", "2026-03-01 10:15:00", "2026-03-01T10:15:00Z",
// "2026-03-01T10:15:00+05:30". Without a zone the time is local time (Qt::LocalTime);
// with a zone the result is the same instant in UTC (Qt::UTC). Invalid or missing
// gives none.
std::optional<QDateTime> parseDate(const QString& text);
// The member's text form parsed by `parseDate`; missing or null gives none.
std::optional<QDateTime> date(const Json& obj, std::string_view key);

// ---------------------------------------------------------------- misc

// Case and Unicode helpers used by several records.
// The name trimmed and split at runs of white space, empty words dropped.
QStringList words(const QString& name);
// The first code point of `s` as a string (a surrogate pair stays whole), "" for "".
QString firstCharacter(const QString& s);

} // namespace jr
} // namespace vornix::data
