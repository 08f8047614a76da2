/*
 * Applies the service's checks on outgoing SMS. It counts the billed parts a text needs, using the
 * GSM alphabet when every character fits and Unicode otherwise. It also recognises local mobile
 * numbers and rewrites international ones into local form so they can be compared.
 */
#include "sms_rules.h"

#include <QRegularExpression>
#include <QSet>

namespace vornix::sandbox {
namespace {

const QSet<char32_t>& extensionSet()
{
    static const QSet<char32_t> set{U'^', U'{', U'}', U'\\', U'[', U'~', U']', U'|', U'\u20AC'};
    return set;
}

const QSet<char32_t>& basicSet()
{
    static const QSet<char32_t> set = [] {
        QSet<char32_t> s{U'\n', U'\r'};
        for (char32_t c = 0x20; c <= 0x7E; ++c)
            if (!QStringLiteral("[\\]^`{|}~").contains(QChar(char16_t(c))))
                s.insert(c);
        // Iterating the U"" literal also yields its terminating null, which the check below skips.
        for (char32_t c : U"£¥èéùìòÇØøÅåΔΦΓΛΩΠΨΣΘΞÆæßÉ¤¡ÄÖÑÜ§¿äöñüà")
            if (c)
                s.insert(c);
        return s;
    }();
    return set;
}

}

// Extension characters count two septets and basic ones one; any other character switches to
// Unicode, where code points are counted instead. GSM: 160 septets fit one part, 161 needs
// (161+152)/153 = 2. Unicode: 70 fit one part, 71 needs (71+66)/67 = 2.
Segments countSegments(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    Segments out;
    out.length = int(points.size());
    int counted = 0;
    for (uint p : points) {
        const char32_t c = char32_t(p);
        if (extensionSet().contains(c))
            counted += 2;
        else if (basicSet().contains(c))
            counted += 1;
        else
            out.unicode = true;
    }
    if (out.unicode) {
        out.parts = out.length <= 70 ? 1 : (out.length + 66) / 67;
    } else {
        out.parts = counted <= 160 ? 1 : (counted + 152) / 153;
    }
    return out;
}

// The whole string must match: ten digits in 07 form, or +94 followed by the nine digits after the
// leading 0.
bool isMobileNumber(const QString& number)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("07[01245678][0-9]{7}|\\+947[01245678][0-9]{7}")));
    return pattern.match(number).hasMatch();
}

// "+94709999999" and the eleven-character "94709999999" both become "0709999999". Anything else is
// returned unchanged, without validation.
QString localNumber(const QString& number)
{
    if (number.startsWith(QStringLiteral("+94")))
        return u'0' + number.mid(3);
    if (number.startsWith(QStringLiteral("94")) && number.size() == 11)
        return u'0' + number.mid(2);
    return number;
}

}
