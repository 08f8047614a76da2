/*
 * Formats counts, money, percentages and relative times as en-US text. DecimalFormat reads the
 * shortest scientific form of the magnitude from std::to_chars, keeps the digits down to the last
 * allowed decimal, rounds half up on that magnitude so halves go away from zero, then trims
 * trailing zeros to the minimum and groups thousands. Each fixed pattern is a function-local
 * static built once.
 */
#include "widgets/formats.h"

#include "toolkit/clock.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vornix::ui {
namespace {

QString groupThousands(const std::string& digits)
{
    QString out;
    out.reserve(int(digits.size() + digits.size() / 3));
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        // A comma goes before each digit that starts a group of three counted from the right:
        // "1234567" gets commas before indices 1 and 4, giving "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += QLatin1Char(digits[size_t(i)]);
    }
    return out;
}

// A fixed decimal pattern: "#,##0" with between minFrac and maxFrac decimals. Rounds on the
// shortest decimal form of the double, so 1.005 (typed as such) becomes 1.01 and not 1.00.
class DecimalFormat {
public:
    constexpr DecimalFormat(int minFrac, int maxFrac) : m_min(minFrac), m_max(maxFrac) {}

    QString format(double x) const
    {
        if (!std::isfinite(x))
            x = 0.0;
        char buf[64];
        // The magnitude is formatted so the sign is added afterwards; the shortest round-trip form
        // reads 1.005 as "1.005e+00", not as the binary value just below it.
        const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
        const std::string text(buf, res.ptr);
        const auto ePos = text.find('e');
        std::string mantissa;
        for (size_t i = 0; i < ePos; ++i)
            if (text[i] != '.')
                mantissa += text[i];
        const int exponent = std::stoi(text.substr(ePos + 1));

        // Digits whose weight is at least 10^-max; `kept` read as an integer is |x| * 10^max.
        const int keep = exponent + 1 + m_max;
        std::string kept;
        char next = '0';
        if (keep > 0) {
            kept = mantissa.substr(0, size_t(std::min<int>(keep, int(mantissa.size()))));
            kept.append(size_t(keep - int(kept.size())), '0');
            if (keep < int(mantissa.size()))
                next = mantissa[size_t(keep)];
        } else if (keep == 0) {
            next = mantissa[0];
        }
        if (kept.empty())
            kept.assign(1, '0');
        // The carry runs left through nines: "999" plus one becomes "1000", adding an integer
        // digit.
        if (next >= '5') {
            int i = int(kept.size()) - 1;
            while (i >= 0 && kept[size_t(i)] == '9')
                kept[size_t(i--)] = '0';
            if (i < 0)
                kept.insert(kept.begin(), '1');
            else
                ++kept[size_t(i)];
        }
        // Left padding guarantees at least one integer digit before the m_max decimals: "7" with
        // max 2 becomes "007", read as 0.07.
        if (int(kept.size()) < m_max + 1)
            kept.insert(0, size_t(m_max + 1 - int(kept.size())), '0');

        std::string intPart = kept.substr(0, kept.size() - size_t(m_max));
        std::string fracPart = kept.substr(kept.size() - size_t(m_max));
        const size_t firstNonZero = intPart.find_first_not_of('0');
        intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
        // Trailing zeros drop down to m_min: with (2, 4), 1.5 gives "1.50" and 1.23456 gives
        // "1.2346".
        while (int(fracPart.size()) > m_min && fracPart.back() == '0')
            fracPart.pop_back();

        // A value that rounds to zero gets no minus sign, so -0.001 with two decimals shows
        // "0.00".
        const bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
        QString out;
        if (x < 0 && !zero)
            out += QLatin1Char('-');
        out += groupThousands(intPart);
        if (!fracPart.empty())
            out += QLatin1Char('.') + QString::fromLatin1(fracPart.data(), qsizetype(fracPart.size()));
        return out;
    }

private:
    int m_min;
    int m_max;
};

const DecimalFormat& countFormat()
{
    static const DecimalFormat f(0, 0);
    return f;
}
const DecimalFormat& money2Format()
{
    static const DecimalFormat f(2, 2);
    return f;
}
const DecimalFormat& money4Format()
{
    static const DecimalFormat f(2, 4);
    return f;
}

}

QString fmtCount(qint64 n)
{
    // Exact for every 64-bit count; a double would lose the last digits above 2^53.
    const bool negative = n < 0;
    // Negating in unsigned arithmetic keeps the most negative qint64 exact, where -n would
    // overflow.
    quint64 magnitude = negative ? quint64(0) - quint64(n) : quint64(n);
    const std::string digits = std::to_string(magnitude);
    return (negative ? QStringLiteral("-") : QString()) + groupThousands(digits);
}

QString fmtCount(double n) { return countFormat().format(n); }

QString fmtMoney(double x) { return money2Format().format(x); }

QString fmtLkr(double amount, bool fourDecimals)
{
    return QStringLiteral("LKR ") + (fourDecimals ? money4Format() : money2Format()).format(amount);
}

QString fmtPct(qint64 n, qint64 total)
{
    // A total below one gives 0%; 1 of 5000 is 0.02, which shows as "<0.1%" rather than "0.0%".
    const double p = total < 1 ? 0.0 : double(n) / double(total) * 100.0;
    if (n >= 1 && p < 0.1)
        return QStringLiteral("<0.1%");
    return fmtPercent(p);
}

static const DecimalFormat& oneDecimalFormat()
{
    static const DecimalFormat f(1, 1);
    return f;
}

QString fmtDecimal1(double x) { return oneDecimalFormat().format(x); }

QString fmtPercent(double p)
{
    QString text = oneDecimalFormat().format(p);
    // Grouping is removed, so 1500 shows as "1500.0%".
    text.remove(QLatin1Char(','));
    return text + QLatin1Char('%');
}

QString timeAgo(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    // A time in the future gives a negative `s` and falls into "just now".
    const qint64 s = time.msecsTo(toolkit::Clock::now()) / 1000;  // truncates toward zero
    if (s < 60)
        return QStringLiteral("just now");
    if (s < 3600)
        return QString::number(s / 60) + QStringLiteral("m ago");
    if (s < 86400)
        return QString::number(s / 3600) + QStringLiteral("h ago");
    return QString::number(s / 86400) + QStringLiteral("d ago");
}

QString timeAgo(const std::optional<QDateTime>& time)
{
    return time ? timeAgo(*time) : QString();
}

}
