// The answer reader gives what nlohmann's parser gives for the same text: values, number kinds,
// member order and refusals, including the texts a service should never send.

#include "data/json_text.h"

#include <QTest>

#include <cmath>
#include <string>

using vornix::data::Json;
using vornix::data::parseJson;

// Registers std::string with Qt's meta-type system so the text column can hold raw bytes,
// including embedded null bytes, without a QString conversion.
Q_DECLARE_METATYPE(std::string)

namespace {

// Equal values of the same kinds, node by node, members in the same order.
QString difference(const Json& a, const Json& b, const QString& at = QStringLiteral("$"))
{
    // Kinds are compared first, so a number that one parser stores as unsigned and the other as
    // signed or float is reported as a difference.
    if (a.type() != b.type())
        return at + QStringLiteral(": kind %1 against %2").arg(int(a.type())).arg(int(b.type()));
    // Containers must match in size, then both are walked in step. Object keys must appear in the
    // same order, so a parser that reordered members would fail. The path adds the key for object
    // members and an empty segment for array elements.
    if (a.is_object() || a.is_array()) {
        if (a.size() != b.size())
            return at + QStringLiteral(": %1 members against %2").arg(a.size()).arg(b.size());
        auto y = b.begin();
        for (auto x = a.begin(); x != a.end(); ++x, ++y) {
            if (a.is_object() && x.key() != y.key())
                return at + QStringLiteral(": key ") + QString::fromStdString(x.key());
            const QString d = difference(*x, *y, at + u'/' + (a.is_object() ? QString::fromStdString(x.key()) : QString()));
            if (!d.isEmpty())
                return d;
        }
        return {};
    }
    // -0.0 and 0.0 compare equal, so the sign bit is checked separately to catch a parser that
    // loses the sign of "-0.0".
    if (a.is_number_float() && std::signbit(a.get<double>()) != std::signbit(b.get<double>()))
        return at + QStringLiteral(": sign of zero");
    // Two discarded values, meaning both parsers refused the text, are treated as equal without
    // comparing them.
    return a.is_discarded() || a == b ? QString() : at + QStringLiteral(": ") + QString::fromStdString(a.dump());
}

}

class TstJsonText : public QObject {
    Q_OBJECT

private slots:
    void sameAsNlohmann_data();
    void sameAsNlohmann();
    void repeatedKeysInLargeObjects();
};

// Each row gives a text and whether nlohmann accepts it, and parseJson must then produce the same
// tree. Accepted rows include a repeated key, integers beyond 64 bits, values that underflow a
// double and a leading byte-order mark. Refused rows include values that overflow a double, broken
// number grammar, trailing text, comments, bad escapes, lone surrogates, overlong or out-of-range
// UTF-8 and a broken byte-order mark.
void TstJsonText::sameAsNlohmann_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("valid");
    const auto row = [](const char* name, std::string text, bool valid) {
        QTest::newRow(name) << std::move(text) << valid;
    };
    row("object", R"( {"b": 1, "a": [true, false, null, {}], "c": {"d": "e"}} )", true);
    row("empty containers", "[[],{},[{}]]", true);
    row("siblings of other sizes", R"([{"a":1,"b":2,"c":3},{"d":[1,2,3,4,5,6,7,8,9,10,11,12]},{"e":[]},{"f":[0]},{"g":1,"h":[2,[3]],"i":{"j":4},"k":5,"l":6,"m":7},[[1,2],[3]]])", true);
    row("scalar at top", " \"x\" ", true);
    row("escapes", R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20AC", "\ud83d\ude00", "a\u0000b"])", true);
    row("raw UTF-8", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\"", true);
    row("UTF-8 at the edges of each lead's range",
        "[\"\xC2\x80\xDF\xBF\", \"\xE0\xA0\x80\xEC\xBF\xBF\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\", "
        "\"\xF0\x90\x80\x80\xF3\xBF\xBF\xBF\xF4\x80\x80\x80\"]", true);
    row("repeated key", R"({"a":1,"b":2,"a":[3]})", true);
    row("integers", "[0,-0,7,-7,18446744073709551615,-9223372036854775808]", true);
    row("integers past 64 bits", "[18446744073709551616,-9223372036854775809,123456789012345678901234567890]", true);
    row("doubles", "[1.5,-0.0,1e5,1E+5,2.5e-3,0.1,1.7976931348623157e308,4.9e-324]", true);
    row("too small for a double", "[1e-400,-1e-400,0.0000001e-330]", true);
    row("byte-order mark", "\xEF\xBB\xBF{\"a\":1}", true);
    // The length is passed explicitly so that the null byte and the bytes after it reach both
    // parsers. This row expects acceptance, while a null byte inside a list is refused.
    row("null byte ends the text", std::string("[1]\0garbage", 11), true);

    row("empty", "", false);
    row("white space only", " \n\t", false);
    row("too large for a double", "1e400", false);
    row("negative too large", "[-1.8e308]", false);
    row("leading zero", "01", false);
    row("bare fraction", ".5", false);
    row("fraction without digits", "1.", false);
    row("exponent without digits", "1e+", false);
    row("plus sign", "+1", false);
    row("minus alone", "-", false);
    row("trailing text", "{} x", false);
    row("two values", "1 2", false);
    row("trailing comma in list", "[1,]", false);
    row("trailing comma in object", R"({"a":1,})", false);
    row("key without quotes", "{a:1}", false);
    row("missing colon", R"({"a" 1})", false);
    row("unclosed list", "[1,[2]", false);
    row("unclosed string", "\"abc", false);
    row("single quotes", "'a'", false);
    row("comment", "[1 /* no */]", false);
    row("short literal", "[tru]", false);
    row("control character in string", "\"a\tb\"", false);
    row("unknown escape", R"("\x41")", false);
    row("short unicode escape", R"("\u12")", false);
    row("lone low surrogate", R"("\udc00")", false);
    row("high surrogate alone", R"("\ud800x")", false);
    row("high surrogate then no low one", R"("\ud800\u0041")", false);
    row("overlong form", "\"\xC0\x80\"", false);
    row("overlong three bytes", "\"\xE0\x80\xAF\"", false);
    row("encoded surrogate", "\"\xED\xA0\x80\"", false);
    row("overlong four bytes", "\"\xF0\x8F\xBF\xBF\"", false);
    row("lead byte C1", "\"\xC1\xBF\"", false);
    row("lead byte F5", "\"\xF5\x80\x80\x80\"", false);
    row("past U+10FFFF", "\"\xF4\x90\x80\x80\"", false);
    row("stray continuation byte", "\"\x80\"", false);
    row("cut sequence at the end", "\"\xE2\x82", false);
    row("broken byte-order mark", "\xEF\xBB{}", false);
    row("null byte inside a list", std::string("[1\0]", 4), false);
}

// nlohmann is called with no callback and exceptions off, so a refused text gives a discarded
// value instead of throwing. The first check ties the row's validity to nlohmann's result. The
// second requires parseJson to give a discarded value on exactly the same texts.
void TstJsonText::sameAsNlohmann()
{
    QFETCH(std::string, text);
    QFETCH(bool, valid);
    const Json ours = parseJson(text);
    const Json theirs = Json::parse(text, nullptr, false);
    QCOMPARE(!theirs.is_discarded(), valid);
    QCOMPARE(difference(ours, theirs), QString());
}

void TstJsonText::repeatedKeysInLargeObjects()
{
    // Past the few keys that are compared one by one, repeats are found through an index.
    std::string text = "{";
    // Builds 3000 members that cycle through 1000 keys, so each key appears three times; its last
    // value is the last i with that remainder, for example 2999 for k999.
    for (int i = 0; i < 3000; ++i)
        text += "\"k" + std::to_string(i % 1000) + "\":" + std::to_string(i) + (i + 1 < 3000 ? "," : "}");
    const Json ours = parseJson(text);
    // A repeat replaces the value while the key stays at its first position, so the result has
    // 1000 members, starts with k0, and holds 2999 for k999.
    QCOMPARE(ours.size(), size_t(1000));
    QCOMPARE(ours["k999"].get<int>(), 2999);
    QCOMPARE(ours.begin().key(), std::string("k0"));
    QCOMPARE(difference(ours, Json::parse(text)), QString());
}

QTEST_GUILESS_MAIN(TstJsonText)
#include "tst_json_text.moc"
