// Analytics records: lenient nested values, whole numbers truncated,
// a non-finite whole number fails the whole read.

#include "data/analytics.h"

#include <QTest>

#include <limits>

using namespace vornix::data;
namespace an = vornix::data::analytics;

namespace {
// Parses a JSON literal written in the test.
Json j(const char* text) { return Json::parse(text); }
}

class TstRecordsAnalytics : public QObject {
    Q_OBJECT

private slots:
    void empty();
    void full();
    void wrongNestedTypes_data();
    void wrongNestedTypes();
    void whole_data();
    void whole();
    void nonFiniteFails_data();
    void nonFiniteFails();
    void estimatedDays_data();
    void estimatedDays();
    void prepaid_data();
    void prepaid();
    void labelsAndCounts();
    void weekday();
    void recipients();
    void recharges();
    void typeBreakdown();
    void seriesPairs();
};

// An empty object gives zero for every number, empty series and lists and absent optionals;
// prepaid() is false when accountType is absent.
void TstRecordsAnalytics::empty() {
    const Analytics a = Analytics::fromJson(Json::object());
    QCOMPARE(a.totalSent, qint64(0));
    QCOMPARE(a.totalCost, 0.0);
    QCOMPARE(a.avgCostPerSms, 0.0);
    QCOMPARE(a.activeDays, qint64(0));
    // Each series is checked through both isEmpty and values, since isEmpty looks at labels alone,
    // as seriesPairs shows.
    for (const DailySeries* s : {&a.dailyCounts, &a.dailyCosts, &a.cumulativeCounts, &a.cumulativeCosts,
                                 &a.rechargeTrend, &a.contactsGrowth}) {
        QVERIFY(s->isEmpty());
        QVERIFY(s->values.isEmpty());
    }
    QVERIFY(a.senders.isEmpty());
    QCOMPARE(a.transactional.count, qint64(0));
    QCOMPARE(a.transactional.cost, 0.0);
    QCOMPARE(a.promotional.count, qint64(0));
    QVERIFY(a.hourly.isEmpty());
    QVERIFY(a.weekdayLabels.isEmpty());
    QVERIFY(a.weekdayCounts.isEmpty());
    QVERIFY(a.topRecipients.isEmpty());
    QCOMPARE(a.balance, 0.0);
    QVERIFY(!a.accountType);
    QVERIFY(!a.prepaid());
    QVERIFY(!a.estimatedDaysRemaining);
    QVERIFY(a.recentRecharges.isEmpty());
    QCOMPARE(a.totalContacts, qint64(0));
    QCOMPARE(a.totalGroups, qint64(0));
}

// Numbers may arrive as JSON numbers or numeric text throughout; counts are cut toward zero
// (sender count 100.9 gives 100), a phone number given as a JSON number becomes its decimal text,
// and the finance and contacts objects fill the balance, recharge and growth fields.
void TstRecordsAnalytics::full() {
    const Analytics a = Analytics::fromJson(j(R"({
        "days": 7,
        "totals": {"total_sent": 120, "total_cost": "101.5", "avg_cost_per_sms": 0.85, "active_days": "5"},
        "trend": {"labels": ["03-01", "03-02"], "counts": [50, 70], "costs": ["42.5", 59.5],
                  "cumulative_counts": [50, 120], "cumulative_costs": [42.5, 102]},
        "sender_breakdown": [{"sender_id": "ACME", "type": "Transactional", "status": "active", "count": 100.9, "cost": "85"}],
        "type_breakdown": {"Transactional": {"count": 100, "cost": 85}, "Promotional": {"count": "20", "cost": "17"}},
        "hourly_distribution": [0, 1, 2],
        "weekday_distribution": [{"label": "Mon", "count": 5}],
        "top_recipients": [{"phone_number": 94771234567, "cnt": 12}],
        "finance": {"balance": "250.75", "account_type": "prepaid", "total_recharged": 5000, "recharge_count": 3,
                    "avg_daily_cost": 14.5, "estimated_days_remaining": 17,
                    "recharge_trend": {"labels": ["Jan", "Feb"], "cumulative": [1000, 5000]}},
        "recent_recharges": [{"amount": 1000, "balance_after": "1250.75", "description": "Online", "created_at": "2026-03-01T10:15:00Z"}],
        "contacts": {"total_contacts": 340, "total_groups": 4, "growth_trend": {"labels": ["W1"], "counts": [340]}}
    })"));
    QCOMPARE(a.totalSent, qint64(120));
    QCOMPARE(a.totalCost, 101.5);
    QCOMPARE(a.activeDays, qint64(5));
    QCOMPARE(a.dailyCounts.labels, (QStringList{"03-01", "03-02"}));
    QCOMPARE(a.dailyCounts.values, (QList<double>{50, 70}));
    QCOMPARE(a.dailyCosts.labels, a.dailyCounts.labels); // shared labels
    QCOMPARE(a.dailyCosts.values, (QList<double>{42.5, 59.5}));
    QCOMPARE(a.cumulativeCounts.values, (QList<double>{50, 120}));
    QCOMPARE(a.cumulativeCosts.values, (QList<double>{42.5, 102}));
    QCOMPARE(a.senders.size(), 1);
    QCOMPARE(a.senders[0].count, qint64(100));
    QCOMPARE(a.senders[0].cost, 85.0);
    QCOMPARE(a.transactional.count, qint64(100));
    QCOMPARE(a.promotional.count, qint64(20));
    QCOMPARE(a.promotional.cost, 17.0);
    QCOMPARE(a.hourly, (QList<double>{0, 1, 2}));
    QCOMPARE(a.topRecipients[0].phoneNumber, QStringLiteral("94771234567"));
    QCOMPARE(a.topRecipients[0].count, qint64(12));
    QCOMPARE(a.balance, 250.75);
    QVERIFY(a.prepaid());
    QCOMPARE(a.totalRecharged, 5000.0);
    QCOMPARE(a.rechargeCount, qint64(3));
    QCOMPARE(a.avgDailyCost, 14.5);
    QCOMPARE(a.estimatedDaysRemaining.value(), qint64(17));
    QCOMPARE(a.rechargeTrend.labels, (QStringList{"Jan", "Feb"}));
    QCOMPARE(a.rechargeTrend.values, (QList<double>{1000, 5000}));
    QCOMPARE(a.recentRecharges.size(), 1);
    QCOMPARE(a.recentRecharges[0].balanceAfter, 1250.75);
    QCOMPARE(a.totalContacts, qint64(340));
    QCOMPARE(a.totalGroups, qint64(4));
    QCOMPARE(a.contactsGrowth.values, (QList<double>{340}));
}

// Each row puts a wrong JSON type where an object or list is expected; fromJson treats it as
// absent, so the checked fields keep their empty values.
void TstRecordsAnalytics::wrongNestedTypes_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("totals list") << R"({"totals": [1, 2]})";
    QTest::newRow("totals number") << R"({"totals": 5})";
    QTest::newRow("totals text") << R"({"totals": "x"})";
    QTest::newRow("trend list") << R"({"trend": []})";
    QTest::newRow("trend labels text") << R"({"trend": {"labels": "x", "counts": "y"}})";
    QTest::newRow("finance text") << R"({"finance": "x"})";
    QTest::newRow("recharge_trend list") << R"({"finance": {"recharge_trend": [1]}})";
    QTest::newRow("contacts list") << R"({"contacts": [1]})";
    QTest::newRow("type_breakdown text") << R"({"type_breakdown": "x"})";
    QTest::newRow("sender_breakdown object") << R"({"sender_breakdown": {"sender_id": "A"}})";
    QTest::newRow("hourly object") << R"({"hourly_distribution": {"0": 1}})";
}

void TstRecordsAnalytics::wrongNestedTypes() {
    QFETCH(QString, json);
    const Analytics a = Analytics::fromJson(Json::parse(json.toStdString())); // never fails
    QCOMPARE(a.totalSent, qint64(0));
    QVERIFY(a.dailyCounts.isEmpty());
    QVERIFY(a.senders.isEmpty());
    QVERIFY(a.hourly.isEmpty());
    QVERIFY(a.rechargeTrend.isEmpty());
    QCOMPARE(a.totalContacts, qint64(0));
}

void TstRecordsAnalytics::whole_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("12.9") << "12.9" << qint64(12);
    QTest::newRow("-2.5") << "-2.5" << qint64(-2);
    QTest::newRow("text -3.7") << "\"-3.7\"" << qint64(-3);
    QTest::newRow("text junk") << "\"lots\"" << qint64(0);
    QTest::newRow("huge clamps") << "1e300" << std::numeric_limits<qint64>::max();
    QTest::newRow("exact 64-bit text") << "\"9007199254740993\"" << qint64(9007199254740993LL);
}

void TstRecordsAnalytics::whole() {
    QFETCH(QString, value);
    QFETCH(qint64, expected);
    Json o = Json::object();
    o["totals"] = Json::object();
    o["totals"]["total_sent"] = Json::parse(value.toStdString());
    o["totals"]["total_cost"] = "1,250.00"; // thousands comma: 0.0
    const Analytics a = Analytics::fromJson(o);
    QCOMPARE(a.totalSent, expected);
    QCOMPARE(a.totalCost, 0.0);
}

// Any whole-number field, at the top level or nested in lists and objects, given as text that
// parses to infinity or NaN (1e400 overflows to infinity) makes the whole read throw RecordError,
// unlike junk text, which gives 0.
void TstRecordsAnalytics::nonFiniteFails_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("total_sent Infinity") << R"({"totals": {"total_sent": "Infinity"}})";
    QTest::newRow("active_days NaN") << R"({"totals": {"active_days": "NaN"}})";
    QTest::newRow("days -Infinity") << R"({"days": "-Infinity"})";
    QTest::newRow("1e400 text") << R"({"contacts": {"total_groups": "1e400"}})";
    QTest::newRow("recipient cnt") << R"({"top_recipients": [{"cnt": "Infinity"}]})";
    QTest::newRow("sender count") << R"({"sender_breakdown": [{"count": "NaN"}]})";
    QTest::newRow("type count") << R"({"type_breakdown": {"Promotional": {"count": "Infinity"}}})";
    QTest::newRow("estimated days") << R"({"finance": {"estimated_days_remaining": "Infinity"}})";
    QTest::newRow("recharge count") << R"({"finance": {"recharge_count": "NaN"}})";
}

void TstRecordsAnalytics::nonFiniteFails() {
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(RecordError, Analytics::fromJson(Json::parse(json.toStdString())));
}

// estimatedDaysRemaining is absent only for null or a missing key; a number is cut toward zero
// (45.8 gives 45) and junk text is present as 0.
void TstRecordsAnalytics::estimatedDays_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("days");
    QTest::newRow("null") << R"({"finance": {"estimated_days_remaining": null}})" << false << qint64(0);
    QTest::newRow("missing") << R"({"finance": {}})" << false << qint64(0);
    QTest::newRow("45.8") << R"({"finance": {"estimated_days_remaining": 45.8}})" << true << qint64(45);
    QTest::newRow("junk text") << R"({"finance": {"estimated_days_remaining": "soon"}})" << true << qint64(0);
}

void TstRecordsAnalytics::estimatedDays() {
    QFETCH(QString, json);
    QFETCH(bool, present);
    QFETCH(qint64, days);
    const Analytics a = Analytics::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(a.estimatedDaysRemaining.has_value(), present);
    if (present) QCOMPARE(*a.estimatedDaysRemaining, days);
}

// prepaid() matches the exact lower-case text; a capitalised value or null is false.
void TstRecordsAnalytics::prepaid_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("prepaid");
    QTest::newRow("prepaid") << R"({"finance": {"account_type": "prepaid"}})" << true;
    QTest::newRow("Prepaid") << R"({"finance": {"account_type": "Prepaid"}})" << false;
    QTest::newRow("postpaid") << R"({"finance": {"account_type": "postpaid"}})" << false;
    QTest::newRow("null") << R"({"finance": {"account_type": null}})" << false;
}

void TstRecordsAnalytics::prepaid() {
    QFETCH(QString, json);
    QFETCH(bool, prepaid);
    QCOMPARE(Analytics::fromJson(Json::parse(json.toStdString())).prepaid(), prepaid);
}

// Labels become text whatever their JSON type, a null turning into the text null, and counts read
// numeric text while other text or null gives 0.0, so every entry is kept. With no costs list,
// dailyCosts still shares the three labels but has no values.
void TstRecordsAnalytics::labelsAndCounts() {
    const Analytics a = Analytics::fromJson(j(R"({"trend": {"labels": ["2026-03-01", 7, null], "counts": [1, "2", "x", null]}})"));
    QCOMPARE(a.dailyCounts.labels, (QStringList{"2026-03-01", "7", "null"}));
    QCOMPARE(a.dailyCounts.values, (QList<double>{1.0, 2.0, 0.0, 0.0}));
    QVERIFY(a.dailyCosts.values.isEmpty());
    QCOMPARE(a.dailyCosts.labels.size(), 3);
}

// A weekday entry that is not an object is dropped, and an object without label gets an empty
// label while its count still goes into weekdayCounts.
void TstRecordsAnalytics::weekday() {
    const Analytics a = Analytics::fromJson(j(R"({"weekday_distribution": [{"label": "Mon", "count": 5}, "Tue", {"count": "3"}]})"));
    QCOMPARE(a.weekdayLabels, (QStringList{"Mon", ""}));
    QCOMPARE(a.weekdayCounts, (QList<double>{5.0, 3.0}));
}

// A non-object entry is dropped; an empty object gives an empty phone number and count 0.
void TstRecordsAnalytics::recipients() {
    const Analytics a = Analytics::fromJson(j(R"({"top_recipients": [{}, 5]})"));
    QCOMPARE(a.topRecipients.size(), 1);
    QCOMPARE(a.topRecipients[0].phoneNumber, QString(""));
    QCOMPARE(a.topRecipients[0].count, qint64(0));
}

// Recharge entries that are objects are kept even when created_at is unreadable or null, which
// leaves createdAt empty; the text entry is dropped. A numeric text amount reads as 1000.0 and a
// missing description as empty text.
void TstRecordsAnalytics::recharges() {
    const Analytics a = Analytics::fromJson(j(R"({"recent_recharges": [
        {"amount": "1000", "created_at": "2026-03-01T10:15:00Z"},
        {"amount": 500, "created_at": "not a date"},
        {"created_at": null}, "x"]})"));
    QCOMPARE(a.recentRecharges.size(), 3);
    const an::Recharge& r = a.recentRecharges[0];
    QCOMPARE(r.amount, 1000.0);
    QCOMPARE(r.description, QString(""));
    QCOMPARE(r.createdAt.value(), QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::UTC)); // same instant
    QCOMPARE(r.createdAt->timeSpec(), Qt::LocalTime);                                    // shown in local time
    QVERIFY(!a.recentRecharges[1].createdAt);
    QVERIFY(!a.recentRecharges[2].createdAt);
}

// Only keys present under type_breakdown fill their usage; TypeUsage::fromJson given text or a
// list gives zero count and cost instead of failing.
void TstRecordsAnalytics::typeBreakdown() {
    const Analytics a = Analytics::fromJson(j(R"({"type_breakdown": {"Transactional": {"count": 4, "cost": 3.4}}})"));
    QCOMPARE(a.transactional.count, qint64(4));
    QCOMPARE(a.promotional.count, qint64(0));
    QCOMPARE(a.promotional.cost, 0.0);
    const TypeUsage t = TypeUsage::fromJson(Json("x"));
    QCOMPARE(t.count, qint64(0));
    QCOMPARE(TypeUsage::fromJson(Json::array({1})).cost, 0.0);
}

// pairedLength is the shorter of labels and values (3 labels and 2 values give 2), and isEmpty
// looks at labels alone, so clearing them empties the series and makes the paired length 0.
void TstRecordsAnalytics::seriesPairs() {
    DailySeries s;
    s.labels = {"a", "b", "c"};
    s.values = {1, 2};
    QCOMPARE(s.pairedLength(), qsizetype(2));
    s.labels.clear();
    QVERIFY(s.isEmpty()); // whatever values holds
    QCOMPARE(s.pairedLength(), qsizetype(0));
}

QTEST_GUILESS_MAIN(TstRecordsAnalytics)
#include "tst_records_analytics.moc"
