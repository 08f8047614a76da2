// Billing records: numbers and "number or none", strict nested values,
// searchText, checkout fields kept in order, status getters, bank info rules.

#include "data/billing.h"

#include <QTest>

using namespace vornix::data;
namespace bl = vornix::data::billing;

namespace {
// Tests the billing records with Qt Test. Each slot builds Json, passes it to a record's fromJson,
// and checks the fields or getters that result. Each data-driven slot has a _data method that adds
// named rows, and a body that fetches the columns by the same names and types. Lenient fields fall
// back to zero, empty text or an empty optional. Nested containers of the wrong shape must throw
// RecordError. j parses a literal for the tests that are not data-driven.
Json j(const char* text) { return Json::parse(text); }
}

// QtTest runs each private slot as a test case. For a slot X with a matching X_data, it first runs
// X_data and then runs X once for each row it added.
class TstRecordsBilling : public QObject {
    Q_OBJECT

private slots:
    void summaryEmpty();
    void summary();
    void ratePerSms_data();
    void ratePerSms();
    void active_data();
    void active();
    void transactionsShapes();
    void summaryStrict_data();
    void summaryStrict();
    void recharge();
    void searchText_data();
    void searchText();
    void checkout();
    void checkoutOrderId_data();
    void checkoutOrderId();
    void checkoutStrict();
    void statusGetters_data();
    void statusGetters();
    void statusReading();
    void bankInfo();
    void bankInfoRules_data();
    void bankInfoRules();
    void bankInfoStrict_data();
    void bankInfoStrict();
    void slips();
    void hasPending();
};

// An empty object is the baseline: numbers become 0.0, optionals stay empty, and active() is false
// when there is no status.
void TstRecordsBilling::summaryEmpty() {
    const BillingSummary b = BillingSummary::fromJson(Json::object());
    QCOMPARE(b.balance, 0.0);
    QVERIFY(!b.accountType);
    QVERIFY(!b.status);
    QVERIFY(!b.active());
    QVERIFY(!b.ratePerSms);
    QCOMPARE(b.totalRecharged, 0.0);
    QVERIFY(b.transactions.isEmpty());
}

// Amounts may arrive as text or as numbers, so "1250.50" reads as 1250.5 and the second
// transaction's "500" reads as 500.0.
void TstRecordsBilling::summary() {
    const BillingSummary b = BillingSummary::fromJson(j(R"({"balance": "1250.50", "account_type": "prepaid",
        "status": "active", "rate_per_sms": 0.85, "total_recharged": 5000,
        "transactions": [{"id": 1, "amount": 1500}, {"id": 2, "amount": "500"}]})"));
    QCOMPARE(b.balance, 1250.5);
    QCOMPARE(b.accountType.value(), QStringLiteral("prepaid"));
    QVERIFY(b.active());
    QCOMPARE(b.ratePerSms.value(), 0.85);
    QCOMPARE(b.totalRecharged, 5000.0);
    QCOMPARE(b.transactions.size(), 2);
    QCOMPARE(b.transactions[0].amount, 1500.0); // service order: first is latest
    QCOMPARE(b.transactions[1].amount, 500.0);
}

// ratePerSms tells absent apart from unreadable. Missing or null leaves the optional empty, while
// "abc" or true gives a present 0.0.
void TstRecordsBilling::ratePerSms_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("rate");
    QTest::newRow("missing") << R"({})" << false << 0.0;
    QTest::newRow("null") << R"({"rate_per_sms": null})" << false << 0.0;
    QTest::newRow("abc") << R"({"rate_per_sms": "abc"})" << true << 0.0;
    QTest::newRow("2.45") << R"({"rate_per_sms": "2.45"})" << true << 2.45;
    QTest::newRow("bool") << R"({"rate_per_sms": true})" << true << 0.0;
}

void TstRecordsBilling::ratePerSms() {
    QFETCH(QString, json);
    QFETCH(bool, present);
    QFETCH(double, rate);
    const BillingSummary b = BillingSummary::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(b.ratePerSms.has_value(), present);
    // The dereference only runs when a value is expected, and a failed has_value check has already
    // returned from the slot.
    if (present) QCOMPARE(*b.ratePerSms, rate);
}

// active() matches only the exact lowercase word, so "Active" with a capital does not count.
void TstRecordsBilling::active_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("active");
    QTest::newRow("active") << R"({"status": "active"})" << true;
    QTest::newRow("Active") << R"({"status": "Active"})" << false;
    QTest::newRow("suspended") << R"({"status": "suspended"})" << false;
    QTest::newRow("none") << R"({"status": null})" << false;
}

void TstRecordsBilling::active() {
    QFETCH(QString, json);
    QFETCH(bool, active);
    QCOMPARE(BillingSummary::fromJson(Json::parse(json.toStdString())).active(), active);
}

// A transactions array keeps only its object entries, so [5, {...}] gives one transaction, and
// null reads as no list.
void TstRecordsBilling::transactionsShapes() {
    QCOMPARE(BillingSummary::fromJson(j(R"({"transactions": [5, {"amount": 1}]})")).transactions.size(), 1);
    QVERIFY(BillingSummary::fromJson(j(R"({"transactions": null})")).transactions.isEmpty());
}

// Any transactions value that is neither an array nor null is a shape error, not an empty list.
void TstRecordsBilling::summaryStrict_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("transactions object") << R"({"transactions": {"amount": 1}})";
    QTest::newRow("transactions text") << R"({"transactions": "none"})";
    QTest::newRow("transactions number") << R"({"transactions": 0})";
}

void TstRecordsBilling::summaryStrict() {
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(RecordError, BillingSummary::fromJson(Json::parse(json.toStdString())));
}

// Recharge reads text amounts, turns a numeric reference id into text, and accepts both date-only
// and offset timestamps.
void TstRecordsBilling::recharge() {
    const bl::Recharge r = bl::Recharge::fromJson(j(R"({"id": 5, "amount": "1500", "invoice_number": "INV-7",
        "payment_date": "2026-03-01", "balance_before": "100", "balance_after": null, "description": null,
        "reference_id": 123, "created_at": "2026-03-01T10:15:00+05:30"})"));
    QCOMPARE(r.amount, 1500.0);
    QCOMPARE(r.invoiceNumber.value(), QStringLiteral("INV-7"));
    // A date with no time part reads as local midnight.
    QCOMPARE(r.paymentDate.value(), QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime));
    QCOMPARE(r.balanceBefore.value(), 100.0);
    QVERIFY(!r.balanceAfter);
    QVERIFY(!r.description);
    QCOMPARE(r.referenceId.value(), QStringLiteral("123"));
    // An offset timestamp is converted to UTC: 10:15 at +05:30 becomes 04:45 UTC.
    QCOMPARE(r.createdAt.value(), QDateTime(QDate(2026, 3, 1), QTime(4, 45), Qt::UTC));
    // An unreadable date leaves the optional empty instead of throwing.
    QVERIFY(!bl::Recharge::fromJson(j(R"({"payment_date": "soon"})")).paymentDate);
}

// searchText lowercases the invoice number, description and reference id and joins the present
// ones with single spaces. It always ends with the amount at two decimals: 1234567.891 rounds to
// 1234567.89, and a missing amount still adds 0.00.
void TstRecordsBilling::searchText_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("Part example") << R"({"invoice_number": "INV-7", "reference_id": "PH123", "amount": 1500})"
                                  << "inv-7 ph123 1500.00";
    QTest::newRow("all parts") << R"({"invoice_number": "INV-8", "description": "Online TOP-UP", "reference_id": "X", "amount": "2500.5"})"
                               << "inv-8 online top-up x 2500.50";
    QTest::newRow("amount only") << R"({"amount": 1234567.891})" << "1234567.89";
    QTest::newRow("nothing") << R"({})" << "0.00";
}

void TstRecordsBilling::searchText() {
    QFETCH(QString, json);
    QFETCH(QString, text);
    QCOMPARE(bl::Recharge::fromJson(Json::parse(json.toStdString())).searchText(), text);
}

// The fields object is kept as Json, so toJson writes each member back in decoded order with its
// original type, including the list and the null.
void TstRecordsBilling::checkout() {
    const RechargeCheckout c = RechargeCheckout::fromJson(j(R"({"checkout_url": "https:\/\/pay.example/checkout",
        "fields": {"merchant_id": "M1", "order_id": 9001, "amount": "500.00", "sandbox": true, "items": [1], "extra": null}})"));
    QCOMPARE(c.checkoutUrl, QStringLiteral("https://pay.example/checkout"));
    // orderId() returns the numeric order_id 9001 as the text "9001".
    QCOMPARE(c.orderId(), QStringLiteral("9001"));
    // Member order and values exactly as decoded.
    QCOMPARE(QString::fromStdString(c.toJson().dump()),
             QStringLiteral("{\"checkout_url\":\"https:/") + QStringLiteral("/pay.example/checkout\",") +
                 QStringLiteral(R"("fields":{"merchant_id":"M1","order_id":9001,"amount":"500.00","sandbox":true,"items":[1],"extra":null}})"));
    // order_id stays an integer in the written Json even though orderId() returns text.
    QVERIFY(c.toJson()["fields"]["order_id"].is_number_integer());

    // With no input, both the url and orderId are empty text, and toJson still writes both keys
    // with an empty fields object.
    const RechargeCheckout e = RechargeCheckout::fromJson(Json::object());
    QCOMPARE(e.checkoutUrl, QString(""));
    QCOMPARE(e.orderId(), QString(""));
    QCOMPARE(QString::fromStdString(e.toJson().dump()), QStringLiteral(R"({"checkout_url":"","fields":{}})"));
}

// A null or missing order_id both give empty text, and a 15-digit integer is written out in full.
void TstRecordsBilling::checkoutOrderId_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("orderId");
    QTest::newRow("number") << R"({"fields": {"order_id": 9001}})" << "9001";
    QTest::newRow("text") << R"({"fields": {"order_id": "ORD-1"}})" << "ORD-1";
    QTest::newRow("null") << R"({"fields": {"order_id": null}})" << "";
    QTest::newRow("missing") << R"({"fields": {}})" << "";
    QTest::newRow("big") << R"({"fields": {"order_id": 123456789012345}})" << "123456789012345";
}

void TstRecordsBilling::checkoutOrderId() {
    QFETCH(QString, json);
    QFETCH(QString, orderId);
    QCOMPARE(RechargeCheckout::fromJson(Json::parse(json.toStdString())).orderId(), orderId);
}

// fields must be an object or null. An array or a string throws, while null leaves fields empty.
void TstRecordsBilling::checkoutStrict() {
    QVERIFY_THROWS_EXCEPTION(RecordError, RechargeCheckout::fromJson(j(R"({"fields": []})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, RechargeCheckout::fromJson(j(R"({"fields": "a=b"})")));
    QVERIFY(RechargeCheckout::fromJson(j(R"({"fields": null})")).fields.empty());
}

// The rows expect paid() only for the exact status "paid". failed() is true for status failed or
// cancelled and for gateway codes -1, -2 and -3. cancelled() is true for status cancelled or code
// -1. Codes 0 and 2 set nothing, and "paid with -2" shows that paid and failed can both be true.
void TstRecordsBilling::statusGetters_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("paid") << R"({"status": "paid"})" << true << false << false;
    QTest::newRow("gateway -1 number") << R"({"gateway_status_code": -1})" << false << true << true;
    // A gateway code sent as text is judged the same way as a numeric one.
    QTest::newRow("gateway -3 text") << R"({"gateway_status_code": "-3"})" << false << true << false;
    QTest::newRow("gateway -2") << R"({"gateway_status_code": -2})" << false << true << false;
    QTest::newRow("cancelled no code") << R"({"status": "cancelled"})" << false << true << true;
    QTest::newRow("failed") << R"({"status": "failed"})" << false << true << false;
    QTest::newRow("pending code 0") << R"({"status": "pending", "gateway_status_code": "0"})" << false << false << false;
    QTest::newRow("paid with -2") << R"({"status": "paid", "gateway_status_code": -2})" << true << true << false;
    QTest::newRow("Paid capital") << R"({"status": "Paid"})" << false << false << false;
    QTest::newRow("code 2 success") << R"({"gateway_status_code": 2})" << false << false << false;
    QTest::newRow("empty") << R"({})" << false << false << false;
}

void TstRecordsBilling::statusGetters() {
    QFETCH(QString, json);
    QFETCH(bool, paid);
    QFETCH(bool, failed);
    QFETCH(bool, cancelled);
    const RechargeStatus s = RechargeStatus::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(s.paid(), paid);
    QCOMPARE(s.failed(), failed);
    QCOMPARE(s.cancelled(), cancelled);
}

// amount and balanceAfter become doubles whether they are sent as text or as numbers, while a
// numeric invoice number and gateway code are kept as text.
void TstRecordsBilling::statusReading() {
    const RechargeStatus s = RechargeStatus::fromJson(j(R"({"found": true, "status": "paid", "amount": "1000",
        "balance_after": 1250.5, "invoice_number": 77, "gateway_status_code": -2, "gateway_status_message": "Failed"})"));
    QCOMPARE(s.amount.value(), 1000.0);
    QCOMPARE(s.balanceAfter.value(), 1250.5);
    QCOMPARE(s.invoiceNumber.value(), QStringLiteral("77"));
    QCOMPARE(s.gatewayStatusCode.value(), QStringLiteral("-2"));
    QCOMPARE(s.gatewayStatusMessage.value(), QStringLiteral("Failed"));
    // An empty object leaves every optional status field empty.
    const RechargeStatus e = RechargeStatus::fromJson(Json::object());
    QVERIFY(!e.status && !e.amount && !e.balanceAfter && !e.invoiceNumber && !e.gatewayStatusCode);
}

// Reads all four sections in one call. The trailing 5 in recent is dropped, and the review note
// keeps its surrounding spaces because it holds text.
void TstRecordsBilling::bankInfo() {
    const RechargeBankInfo b = RechargeBankInfo::fromJson(j(R"({
        "bank_account": {"account_name": "Vornix Ltd", "bank_name": "BOC", "branch": "Colombo", "account_number": "0012"},
        "min_amount": "500", "max_amount": 500000,
        "slip_rules": {"max_kb": 2048, "mimes": ["PDF", "Png"]},
        "recent": [{"amount": "1500", "status": "approved", "invoice_number": "INV-1",
                    "uploaded_at": "2026-03-01 09:00:00", "review_note": " ok "}, 5]})"));
    QCOMPARE(b.bankAccount.bankName, QStringLiteral("BOC"));
    QCOMPARE(b.bankAccount.accountNumber, QStringLiteral("0012"));
    QCOMPARE(b.minAmount, 500.0);
    QCOMPARE(b.maxAmount, 500000.0);
    QCOMPARE(b.maxKb, qint64(2048));
    // Mime names are lowercased: "PDF" becomes "pdf" and "Png" becomes "png".
    QCOMPARE(b.mimes, (QStringList{"pdf", "png"}));
    QCOMPARE(b.recent.size(), 1);
    QCOMPARE(b.recent[0].amount, 1500.0);
    QCOMPARE(b.recent[0].reviewNote.value(), QStringLiteral(" ok "));
    // The only recent row is approved, so nothing is pending.
    QVERIFY(!b.hasPending());

    // Missing sections fall back to empty account text, a 5120 KB limit and five default mime
    // types.
    const RechargeBankInfo e = RechargeBankInfo::fromJson(Json::object());
    QCOMPARE(e.bankAccount.accountName, QString(""));
    QCOMPARE(e.bankAccount.accountNumber, QString(""));
    QCOMPARE(e.maxKb, qint64(5120));
    QCOMPARE(e.mimes, (QStringList{"jpg", "jpeg", "png", "webp", "pdf"}));
    QVERIFY(e.recent.isEmpty());
}

// The text "0" for max_kb falls back to the default, yet -1 is kept as given. An explicit empty
// mimes list stays empty instead of defaulting, and numeric mime entries become text.
void TstRecordsBilling::bankInfoRules_data() {
    QTest::addColumn<QString>("rules");
    QTest::addColumn<qint64>("maxKb");
    QTest::addColumn<QStringList>("mimes");
    const QStringList defaults{"jpg", "jpeg", "png", "webp", "pdf"};
    QTest::newRow("text 0") << R"({"max_kb": "0"})" << qint64(5120) << defaults;
    QTest::newRow("2048") << R"({"max_kb": 2048})" << qint64(2048) << defaults;
    QTest::newRow("negative kept") << R"({"max_kb": -1})" << qint64(-1) << defaults;
    QTest::newRow("empty mimes") << R"({"mimes": []})" << qint64(5120) << QStringList{};
    QTest::newRow("numbers kept") << R"({"mimes": [1, "JPG"]})" << qint64(5120) << QStringList{"1", "jpg"};
}

void TstRecordsBilling::bankInfoRules() {
    QFETCH(QString, rules);
    QFETCH(qint64, maxKb);
    QFETCH(QStringList, mimes);
    // Each rules row is placed under slip_rules in an otherwise empty object, so only that section
    // varies.
    Json v = Json::object();
    v["slip_rules"] = Json::parse(rules.toStdString());
    const RechargeBankInfo b = RechargeBankInfo::fromJson(v);
    QCOMPARE(b.maxKb, maxKb);
    QCOMPARE(b.mimes, mimes);
}

// Each row puts a wrong container type in a nested section, and every one must throw.
void TstRecordsBilling::bankInfoStrict_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("slip_rules list") << R"({"slip_rules": []})";
    QTest::newRow("mimes text") << R"({"slip_rules": {"mimes": "pdf"}})";
    QTest::newRow("bank_account text") << R"({"bank_account": "BOC"})";
    QTest::newRow("recent object") << R"({"recent": {}})";
}

void TstRecordsBilling::bankInfoStrict() {
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(RecordError, RechargeBankInfo::fromJson(Json::parse(json.toStdString())));
}

// A review note made only of spaces reads as absent, and a null status reads as empty text.
void TstRecordsBilling::slips() {
    const RechargeSlip s = RechargeSlip::fromJson(j(R"({"review_note": "   ", "status": null})"));
    QVERIFY(!s.reviewNote);
    QCOMPARE(s.status, QString(""));
    QCOMPARE(s.amount, 0.0);
    QVERIFY(!s.uploadedAt);
    QVERIFY(!s.invoiceNumber);
}

// hasPending looks for an exact lowercase "pending" among the recent rows, so "Pending" does not
// count.
void TstRecordsBilling::hasPending() {
    QVERIFY(RechargeBankInfo::fromJson(j(R"({"recent": [{"status": "approved"}, {"status": "pending"}]})")).hasPending());
    QVERIFY(!RechargeBankInfo::fromJson(j(R"({"recent": [{"status": "Pending"}, {"status": "rejected"}]})")).hasPending());
}

// Builds a main that runs the suite without a GUI application. The moc include supplies the
// Q_OBJECT code for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TstRecordsBilling)
#include "tst_records_billing.moc"
