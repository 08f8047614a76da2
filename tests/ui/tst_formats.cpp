/*
 * Checks the formatting helpers fmtCount, fmtMoney, fmtLkr, fmtPct and timeAgo through data-driven
 * Qt tests. Each *_data method fills rows that the test of the same name fetches and compares. A
 * German default locale is set before any row runs, so output that followed QLocale's default
 * would swap "." and ",". The time rows pin the clock through Clock::setOverride so timeAgo
 * measures against one fixed instant, and cleanupTestCase clears the override once all rows are
 * done.
 */
#include "toolkit/clock.h"
#include "widgets/formats.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

using namespace vornix::ui;
using vornix::toolkit::Clock;

class TestFormats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A locale with "." for thousands and "," for decimals: any use of the system locale
        // shows up as a wrong separator.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // relativeTime sets the override on every row and never clears it, so this puts the real clock
    // back for whatever runs after the last test.
    void cleanupTestCase() { Clock::setOverride({}); }

    void countOfIntegers_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        // The digits split from the right into groups of three: 1234567 becomes 1 | 234 | 567,
        // joined by ",".
        QTest::newRow("seven digits") << qint64(1234567) << "1,234,567";
        QTest::newRow("negative") << qint64(-1500) << "-1,500";
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("three digits") << qint64(999) << "999";
        // Both qint64 extremes must come out digit for digit, and the minimum's magnitude is one
        // more than the maximum.
        QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << "9,223,372,036,854,775,807";
        QTest::newRow("int64 min") << std::numeric_limits<qint64>::min() << "-9,223,372,036,854,775,808";
        // 2^53 + 1 = 9007199254740993 has no exact double, so this row fails if the integer path
        // passes through floating point.
        QTest::newRow("above 2^53 stays exact") << qint64(9007199254740993) << "9,007,199,254,740,993";
    }
    void countOfIntegers()
    {
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(fmtCount(n), expected);
    }

    void countOfDoubles_data()
    {
        QTest::addColumn<double>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rounds up") << 12.6 << "13";
        // Halves round away from zero, so 12.5 gives 13 and -12.5 gives -13, not the nearest even
        // number.
        QTest::newRow("half away from zero") << 12.5 << "13";
        QTest::newRow("negative half away from zero") << -12.5 << "-13";
        // -0.4 rounds to negative zero, which must print without a minus sign.
        QTest::newRow("small negative is plain zero") << -0.4 << "0";
        // 999999.5 rounds to 1000000, which needs one more group than the integer part of the
        // input.
        QTest::newRow("carry adds a group") << 999999.5 << "1,000,000";
        QTest::newRow("large") << 1e15 << "1,000,000,000,000,000";
        // NaN and both infinities print as a plain "0".
        QTest::newRow("nan") << std::nan("") << "0";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0";
    }
    void countOfDoubles()
    {
        QFETCH(double, n);
        QFETCH(QString, expected);
        QCOMPARE(fmtCount(n), expected);
    }

    void intOverloadsAgree()
    {
        // int, long and unsigned arguments must all be accepted by fmtCount and give the same text
        // as the qint64 rows.
        QCOMPARE(fmtCount(1500), QStringLiteral("1,500"));
        QCOMPARE(fmtCount(1500L), QStringLiteral("1,500"));
        QCOMPARE(fmtCount(1500u), QStringLiteral("1,500"));
    }

    void money_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("lkr");
        QTest::addColumn<bool>("four");
        QTest::addColumn<QString>("expected");
        QTest::newRow("money") << 1234.5 << false << false << "1,234.50";
        QTest::newRow("money zero") << 0.0 << false << false << "0.00";
        // The double nearest 1.005 lies just below it, so rounding the stored value would give
        // 1.00; the row expects the decimal as written, 1.01.
        QTest::newRow("decimal half as written") << 1.005 << false << false << "1.01";
        QTest::newRow("just under half") << 0.0049 << false << false << "0.00";
        // -0.004 rounds to zero and must print without a minus, as "0.00".
        QTest::newRow("negative rounding to zero") << -0.004 << false << false << "0.00";
        // 999999.995 rounds up to a whole million, carrying through every group.
        QTest::newRow("carry through the groups") << 999999.995 << false << false << "1,000,000.00";
        QTest::newRow("tiny") << 1e-7 << false << false << "0.00";
        QTest::newRow("money nan") << std::nan("") << false << false << "0.00";
        QTest::newRow("lkr") << 1234.5 << true << false << "LKR 1,234.50";
        QTest::newRow("lkr negative") << -12.5 << true << false << "LKR -12.50";
        QTest::newRow("lkr infinity") << -std::numeric_limits<double>::infinity() << true << false << "LKR 0.00";
        // With the four flag, two decimals are always shown and up to four are kept: 0.45 stays
        // 0.45, 0.45678 becomes 0.4568, and 0.99995 rounds to 1.0000, which is trimmed back to
        // 1.00.
        QTest::newRow("four: two kept") << 0.45 << true << true << "LKR 0.45";
        QTest::newRow("four: four kept") << 0.4567 << true << true << "LKR 0.4567";
        QTest::newRow("four: fifth rounds") << 0.45678 << true << true << "LKR 0.4568";
        QTest::newRow("four: decimal half") << 0.12345 << true << true << "LKR 0.1235";
        QTest::newRow("four: rounds to whole") << 0.99995 << true << true << "LKR 1.00";
        QTest::newRow("four: grouped") << 1234.5 << true << true << "LKR 1,234.50";
    }
    void money()
    {
        QFETCH(double, x);
        QFETCH(bool, lkr);
        QFETCH(bool, four);
        QFETCH(QString, expected);
        // Rows with lkr false ignore the four column, since fmtMoney takes no such flag.
        QCOMPARE(lkr ? fmtLkr(x, four) : fmtMoney(x), expected);
    }

    void percent_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("expected");
        // 1 of 3 is 33.333…%, shown with one decimal.
        QTest::newRow("third") << qint64(1) << qint64(3) << "33.3%";
        QTest::newRow("none of some") << qint64(0) << qint64(50) << "0.0%";
        // A zero total with a zero count reads 0.0% instead of dividing by zero.
        QTest::newRow("none of none") << qint64(0) << qint64(0) << "0.0%";
        QTest::newRow("all") << qint64(3) << qint64(3) << "100.0%";
        // 1 of 2000 is 0.05%, which would round up to 0.1%; a nonzero share below a tenth shows
        // "<0.1%" instead.
        QTest::newRow("tiny share") << qint64(1) << qint64(2000) << "<0.1%";
        QTest::newRow("exactly a tenth") << qint64(2) << qint64(2000) << "0.1%";
        // A nonzero count over a zero total also reads "<0.1%".
        QTest::newRow("some of none") << qint64(5) << qint64(0) << "<0.1%";
        // 1 of 16 is 6.25%, and the half rounds away from zero to 6.3%.
        QTest::newRow("half rounds away") << qint64(1) << qint64(16) << "6.3%";
        // Percentages are not grouped the way fmtCount groups its output: 50 of 2 prints as
        // 2500.0%.
        QTest::newRow("over a thousand ungrouped") << qint64(50) << qint64(2) << "2500.0%";
    }
    void percent()
    {
        QFETCH(qint64, n);
        QFETCH(qint64, total);
        QFETCH(QString, expected);
        QCOMPARE(fmtPct(n, total), expected);
    }

    void relativeTime_data()
    {
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<QString>("expected");
        // Under 60 s reads "just now". From there the largest whole unit is used, truncated, so
        // 119.9 s is still 1m, 3600 s is 1h and 86400 s is 1d.
        QTest::newRow("59.9 s") << qint64(59900) << "just now";
        QTest::newRow("60 s") << qint64(60000) << "1m ago";
        QTest::newRow("119.9 s truncates") << qint64(119900) << "1m ago";
        QTest::newRow("300 s") << qint64(300000) << "5m ago";
        QTest::newRow("3599 s") << qint64(3599000) << "59m ago";
        QTest::newRow("3600 s") << qint64(3600000) << "1h ago";
        QTest::newRow("86399 s") << qint64(86399000) << "23h ago";
        QTest::newRow("86400 s") << qint64(86400000) << "1d ago";
        QTest::newRow("1200 days ungrouped") << qint64(1200) * 86400000 << "1200d ago";
        // A time in the future also reads "just now".
        QTest::newRow("10 min in the future") << qint64(-600000) << "just now";
    }
    void relativeTime()
    {
        QFETCH(qint64, agoMs);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2025, 3, 30), QTime(1, 30));  // near a DST change in Europe
        // The lambda captures now by value, so the override stays valid after this row returns and
        // until cleanupTestCase clears it.
        Clock::setOverride([now] { return now; });
        QCOMPARE(timeAgo(now.addMSecs(-agoMs)), expected);
        // The same instant given in UTC reads the same.
        QCOMPARE(timeAgo(now.addMSecs(-agoMs).toUTC()), expected);
        // The optional overload must agree with the plain QDateTime one.
        QCOMPARE(timeAgo(std::optional<QDateTime>(now.addMSecs(-agoMs))), expected);
    }

    void noTimeIsEmpty()
    {
        // A default-constructed QDateTime is invalid; both it and an empty optional give an empty
        // string, not "just now".
        QCOMPARE(timeAgo(QDateTime()), QString());
        QCOMPARE(timeAgo(std::optional<QDateTime>()), QString());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since no widget is created here.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
