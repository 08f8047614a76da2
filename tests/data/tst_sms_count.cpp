// SmsCount (code points, GSM-7 basic and extension sets) and the slPhone rule.

#include "data/sms.h"

#include <QTest>

using namespace vornix::data;

namespace {

// Concatenates s n times; any n of zero or below yields an empty string, so texts can sit right at
// or one past each part boundary.
QString repeat(const QString& s, int n) {
    QString out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The euro sign is in the extension set (see characterSets), so in GSM text it takes two places
// while length counts it once: 80 of them fill exactly 160.
const QString kEuro = QString::fromUtf8("\u20AC");
const QString kEmoji = QString::fromUtf8("\U0001F600"); // outside the BMP: two UTF-16 units
// This Sinhala letter is in neither GSM set, so a single one moves the whole text to the Unicode
// limits.
const QString kSinhala = QString::fromUtf8("\u0D85");   // one Unicode code point

} // namespace

// Data-driven checks of SmsCount::of, of the two GSM-7 membership tests, and of the slPhone
// pattern together with its isSlPhone wrapper.
class TstSmsCount : public QObject {
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void characterSets_data();
    void characterSets();
    void setSizes();
    void phone_data();
    void phone();
    void phonePatternShared();
};

// The rows pin the limits: one GSM part holds 160 and split parts hold 153 each, while Unicode
// allows 70 and then 67 per part. Parts is the text's cost divided by perPart, rounded up: 307
// letters are 153+153+1, so 3 parts, and 766 passes 5×153=765, so 6.
void TstSmsCount::counts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("parts");
    QTest::addColumn<qint64>("perPart");
    QTest::addColumn<bool>("unicode");

    // An empty text still counts as one part at the GSM limits.
    QTest::newRow("empty") << QString() << qint64(0) << qint64(1) << qint64(160) << false;
    QTest::newRow("one char") << "a" << qint64(1) << qint64(1) << qint64(160) << false;
    QTest::newRow("160 GSM") << repeat("a", 160) << qint64(160) << qint64(1) << qint64(160) << false;
    QTest::newRow("161 GSM") << repeat("a", 161) << qint64(161) << qint64(2) << qint64(153) << false;
    QTest::newRow("306 GSM") << repeat("a", 306) << qint64(306) << qint64(2) << qint64(153) << false;
    QTest::newRow("307 GSM") << repeat("a", 307) << qint64(307) << qint64(3) << qint64(153) << false;
    QTest::newRow("765 GSM") << repeat("a", 765) << qint64(765) << qint64(5) << qint64(153) << false;
    QTest::newRow("766 GSM") << repeat("a", 766) << qint64(766) << qint64(6) << qint64(153) << false;
    QTest::newRow("80 euro") << repeat(kEuro, 80) << qint64(80) << qint64(1) << qint64(160) << false;
    QTest::newRow("81 euro") << repeat(kEuro, 81) << qint64(81) << qint64(2) << qint64(153) << false;
    // 150 letters plus 11 extension characters give a length of 161 code points, but two places
    // each make the cost 172. That is past 160 and within 306, so 2 parts.
    QTest::newRow("150 + 11 extension")
        << repeat("a", 150) + "^{}\\[~]|" + kEuro + "^{" << qint64(161) << qint64(2) << qint64(153) << false;
    QTest::newRow("70 unicode") << repeat(kSinhala, 70) << qint64(70) << qint64(1) << qint64(70) << true;
    QTest::newRow("71 unicode") << repeat(kSinhala, 71) << qint64(71) << qint64(2) << qint64(67) << true;
    QTest::newRow("134 unicode") << repeat(kSinhala, 134) << qint64(134) << qint64(2) << qint64(67) << true;
    QTest::newRow("135 unicode") << repeat(kSinhala, 135) << qint64(135) << qint64(3) << qint64(67) << true;
    // Length counts code points, not UTF-16 units, so one emoji has length 1 yet switches the text
    // to Unicode.
    QTest::newRow("one emoji") << kEmoji << qint64(1) << qint64(1) << qint64(70) << true;
    QTest::newRow("emoji in GSM text") << repeat("a", 69) + kEmoji << qint64(70) << qint64(1) << qint64(70) << true;
    QTest::newRow("70 emoji (140 UTF-16 units)") << repeat(kEmoji, 70) << qint64(70) << qint64(1) << qint64(70) << true;
    QTest::newRow("71 emoji") << repeat(kEmoji, 71) << qint64(71) << qint64(2) << qint64(67) << true;
    QTest::newRow("small c cedilla") << QString::fromUtf8("\u00E7") << qint64(1) << qint64(1) << qint64(70) << true;
    // Only the capital C cedilla is basic; the lowercase one forces Unicode, matching the
    // characterSets rows.
    QTest::newRow("capital C cedilla") << QString::fromUtf8("\u00C7") << qint64(1) << qint64(1) << qint64(160) << false;
    QTest::newRow("backquote") << "`" << qint64(1) << qint64(1) << qint64(70) << true;
    QTest::newRow("form feed") << "\f" << qint64(1) << qint64(1) << qint64(70) << true;
    // A high surrogate with no partner still counts as one character and makes the text Unicode.
    QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) << qint64(1) << qint64(1) << qint64(70) << true;
    // CR and LF are both basic characters and count one each.
    QTest::newRow("line feed and CR") << "a\r\nb" << qint64(4) << qint64(1) << qint64(160) << false;
    QTest::newRow("greek and accents") << QString::fromUtf8("ΔΦΓΛΩΠΨΣΘΞ£¥èéùìòØøÅåÆæßÉ¤¡ÄÖÑÜ§¿äöñüà@$_")
                                       << qint64(41) << qint64(1) << qint64(160) << false;
    // A Unicode text counts no extension characters twice.
    QTest::newRow("unicode with extension") << repeat(kEuro, 70) + kSinhala << qint64(71) << qint64(2) << qint64(67) << true;
}

void TstSmsCount::counts() {
    QFETCH(QString, text);
    QFETCH(qint64, length);
    QFETCH(qint64, parts);
    QFETCH(qint64, perPart);
    QFETCH(bool, unicode);
    const SmsCount c = SmsCount::of(text);
    QCOMPARE(c.length, length);
    QCOMPARE(c.parts, parts);
    QCOMPARE(c.perPart, perPart);
    QCOMPARE(c.unicode, unicode);
}

// In every row at most one of basic and extended is true. Tab, form feed, backquote and DEL are in
// neither set, and the capitals Delta and Xi are basic while lowercase alpha is not.
void TstSmsCount::characterSets_data() {
    QTest::addColumn<uint>("cp");
    QTest::addColumn<bool>("basic");
    QTest::addColumn<bool>("extended");
    QTest::newRow("A") << uint('A') << true << false;
    QTest::newRow("space") << uint(' ') << true << false;
    QTest::newRow("LF") << uint('\n') << true << false;
    QTest::newRow("CR") << uint('\r') << true << false;
    QTest::newRow("tab") << uint('\t') << false << false;
    QTest::newRow("form feed") << uint('\f') << false << false;
    QTest::newRow("backquote") << uint('`') << false << false;
    QTest::newRow("DEL") << uint(0x7F) << false << false;
    QTest::newRow("C cedilla") << uint(0xC7) << true << false;
    QTest::newRow("c cedilla") << uint(0xE7) << false << false;
    QTest::newRow("euro") << uint(0x20AC) << false << true;
    QTest::newRow("caret") << uint('^') << false << true;
    QTest::newRow("backslash") << uint('\\') << false << true;
    QTest::newRow("pipe") << uint('|') << false << true;
    QTest::newRow("Delta") << uint(0x394) << true << false;
    QTest::newRow("Xi") << uint(0x39E) << true << false;
    QTest::newRow("alpha") << uint(0x3B1) << false << false;
    QTest::newRow("emoji") << uint(0x1F600) << false << false;
}

void TstSmsCount::characterSets() {
    QFETCH(uint, cp);
    QFETCH(bool, basic);
    QFETCH(bool, extended);
    QCOMPARE(SmsCount::isGsm7Basic(char32_t(cp)), basic);
    QCOMPARE(SmsCount::isGsm7Extended(char32_t(cp)), extended);
}

// Scans every code point below 0x30000 and pins the total size of each set. An entry added to or
// dropped from either table then fails here even if no characterSets row names it.
void TstSmsCount::setSizes() {
    int basic = 0, extended = 0;
    for (char32_t cp = 0; cp < 0x30000; ++cp) {
        if (SmsCount::isGsm7Basic(cp)) ++basic;
        if (SmsCount::isGsm7Extended(cp)) ++extended;
    }
    QCOMPARE(basic, 127);
    QCOMPARE(extended, 9);
}

// Valid numbers are 07, then a third digit from 0,1,2,4,5,6,7,8, then seven digits (ten in all),
// or the same with +94 in place of the leading 0. Third digit 3 or 9, other lengths, separators,
// whitespace, non-ASCII digits and other prefixes all fail.
void TstSmsCount::phone_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    // A range-for over this QByteArray yields its eight characters without the terminator, giving
    // 16 valid rows.
    for (char d : QByteArray("01245678")) {
        const QString third(QChar::fromLatin1(d));
        QTest::addRow("07%c local", d) << QStringLiteral("07") + third + QStringLiteral("1234567") << true;
        QTest::addRow("+947%c international", d) << QStringLiteral("+947") + third + QStringLiteral("1234567") << true;
    }
    QTest::newRow("third digit 3") << "0731234567" << false;
    QTest::newRow("third digit 9") << "0791234567" << false;
    QTest::newRow("intl third digit 3") << "+94731234567" << false;
    QTest::newRow("intl third digit 9") << "+94791234567" << false;
    QTest::newRow("947 without plus") << "94771234567" << false;
    QTest::newRow("9 digits") << "077123456" << false;
    QTest::newRow("11 digits") << "07712345678" << false;
    QTest::newRow("intl 11 digits") << "+9477123456" << false;
    QTest::newRow("intl 13 digits") << "+947712345678" << false;
    QTest::newRow("blank inside") << "077 1234567" << false;
    QTest::newRow("dash inside") << "077-1234567" << false;
    // PCRE2 lets a plain $ match before a final newline, so this row fails a pattern anchored only
    // that way.
    QTest::newRow("trailing newline") << "0771234567\n" << false;
    QTest::newRow("leading blank") << " 0771234567" << false;
    QTest::newRow("trailing blank") << "0771234567 " << false;
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("077123456\u0667") << false;
    QTest::newRow("fullwidth digit") << QString::fromUtf8("077123456\uFF17") << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("0094 prefix") << "0094771234567" << false;
}

// Both entry points must agree on every row. Because rows such as a trailing blank contain a full
// valid number, hasMatch can only be false if the pattern anchors both ends.
void TstSmsCount::phone() {
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QCOMPARE(isSlPhone(number), valid);
    QCOMPARE(slPhone().match(number).hasMatch(), valid);
}

// The pattern is one shared object returned by reference, so two calls give the same address. With
// Unicode properties off, classes such as \d stay ASCII in PCRE2, which the Arabic-Indic and
// fullwidth digit rows depend on.
void TstSmsCount::phonePatternShared() {
    QCOMPARE(&slPhone(), &slPhone());
    QVERIFY(slPhone().isValid());
    QVERIFY(!(slPhone().patternOptions() & QRegularExpression::UseUnicodePropertiesOption));
    QVERIFY(!(slPhone().patternOptions() & QRegularExpression::CaseInsensitiveOption));
}

QTEST_GUILESS_MAIN(TstSmsCount)
#include "tst_sms_count.moc"
