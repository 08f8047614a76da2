// The shared JSON reading kit: lenient numbers and texts, strict identifiers and
// nested values, object lists, dates and number texts.

#include "data/json_read.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vornix::data;
using vornix::data::Json;

Q_DECLARE_METATYPE(std::string)

class TstJsonRead : public QObject {
    Q_OBJECT

private slots:
    void lenientNumber_data();
    void lenientNumber();
    void truncatedAndRounded_data();
    void truncatedAndRounded();
    void exactIntegers();
    void clamping();
    void numberOrNone();
    void strictIds();
    void texts_data();
    void texts();
    void optionalTexts();
    void flags();
    void strictNested();
    void lenientNested();
    void objectLists();
    void listReaders();
    void numberText_data();
    void numberText();
    void dates_data();
    void dates();
    void dateMember();
    void wordsAndFirstCharacter();
};

// Parses literal JSON text, so a number written here keeps its parsed kind (integer, unsigned or
// float). Json("...") builds a string value instead, which is why the tests use both forms:
// obj("17") is a number and Json("17") is a text.
static Json obj(const char* text) { return Json::parse(text); }

// Each row pairs a JSON text with the double that lenient reading must give. A JSON number is
// taken as is. A string counts only when its whole trimmed content is a plain decimal number, so "
// 1250.5 \t" gives 1250.5. Partial or foreign forms such as "12abc", "1,250.00" and "0x10" give 0,
// and so do empty, blank, sign-only and dot-only texts. Booleans, null, lists and objects also
// give 0. The underflow row shows "1e-400" reading as 0.0 rather than failing.
void TstJsonRead::lenientNumber_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<double>("expected");
    QTest::newRow("int") << "7" << 7.0;
    QTest::newRow("float") << "12.5" << 12.5;
    QTest::newRow("negative") << "-3.25" << -3.25;
    QTest::newRow("text int") << "\"3500\"" << 3500.0;
    QTest::newRow("text decimal") << "\"2.45\"" << 2.45;
    QTest::newRow("text padded") << "\"  1250.5 \\t\"" << 1250.5;
    QTest::newRow("text plus") << "\"+4\"" << 4.0;
    QTest::newRow("text exponent") << "\"1e3\"" << 1000.0;
    QTest::newRow("text .5") << "\".5\"" << 0.5;
    QTest::newRow("text 5.") << "\"5.\"" << 5.0;
    QTest::newRow("text letters") << "\"abc\"" << 0.0;
    QTest::newRow("text mixed") << "\"12abc\"" << 0.0;
    QTest::newRow("thousands comma") << "\"1,250.00\"" << 0.0;
    QTest::newRow("hex") << "\"0x10\"" << 0.0;
    QTest::newRow("empty text") << "\"\"" << 0.0;
    QTest::newRow("blank text") << "\"   \"" << 0.0;
    QTest::newRow("sign only") << "\"-\"" << 0.0;
    QTest::newRow("dot only") << "\".\"" << 0.0;
    QTest::newRow("true") << "true" << 0.0;
    QTest::newRow("false") << "false" << 0.0;
    QTest::newRow("null") << "null" << 0.0;
    QTest::newRow("list") << "[1]" << 0.0;
    QTest::newRow("object") << "{\"a\":1}" << 0.0;
    QTest::newRow("arabic digits") << "\"\u0661\u0662\"" << 0.0;
    QTest::newRow("underflow") << "\"1e-400\"" << 0.0;
}

// Checks the value converter and the member reader on the same value, so reading key "k" of a
// one-member object must agree with converting the value directly.
void TstJsonRead::lenientNumber() {
    QFETCH(QString, json);
    QFETCH(double, expected);
    const Json v = Json::parse(json.toStdString());
    QCOMPARE(jr::toNumber(v), expected);
    const Json o = Json{{"k", v}};
    QCOMPARE(jr::number(o, "k"), expected);
}

// Truncation goes toward zero and rounding goes half away from zero, for numbers and number texts
// alike. For example 2.5 rounds to 3 and -2.5 to -3, while -0.5 truncates to 0 but rounds to -1.
// Anything unreadable gives 0 both ways.
void TstJsonRead::truncatedAndRounded_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("truncated");
    QTest::addColumn<qint64>("rounded");
    QTest::newRow("12.9") << "12.9" << qint64(12) << qint64(13);
    QTest::newRow("12.5") << "12.5" << qint64(12) << qint64(13);
    QTest::newRow("2.5") << "2.5" << qint64(2) << qint64(3);
    QTest::newRow("-2.5") << "-2.5" << qint64(-2) << qint64(-3);
    QTest::newRow("-3.7 text") << "\"-3.7\"" << qint64(-3) << qint64(-4);
    QTest::newRow("text 12.9") << "\"12.9\"" << qint64(12) << qint64(13);
    QTest::newRow("text 1000.0") << "\"1000.0\"" << qint64(1000) << qint64(1000);
    QTest::newRow("text 17") << "\"17\"" << qint64(17) << qint64(17);
    QTest::newRow("abc") << "\"abc\"" << qint64(0) << qint64(0);
    QTest::newRow("null") << "null" << qint64(0) << qint64(0);
    QTest::newRow("bool") << "true" << qint64(0) << qint64(0);
    QTest::newRow("0.49") << "0.49" << qint64(0) << qint64(0);
    QTest::newRow("-0.5") << "-0.5" << qint64(0) << qint64(-1);
}

// The last check also pins a missing key to 0 for the truncating member reader.
void TstJsonRead::truncatedAndRounded() {
    QFETCH(QString, json);
    QFETCH(qint64, truncated);
    QFETCH(qint64, rounded);
    const Json v = Json::parse(json.toStdString());
    QCOMPARE(jr::toTruncated(v), truncated);
    QCOMPARE(jr::toRounded(v), rounded);
    const Json o = Json{{"k", v}};
    QCOMPARE(jr::truncated(o, "k"), truncated);
    QCOMPARE(jr::rounded(o, "k"), rounded);
    QCOMPARE(jr::truncated(o, "missing"), qint64(0));
}

void TstJsonRead::exactIntegers() {
    // 64-bit values keep every digit, as numbers and as integer texts.
    QCOMPARE(jr::toTruncated(obj("9007199254740993")), qint64(9007199254740993LL));
    // The same digits as a string value must also parse as an exact integer. A double cannot hold
    // 9007199254740993, which lies just above 2^53, so a text path that went through double would
    // come back one off.
    QCOMPARE(jr::toTruncated(Json("9007199254740993")), qint64(9007199254740993LL));
    // Surrounding blanks are trimmed. The most negative 64-bit value still parses even though its
    // magnitude is one more than the maximum.
    QCOMPARE(jr::toTruncated(Json(" -9223372036854775808 ")), std::numeric_limits<qint64>::min());
    QCOMPARE(jr::toTruncated(obj("94771234567")), qint64(94771234567LL));
}

// Integer readers clamp every out-of-range input to the nearest 64-bit limit instead of wrapping.
void TstJsonRead::clamping() {
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    // Beyond the 64-bit range: numbers, texts, unsigned.
    QCOMPARE(jr::toTruncated(obj("1e300")), max);
    QCOMPARE(jr::toRounded(obj("-1e300")), min);
    // The unsigned maximum parses as an unsigned JSON integer above the signed maximum, so it
    // clamps to max.
    QCOMPARE(jr::toTruncated(obj("18446744073709551615")), max);
    QCOMPARE(jr::toTruncated(Json("99999999999999999999999")), max);
    QCOMPARE(jr::toTruncated(Json("-99999999999999999999999")), min);
    // 9.3e18 is above the signed maximum of about 9.22e18, so rounding clamps to max.
    QCOMPARE(jr::toRounded(Json("9.3e18")), max);
    // As a text, "1e400" overflows a double to infinity, which then clamps to max.
    QCOMPARE(jr::toTruncated(Json("1e400")), max);
    // Non-finite texts never reach an integer cast.
    QCOMPARE(jr::toTruncated(Json("Infinity")), max);
    QCOMPARE(jr::toRounded(Json("-Infinity")), min);
    // NaN has no nearest limit and reads as 0.
    QCOMPARE(jr::toTruncated(Json("NaN")), qint64(0));
    QCOMPARE(jr::truncateClamped(std::numeric_limits<double>::quiet_NaN()), qint64(0));
    // 9223372036854775808.0 is 2^63, one past the maximum, so it must clamp rather than be cast.
    // Its negative is exactly the minimum and is kept as is.
    QCOMPARE(jr::roundClamped(9223372036854775808.0), max);
    QCOMPARE(jr::roundClamped(-9223372036854775808.0), min);
    QCOMPARE(jr::truncateClamped(-9223372036854775808.0), min);
    // The double converter itself leaves infinity and NaN untouched; only the integer readers
    // clamp them.
    QVERIFY(std::isinf(jr::toNumber(Json("Infinity"))));
    QVERIFY(std::isnan(jr::toNumber(Json("NaN"))));
    QVERIFY(std::isinf(jr::toNumber(Json("1e400"))));
}

// The optional readers return nothing only for a missing key or a null. An unreadable text such as
// "abc" still gives a present 0, so the optional marks absence, not validity. The truncating
// variant reads "2.45" as 2.
void TstJsonRead::numberOrNone() {
    const Json o = obj(R"({"a": null, "b": "abc", "c": "2.45", "d": 3})");
    QVERIFY(!jr::numberOrNone(o, "missing").has_value());
    QVERIFY(!jr::numberOrNone(o, "a").has_value());
    QCOMPARE(jr::numberOrNone(o, "b").value(), 0.0);
    QCOMPARE(jr::numberOrNone(o, "c").value(), 2.45);
    QCOMPARE(jr::numberOrNone(o, "d").value(), 3.0);
    QVERIFY(!jr::truncatedOrNone(o, "a").has_value());
    QCOMPARE(jr::truncatedOrNone(o, "c").value(), qint64(2));
    // A container that is not an object: every key is missing.
    QCOMPARE(jr::number(Json::array({1}), "a"), 0.0);
    QVERIFY(!jr::numberOrNone(Json(5), "a").has_value());
}

void TstJsonRead::strictIds() {
    const Json o = obj(R"({"n": 17, "f": 17.9, "neg": -3.9, "null": null, "s": "17", "b": true, "l": [], "o": {}})");
    QCOMPARE(jr::strictId(o, "n"), qint64(17));
    QCOMPARE(jr::strictId(o, "f"), qint64(17));
    QCOMPARE(jr::strictId(o, "neg"), qint64(-3));
    QCOMPARE(jr::strictId(o, "missing"), qint64(0));
    QCOMPARE(jr::strictId(o, "null"), qint64(0));
    QCOMPARE(jr::strictId(o, "missing", -1), qint64(-1));
    QVERIFY_THROWS_EXCEPTION(RecordError, jr::strictId(o, "s"));
    QVERIFY_THROWS_EXCEPTION(RecordError, jr::strictId(o, "b"));
    QVERIFY_THROWS_EXCEPTION(RecordError, jr::strictId(o, "l"));
    QVERIFY_THROWS_EXCEPTION(RecordError, jr::strictId(o, "o"));
    QCOMPARE(jr::strictId(obj(R"({"n": 1e300})"), "n"), std::numeric_limits<qint64>::max());
}

// Strings come back verbatim, with no trimming. Numbers drop a zero fraction (3.0 gives "3"), and
// large integers keep every digit. Booleans become their words, and containers become compact JSON
// with no spaces.
void TstJsonRead::texts_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("string") << "\"hello\"" << "hello";
    QTest::newRow("string kept untrimmed") << "\"  a b  \"" << "  a b  ";
    QTest::newRow("integer") << "5" << "5";
    QTest::newRow("phone") << "94771234567" << "94771234567";
    QTest::newRow("negative") << "-2" << "-2";
    QTest::newRow("decimal") << "12.5" << "12.5";
    QTest::newRow("whole decimal") << "3.0" << "3";
    QTest::newRow("true") << "true" << "true";
    QTest::newRow("false") << "false" << "false";
    QTest::newRow("list") << "[1,2]" << "[1,2]";
    QTest::newRow("object") << "{\"a\":1}" << "{\"a\":1}";
    QTest::newRow("unicode") << "\"Ç€😀\"" << QString::fromUtf8("Ç€😀");
}

void TstJsonRead::texts() {
    QFETCH(QString, json);
    QFETCH(QString, expected);
    const Json v = Json::parse(json.toStdString());
    QCOMPARE(jr::textOf(v), expected);
    const Json o = Json{{"k", v}};
    // The "def" default is never used here, because key "k" is always present; even a null-free
    // value of any kind is converted.
    QCOMPARE(jr::text(o, "k", "def"), expected);
}

// The member text reader uses its default for a missing key or a null, but keeps an empty string
// as it is. textOf on a bare null gives "null", so the member reader handles null before
// converting.
void TstJsonRead::optionalTexts() {
    const Json o = obj(R"({"null": null, "blank": "   ", "padded": " a ", "num": 12, "empty": ""})");
    QCOMPARE(jr::text(o, "missing"), QString());
    QCOMPARE(jr::text(o, "missing", "Sent"), QStringLiteral("Sent"));
    QCOMPARE(jr::text(o, "null", "Sent"), QStringLiteral("Sent"));
    QCOMPARE(jr::text(o, "empty", "Sent"), QString(""));
    QCOMPARE(jr::textOf(Json(nullptr)), QStringLiteral("null"));

    // optText keeps blank strings and converts numbers to text.
    QVERIFY(!jr::optText(o, "missing").has_value());
    QVERIFY(!jr::optText(o, "null").has_value());
    QCOMPARE(jr::optText(o, "blank").value(), QStringLiteral("   "));
    QCOMPARE(jr::optText(o, "num").value(), QStringLiteral("12"));

    // optNonBlankText drops empty and whitespace-only strings, but returns a non-blank one
    // untrimmed.
    QVERIFY(!jr::optNonBlankText(o, "missing").has_value());
    QVERIFY(!jr::optNonBlankText(o, "null").has_value());
    QVERIFY(!jr::optNonBlankText(o, "blank").has_value());
    QVERIFY(!jr::optNonBlankText(o, "empty").has_value());
    QCOMPARE(jr::optNonBlankText(o, "padded").value(), QStringLiteral(" a "));

    // strictOptString accepts only strings; a number throws rather than being converted.
    QVERIFY(!jr::strictOptString(o, "missing").has_value());
    QVERIFY(!jr::strictOptString(o, "null").has_value());
    QCOMPARE(jr::strictOptString(o, "padded").value(), QStringLiteral(" a "));
    QVERIFY_THROWS_EXCEPTION(RecordError, jr::strictOptString(o, "num"));
}

// Only a JSON true reads as set. The number 1 and the texts "true" and "1" all read as unset.
void TstJsonRead::flags() {
    const Json o = obj(R"({"t": true, "f": false, "one": 1, "text": "true", "text1": "1", "null": null})");
    QVERIFY(jr::flag(o, "t"));
    QVERIFY(!jr::flag(o, "f"));
    QVERIFY(!jr::flag(o, "one"));
    QVERIFY(!jr::flag(o, "text"));
    QVERIFY(!jr::flag(o, "text1"));
    QVERIFY(!jr::flag(o, "null"));
    QVERIFY(!jr::flag(o, "missing"));
}

// strictObject returns the member object itself, or an empty object (not a null) for a missing key
// or a null. Any other kind throws. strictList follows the same rules for arrays, and
// strictObjects throws when the member is an object instead of a list.
void TstJsonRead::strictNested() {
    const Json o = obj(R"({"o": {"a": 1}, "l": [1], "null": null, "s": "x", "n": 3})");
    QCOMPARE(jr::strictObject(o, "o").at("a").get<int>(), 1);
    QVERIFY(jr::strictObject(o, "missing").is_object());
    QVERIFY(jr::strictObject(o, "missing").empty());
    QVERIFY(jr::strictObject(o, "null").empty());
    QVERIFY_THROWS_EXCEPTION(RecordError, jr::strictObject(o, "l"));
    QVERIFY_THROWS_EXCEPTION(RecordError, jr::strictObject(o, "s"));
    QVERIFY_THROWS_EXCEPTION(RecordError, jr::strictObject(o, "n"));

    QCOMPARE(jr::strictList(o, "l").size(), size_t(1));
    QVERIFY(jr::strictList(o, "missing").is_array());
    QVERIFY(jr::strictList(o, "null").empty());
    QVERIFY_THROWS_EXCEPTION(RecordError, jr::strictList(o, "o"));
    QVERIFY_THROWS_EXCEPTION(RecordError, jr::strictList(o, "s"));
    QVERIFY_THROWS_EXCEPTION(RecordError, jr::strictObjects(o, "o"));

    // A RecordError is a std::runtime_error with a message naming the key.
    try {
        jr::strictObject(o, "l");
        QFAIL("no throw");
    } catch (const std::runtime_error& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains("\"l\""));
    }
}

// The lenient reader never throws; any member that is not an object gives an empty object.
void TstJsonRead::lenientNested() {
    const Json o = obj(R"({"o": {"a": 1}, "l": [1], "s": "x"})");
    QCOMPARE(jr::lenientObject(o, "o").size(), size_t(1));
    QVERIFY(jr::lenientObject(o, "l").empty());
    QVERIFY(jr::lenientObject(o, "s").is_object());
    QVERIFY(jr::lenientObject(o, "missing").empty());
}

// objects() keeps only the object elements of an array, in order; here that is 2 of 6. It does not
// unwrap a {"data": [...]} holder, and anything that is not an array gives an empty result.
void TstJsonRead::objectLists() {
    const Json l = obj(R"([{"a": 1}, 2, "x", null, [], {"a": 2}])");
    const auto got = jr::objects(l);
    QCOMPARE(got.size(), size_t(2));
    QCOMPARE(got[0]->at("a").get<int>(), 1);
    QCOMPARE(got[1]->at("a").get<int>(), 2);
    QVERIFY(jr::objects(obj(R"({"data": [{"a": 1}]})")).empty());
    QVERIFY(jr::objects(Json("x")).empty());
    QVERIFY(jr::objects(Json(nullptr)).empty());

    // readObjects applies the reader to each object element and collects the results in order, so
    // non-object elements never reach the lambda.
    const auto values = jr::readObjects<int>(l, [](const Json& e) { return e.at("a").get<int>(); });
    QCOMPARE(values, (QList<int>{1, 2}));
    QVERIFY(jr::readObjects<int>(Json::object(), [](const Json&) { return 0; }).isEmpty());

    const Json holder = Json{{"l", l}, {"null", nullptr}};
    QCOMPARE(jr::strictObjects(holder, "l").size(), size_t(2));
    QVERIFY(jr::strictObjects(holder, "null").empty());
    QVERIFY(jr::strictObjects(holder, "missing").empty());
}

// texts() converts every element through the same rules as textOf, including null to "null", and
// keeps the list length. numbers() likewise keeps one entry per element, with unreadable ones as
// 0.0.
void TstJsonRead::listReaders() {
    QCOMPARE(jr::texts(obj(R"(["2026-03-01", 7, null, true, 2.5])")),
             (QStringList{"2026-03-01", "7", "null", "true", "2.5"}));
    QVERIFY(jr::texts(Json("x")).isEmpty());
    QCOMPARE(jr::numbers(obj(R"([1, "2", "x", null, 2.5])")), (QList<double>{1.0, 2.0, 0.0, 0.0, 2.5}));
    QVERIFY(jr::numbers(Json::object()).isEmpty());
}

// Numbers are written in their shortest form without a trailing ".0". 1e20 is written out in full
// digits rather than as an exponent, and infinity becomes "Infinity".
void TstJsonRead::numberText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("3.0") << 3.0 << "3";
    QTest::newRow("12.5") << 12.5 << "12.5";
    QTest::newRow("0.1") << 0.1 << "0.1";
    QTest::newRow("phone") << 94771234567.0 << "94771234567";
    QTest::newRow("-0.25") << -0.25 << "-0.25";
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("1e20") << 1e20 << "100000000000000000000";
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "Infinity";
}

void TstJsonRead::numberText() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(jr::numberText(value), expected);
    QCOMPARE(jr::numberText(Json(value)), expected);
    // Through the Json overload an unsigned maximum keeps all 20 digits, which a conversion
    // through double could not keep.
    QCOMPARE(jr::numberText(Json(std::uint64_t(18446744073709551615ULL))), QStringLiteral("18446744073709551615"));
}

// Texts without a zone read as local time. A Z or an offset gives a UTC instant with the offset
// subtracted, so 10:15+05:30 becomes 04:45 UTC and 22:00-03:00 becomes 01:00 UTC on the next day.
// Fractions keep milliseconds only (.123456 gives 123 ms) and may use a comma (",5" gives 500 ms).
// Impossible fields such as month 13, February 30, hour 25 and offset minute 60 are refused, as is
// any text left over after the zone, including a trailing newline.
void TstJsonRead::dates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QDateTime>("expected");
    const QDate d(2026, 3, 1);
    QTest::newRow("date only") << "2026-03-01" << true << QDateTime(d, QTime(0, 0), Qt::LocalTime);
    QTest::newRow("blank joined") << "2026-03-01 10:15:00" << true << QDateTime(d, QTime(10, 15), Qt::LocalTime);
    QTest::newRow("T joined") << "2026-03-01T10:15:00" << true << QDateTime(d, QTime(10, 15), Qt::LocalTime);
    QTest::newRow("no seconds") << "2026-03-01T10:15" << true << QDateTime(d, QTime(10, 15), Qt::LocalTime);
    QTest::newRow("fraction") << "2026-03-01T10:15:00.250" << true << QDateTime(d, QTime(10, 15, 0, 250), Qt::LocalTime);
    QTest::newRow("micro fraction Z") << "2026-03-01T10:15:00.123456Z" << true << QDateTime(d, QTime(10, 15, 0, 123), Qt::UTC);
    QTest::newRow("Z") << "2026-03-01T10:15:00Z" << true << QDateTime(d, QTime(10, 15), Qt::UTC);
    QTest::newRow("offset") << "2026-03-01T10:15:00+05:30" << true << QDateTime(d, QTime(4, 45), Qt::UTC);
    QTest::newRow("offset compact") << "2026-03-01T10:15:00+0530" << true << QDateTime(d, QTime(4, 45), Qt::UTC);
    QTest::newRow("negative offset") << "2026-03-01T22:00:00-03:00" << true << QDateTime(QDate(2026, 3, 2), QTime(1, 0), Qt::UTC);
    QTest::newRow("empty") << "" << false << QDateTime();
    QTest::newRow("words") << "not a date" << false << QDateTime();
    QTest::newRow("bad month") << "2026-13-01" << false << QDateTime();
    QTest::newRow("bad day") << "2026-02-30" << false << QDateTime();
    QTest::newRow("bad hour") << "2026-03-01T25:00:00" << false << QDateTime();
    QTest::newRow("hour only") << "2026-03-01T10" << true << QDateTime(d, QTime(10, 0), Qt::LocalTime);
    QTest::newRow("minutes then z") << "2026-03-01T10:15z" << true << QDateTime(d, QTime(10, 15), Qt::UTC);
    QTest::newRow("comma fraction") << "2026-03-01 10:15:00,5" << true << QDateTime(d, QTime(10, 15, 0, 500), Qt::LocalTime);
    QTest::newRow("blank before Z") << "2026-03-01T10:15:00 Z" << true << QDateTime(d, QTime(10, 15), Qt::UTC);
    QTest::newRow("hour offset") << "2026-03-01T10:15:00+05" << true << QDateTime(d, QTime(5, 15), Qt::UTC);
    QTest::newRow("compact date") << "20260301T101500" << true << QDateTime(d, QTime(10, 15), Qt::LocalTime);
    QTest::newRow("fraction after minutes") << "2026-03-01T10:15.5" << false << QDateTime();
    QTest::newRow("offset minutes 60") << "2026-03-01T10:15:00+05:60" << false << QDateTime();
    QTest::newRow("text after zone") << "2026-03-01T10:15:00Zx" << false << QDateTime();
    QTest::newRow("trailing newline") << "2026-03-01\n" << false << QDateTime();
    QTest::newRow("slashes") << "01/03/2026" << false << QDateTime();
    QTest::newRow("arabic digits") << QString::fromUtf8("٢٠٢٦-03-01") << false << QDateTime();
}

void TstJsonRead::dates() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QDateTime, expected);
    // parseDate reads the text directly, and the member reader gets the same text wrapped in an
    // object; the two must agree.
    const auto got = jr::parseDate(text);
    QCOMPARE(got.has_value(), valid);
    // A member is read from the answer's own bytes: the same date either way.
    const auto member = jr::date(Json{{"d", text.toStdString()}}, "d");
    QCOMPARE(member.has_value(), valid);
    if (!valid) return;
    QCOMPARE(*got, expected); // compares the instant
    // QDateTime equality compares instants only, so the time spec is checked on its own.
    QCOMPARE(got->timeSpec(), expected.timeSpec());
    QCOMPARE(*member, *got);
    QCOMPARE(member->timeSpec(), got->timeSpec());
}

// Only string members are parsed. A number, a null, a missing key or an unparseable text all give
// no date.
void TstJsonRead::dateMember() {
    const Json o = obj(R"({"a": "2026-03-01", "n": null, "num": 5, "bad": "x"})");
    QVERIFY(jr::date(o, "a").has_value());
    QVERIFY(!jr::date(o, "n").has_value());
    QVERIFY(!jr::date(o, "num").has_value());
    QVERIFY(!jr::date(o, "bad").has_value());
    QVERIFY(!jr::date(o, "missing").has_value());
}

// words() splits on runs of any whitespace and drops empty pieces. firstCharacter() returns the
// first whole code point, so an emoji made of two UTF-16 units comes back complete, and an empty
// string stays empty.
void TstJsonRead::wordsAndFirstCharacter() {
    QCOMPARE(jr::words("  Ada   Lovelace \t King "), (QStringList{"Ada", "Lovelace", "King"}));
    QVERIFY(jr::words("   ").isEmpty());
    QCOMPARE(jr::firstCharacter(QString::fromUtf8("😀x")), QString::fromUtf8("😀"));
    QCOMPARE(jr::firstCharacter("abc"), QStringLiteral("a"));
    QCOMPARE(jr::firstCharacter(QString()), QString());
}

// Runs the tests under a QCoreApplication. The moc include is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(TstJsonRead)
#include "tst_json_read.moc"
