// Dashboard records: counts rounded half away from zero, amounts,
// strict "message_type_breakdown"/"totals"/"labels"/"counts", object lists, status lookups.

#include "data/dashboard.h"

#include <QTest>

#include <limits>

using namespace vornix::data;

namespace {
// Tests the dashboard records. Counts are rounded half away from zero and clamped to the qint64
// range. Amounts accept numbers or plain numeric text. Nested objects or arrays of the wrong type
// throw RecordError, while null reads as empty. The tests also fix the six delivery status names
// and their order, which the totals array follows, and check that a row's total is the sum of its
// status counts when no total is given.
Json j(const char* text) { return Json::parse(text); }
}

class TstRecordsDashboard : public QObject {
    Q_OBJECT

private slots:
    void overviewEmpty();
    void overview();
    void counts_data();
    void counts();
    void balance_data();
    void balance();
    void overviewStrict_data();
    void overviewStrict();
    void senderIdsList();
    void activity();
    void chart();
    void chartStrict_data();
    void chartStrict();
    void statusVocabulary();
    void statusCountsTotal_data();
    void statusCountsTotal();
    void deliveryStatus();
    void deliveryStrict_data();
    void deliveryStrict();
};

// With no input, every count and amount is zero and the sender list is empty.
void TstRecordsDashboard::overviewEmpty() {
    const DashboardOverview o = DashboardOverview::fromJson(Json::object());
    QCOMPARE(o.totalSmsCount, qint64(0));
    QCOMPARE(o.totalMonthSmsCount, qint64(0));
    QCOMPARE(o.totalDaySmsCount, qint64(0));
    QCOMPARE(o.totalDaySmsCost, 0.0);
    QCOMPARE(o.balance, 0.0);
    QCOMPARE(o.totalSpent, 0.0);
    QCOMPARE(o.avgCostPerSms, 0.0);
    QVERIFY(o.senderIds.isEmpty());
    QCOMPARE(o.transactional, qint64(0));
    QCOMPARE(o.promotional, qint64(0));
}

// Rounding and key case are tested together. 12.5 becomes 13 and -2.5 becomes -3. The breakdown
// matches "Transactional" exactly, so the lowercase key with 99 is ignored.
void TstRecordsDashboard::overview() {
    const DashboardOverview o = DashboardOverview::fromJson(j(R"({
        "total_sms_count": 12.5, "total_month_sms_count": "300", "total_day_sms_count": 7,
        "total_day_sms_cost": "5.95", "balance": "1250.5", "total_spent": 900, "avg_cost_per_sms": 0.85,
        "sender_ids": [{"sender_id": "ACME", "type": "Transactional", "status": "active", "usage_count": -2.5}],
        "message_type_breakdown": {"Transactional": 10, "Promotional": "4", "transactional": 99}})"));
    QCOMPARE(o.totalSmsCount, qint64(13));
    QCOMPARE(o.totalMonthSmsCount, qint64(300));
    QCOMPARE(o.totalDaySmsCount, qint64(7));
    QCOMPARE(o.totalDaySmsCost, 5.95);
    QCOMPARE(o.balance, 1250.5);
    QCOMPARE(o.totalSpent, 900.0);
    QCOMPARE(o.senderIds.size(), 1);
    QCOMPARE(o.senderIds[0].usageCount, qint64(-3));
    QCOMPARE(o.senderIds[0].status, QStringLiteral("active"));
    QCOMPARE(o.transactional, qint64(10));
    QCOMPARE(o.promotional, qint64(4));
}

// Halves round away from zero, and numeric text rounds the same way. 1e300 and "Infinity" clamp to
// the qint64 maximum, while NaN, junk, null and bool give 0. An integer too large for a double to
// hold exactly stays exact.
void TstRecordsDashboard::counts_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("count");
    QTest::newRow("12.5") << "12.5" << qint64(13);
    QTest::newRow("2.5") << "2.5" << qint64(3);
    QTest::newRow("-2.5") << "-2.5" << qint64(-3);
    QTest::newRow("2.49") << "2.49" << qint64(2);
    QTest::newRow("text 7.5") << "\"7.5\"" << qint64(8);
    QTest::newRow("text junk") << "\"many\"" << qint64(0);
    QTest::newRow("null") << "null" << qint64(0);
    QTest::newRow("bool") << "true" << qint64(0);
    QTest::newRow("huge") << "1e300" << std::numeric_limits<qint64>::max();
    QTest::newRow("text Infinity") << "\"Infinity\"" << std::numeric_limits<qint64>::max();
    QTest::newRow("text NaN") << "\"NaN\"" << qint64(0);
    QTest::newRow("exact 64-bit") << "9007199254740993" << qint64(9007199254740993LL);
}

void TstRecordsDashboard::counts() {
    QFETCH(QString, value);
    QFETCH(qint64, count);
    // Only total_sms_count varies, so the other fields keep their defaults.
    Json o = Json::object();
    o["total_sms_count"] = Json::parse(value.toStdString());
    QCOMPARE(DashboardOverview::fromJson(o).totalSmsCount, count);
}

// Amounts accept numbers or plain numeric text. A thousands comma or a list gives 0.0 rather than
// an error.
void TstRecordsDashboard::balance_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("balance");
    QTest::newRow("text") << "\"1250.5\"" << 1250.5;
    QTest::newRow("junk text") << "\"lots\"" << 0.0;
    QTest::newRow("comma") << "\"1,250.50\"" << 0.0;
    QTest::newRow("number") << "99.99" << 99.99;
    QTest::newRow("list") << "[1]" << 0.0;
}

void TstRecordsDashboard::balance() {
    QFETCH(QString, value);
    QFETCH(double, balance);
    Json o = Json::object();
    o["balance"] = Json::parse(value.toStdString());
    QCOMPARE(DashboardOverview::fromJson(o).balance, balance);
}

// Only message_type_breakdown is strict: a list or text throws and null reads as empty. A
// sender_ids object is not an error and just gives an empty list.
void TstRecordsDashboard::overviewStrict_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fails");
    QTest::newRow("breakdown list") << R"({"message_type_breakdown": []})" << true;
    QTest::newRow("breakdown text") << R"({"message_type_breakdown": "x"})" << true;
    QTest::newRow("breakdown null") << R"({"message_type_breakdown": null})" << false;
    QTest::newRow("sender_ids object is lenient") << R"({"sender_ids": {"a": 1}})" << false;
}

void TstRecordsDashboard::overviewStrict() {
    QFETCH(QString, json);
    QFETCH(bool, fails);
    const Json v = Json::parse(json.toStdString());
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(RecordError, DashboardOverview::fromJson(v));
        return;
    }
    const DashboardOverview o = DashboardOverview::fromJson(v);
    QCOMPARE(o.transactional, qint64(0));
    QVERIFY(o.senderIds.isEmpty());
}

// Non-object sender entries are dropped, and missing fields fall back to empty text and 0.
void TstRecordsDashboard::senderIdsList() {
    const DashboardOverview o = DashboardOverview::fromJson(j(R"({"sender_ids": [{"sender_id": "ACME"}, 5, null]})"));
    QCOMPARE(o.senderIds.size(), 1);
    QCOMPARE(o.senderIds[0].senderId, QStringLiteral("ACME"));
    QCOMPARE(o.senderIds[0].type, QString(""));
    QCOMPARE(o.senderIds[0].status, QString(""));
    QCOMPARE(o.senderIds[0].usageCount, qint64(0));
}

// A numeric phone becomes text. A Z timestamp stays in UTC, a space-separated time with no zone
// reads as local time, and an unreadable time leaves createdAt empty. The non-object 3 is skipped,
// so three rows remain.
void TstRecordsDashboard::activity() {
    const auto rows = ActivityRow::listFromJson(j(R"([
        {"phone_number": 94771234567, "ref_id": "R1", "created_at": "2026-03-01T10:15:00Z"},
        {"phone_number": "0771234567", "created_at": "2026-03-01 10:15:00"},
        {"created_at": "later"}, 3])"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].phoneNumber, QStringLiteral("94771234567"));
    QCOMPARE(rows[0].createdAt.value(), QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::UTC));
    QCOMPARE(rows[0].createdAt->timeSpec(), Qt::UTC);
    QCOMPARE(rows[1].createdAt.value(), QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::LocalTime));
    QCOMPARE(rows[1].refId, QString(""));
    QVERIFY(!rows[2].createdAt);
    // An activity answer that is an object gives an empty list.
    QVERIFY(ActivityRow::listFromJson(j(R"({"data": [{"ref_id": "R1"}]})")).isEmpty());
    QVERIFY(ActivityRow::listFromJson(Json(nullptr)).isEmpty());
}

void TstRecordsDashboard::chart() {
    // Each label becomes text, with null becoming "null". Counts use the count rounding, so "2.5"
    // gives 3, -0.5 gives -1, and junk or null give 0.
    const SendChart c = SendChart::fromJson(j(R"({"labels": ["2026-03-01", 2, null], "counts": [1, "2.5", "x", null, -0.5]})"));
    QCOMPARE(c.labels, (QStringList{"2026-03-01", "2", "null"}));
    QCOMPARE(c.counts, (QList<qint64>{1, 3, 0, 0, -1}));
    // pairedLength is the shorter of the two lengths: 3 labels against 5 counts gives 3.
    QCOMPARE(c.pairedLength(), qsizetype(3)); // labels and counts differ in length
    const SendChart e = SendChart::fromJson(Json::object());
    QVERIFY(e.labels.isEmpty());
    QVERIFY(e.counts.isEmpty());
    QCOMPARE(e.pairedLength(), qsizetype(0));
}

void TstRecordsDashboard::chartStrict_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fails");
    // labels and counts must each be an array or null.
    QTest::newRow("labels text") << R"({"labels": "Mon"})" << true;
    QTest::newRow("labels object") << R"({"labels": {}})" << true;
    QTest::newRow("counts number") << R"({"counts": 5})" << true;
    QTest::newRow("labels null") << R"({"labels": null, "counts": null})" << false;
}

void TstRecordsDashboard::chartStrict() {
    QFETCH(QString, json);
    QFETCH(bool, fails);
    const Json v = Json::parse(json.toStdString());
    // For rows that should not fail, fromJson only has to return without throwing.
    if (fails) QVERIFY_THROWS_EXCEPTION(RecordError, SendChart::fromJson(v));
    else SendChart::fromJson(v);
}

// deliveryStatusIndex matches names case-sensitively and returns -1 for any name outside the six.
void TstRecordsDashboard::statusVocabulary() {
    QCOMPARE(kDeliveryStatuses.size(), size_t(6));
    const QStringList expected{"Delivered", "Sent", "Expired", "Undelivered", "Failed", "Rejected"};
    for (size_t i = 0; i < kDeliveryStatuses.size(); ++i) {
        QCOMPARE(kDeliveryStatuses[i].toString(), expected[qsizetype(i)]);
        QCOMPARE(deliveryStatusIndex(expected[qsizetype(i)]), int(i));
    }
    QCOMPARE(deliveryStatusIndex(u"delivered"), -1);
    QCOMPARE(deliveryStatusIndex(u"Pending"), -1);
}

void TstRecordsDashboard::statusCountsTotal_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("total");
    QTest::newRow("no total: sum") << R"({"date": "2026-03-01", "Delivered": 3, "Failed": 1})" << qint64(4);
    QTest::newRow("total 10") << R"({"date": "2026-03-01", "Delivered": 3, "Failed": 1, "total": 10})" << qint64(10);
    QTest::newRow("total null") << R"({"date": "2026-03-01", "Delivered": 3, "Failed": 1, "total": null})" << qint64(0);
    QTest::newRow("total text") << R"({"Delivered": 3, "total": "7.5"})" << qint64(8);
    QTest::newRow("sum saturates") << R"({"Delivered": 9.2e18, "Sent": 9.2e18})" << std::numeric_limits<qint64>::max();
}

void TstRecordsDashboard::statusCountsTotal() {
    QFETCH(QString, json);
    QFETCH(qint64, total);
    // The second argument names the key that is read as the row label and left out of the sum.
    QCOMPARE(StatusCounts::fromJson(Json::parse(json.toStdString()), "date").total, total);
}

void TstRecordsDashboard::deliveryStatus() {
    // totals are read per status name with exact case, so "delivered" adds nothing and a Failed
    // value of 2.5 rounds to 3. daily and top_references drop non-object entries, and a numeric
    // date becomes label text.
    const DeliveryStatus d = DeliveryStatus::fromJson(j(R"({
        "totals": {"Delivered": 90, "Sent": "5", "Failed": 2.5, "delivered": 1000},
        "total": 100, "reported": 97.4, "delivery_rate_pct": "92.78",
        "daily": [{"date": "2026-03-01", "Delivered": 3, "Failed": 1}, 7, {"date": 20260302, "Sent": 2, "total": 10}],
        "by_sender": [{"sender": "ACME", "Rejected": 4}],
        "top_references": [{"reference": "PROMO-1", "total": "12"}, {"total": 3}, "x"]})"));
    QCOMPARE(d["Delivered"], qint64(90));
    QCOMPARE(d["Sent"], qint64(5));
    QCOMPARE(d["Failed"], qint64(3));
    QCOMPARE(d["Expired"], qint64(0));  // all six present, missing as 0
    QCOMPARE(d["delivered"], qint64(0)); // other letter case
    QCOMPARE(d["Pending"], qint64(0));
    // totals is indexed in kDeliveryStatuses order, so index 0 is Delivered.
    QCOMPARE(d.totals[0], qint64(90));
    QCOMPARE(d.total, qint64(100));
    // The reported value 97.4 rounds down to 97.
    QCOMPARE(d.reported, qint64(97));
    QCOMPARE(d.deliveryRatePct, 92.78);
    QCOMPARE(d.daily.size(), 2);
    QCOMPARE(d.daily[0].label, QStringLiteral("2026-03-01"));
    QCOMPARE(d.daily[0]["Delivered"], qint64(3));
    QCOMPARE(d.daily[0]["failed"], qint64(0));
    // This daily row has no total, so its total is the sum of 3 Delivered and 1 Failed.
    QCOMPARE(d.daily[0].total, qint64(4));
    QCOMPARE(d.daily[1].label, QStringLiteral("20260302"));
    QCOMPARE(d.daily[1].total, qint64(10));
    QCOMPARE(d.bySender.size(), 1);
    QCOMPARE(d.bySender[0].label, QStringLiteral("ACME"));
    QCOMPARE(d.bySender[0]["Rejected"], qint64(4));
    QCOMPARE(d.topReferences.size(), 2);
    QCOMPARE(d.topReferences[0].reference, QStringLiteral("PROMO-1"));
    QCOMPARE(d.topReferences[0].total, qint64(12));
    QCOMPARE(d.topReferences[1].reference, QString::fromUtf8("\u2014")); // em dash default

    // Empty input still gives a zero for every status. A daily object instead of an array gives an
    // empty list rather than throwing.
    const DeliveryStatus e = DeliveryStatus::fromJson(Json::object());
    for (auto s : kDeliveryStatuses) QCOMPARE(e[s], qint64(0));
    QVERIFY(e.daily.isEmpty());
    QVERIFY(DeliveryStatus::fromJson(j(R"({"daily": {"date": "x"}})")).daily.isEmpty());
}

void TstRecordsDashboard::deliveryStrict_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fails");
    // totals must be an object or null, while other types throw.
    QTest::newRow("totals list") << R"({"totals": []})" << true;
    QTest::newRow("totals number") << R"({"totals": 100})" << true;
    QTest::newRow("totals null") << R"({"totals": null})" << false;
}

void TstRecordsDashboard::deliveryStrict() {
    QFETCH(QString, json);
    QFETCH(bool, fails);
    const Json v = Json::parse(json.toStdString());
    if (fails) QVERIFY_THROWS_EXCEPTION(RecordError, DeliveryStatus::fromJson(v));
    else DeliveryStatus::fromJson(v);
}

// Builds a main that runs the suite without a GUI application. The moc include supplies the
// Q_OBJECT code for this class.
QTEST_GUILESS_MAIN(TstRecordsDashboard)
#include "tst_records_dashboard.moc"
