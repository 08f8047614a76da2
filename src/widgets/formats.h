#pragma once

#include <QDateTime>
#include <QString>

#include <concepts>
#include <optional>

namespace vornix::ui {

// Number and time texts shown across the app. Always en-US digits and separators, whatever the
// user's locale; halves round away from zero; NaN and infinities show as 0.

// Whole number with thousands separators: 1234567 -> "1,234,567"; 12.6 -> "13".
QString fmtCount(qint64 n);
QString fmtCount(double n);
template <std::integral T>
    requires(!std::same_as<T, qint64> && !std::same_as<T, bool>)
QString fmtCount(T n)
{
    return fmtCount(static_cast<qint64>(n));
}

// Two decimals, no currency: 1234.5 -> "1,234.50".
QString fmtMoney(double x);

// "LKR " and the amount with two decimals, or two to four with `fourDecimals`.
QString fmtLkr(double amount, bool fourDecimals = false);

// Share of `n` in `total` with one decimal and "%"; "<0.1%" for a non-zero count that rounds
// out of sight.
QString fmtPct(qint64 n, qint64 total);

// One decimal with thousands separators: 2.34 -> "2.3", 1500.25 -> "1,500.3".
QString fmtDecimal1(double x);

// A percentage already worked out, with one decimal and "%": 87.25 -> "87.3%" (no grouping).
QString fmtPercent(double p);

// "just now", "5m ago", "3h ago", "2d ago"; an invalid time gives "".
QString timeAgo(const QDateTime& time);
QString timeAgo(const std::optional<QDateTime>& time);

}
