// Sender-ID records and the picked upload.

#include "data/sender_ids.h"

#include <QTest>

#include <limits>

using namespace vornix::data;

namespace {
// Shorthand that turns an inline JSON literal into a Json value for the fromJson and list calls
// below.
Json j(const char* text) { return Json::parse(text); }
}

// Qt Test case for the sender-ID records. Each slot that has a matching _data slot runs once per
// row added there, and QFETCH reads that row's columns.
class TstRecordsSenderIds : public QObject {
    Q_OBJECT

private slots:
    void item();
    void itemStatusDefault_data();
    void itemStatusDefault();
    void itemDescription_data();
    void itemDescription();
    void itemInvoiceShapes_data();
    void itemInvoiceShapes();
    void itemList();
    void unpaid_data();
    void unpaid();
    void feeFor_data();
    void feeFor();
    void feeInfo();
    void requestFields();
    void requestResult();
    void feeInvoice();
    void feeInvoiceDefaults();
    void feeInvoiceSlipRules_data();
    void feeInvoiceSlipRules();
    void feeInvoiceStrict_data();
    void feeInvoiceStrict();
    void slipState();
    void sizeLabel_data();
    void sizeLabel();
    void extension_data();
    void extension();
};

// Parses a full record. Numeric text in the nested invoice is expected to be converted: id "9"
// becomes 9 and amount "1000.00" becomes 1000.0.
void TstRecordsSenderIds::item() {
    const SenderIdItem s = SenderIdItem::fromJson(j(R"({"id": 3, "sender_id": "ACME", "type": "Transactional",
        "status": "active", "description": "Alerts", "noc_file_url": "https:\/\/x/n.pdf",
        "invoice": {"id": "9", "invoice_number": "INV-9", "amount": "1000.00", "status": "unpaid"},
        "approved_at": "2026-03-01T10:15:00Z", "created_at": "2026-02-01"})"));
    QCOMPARE(s.senderId, QStringLiteral("ACME"));
    QCOMPARE(s.type, QStringLiteral("Transactional"));
    QCOMPARE(s.status, QStringLiteral("active"));
    QCOMPARE(s.description.value(), QStringLiteral("Alerts"));
    // The \/ escapes in the JSON text are expected to decode to plain slashes.
    QCOMPARE(s.nocFileUrl.value(), QStringLiteral("https:/") + QStringLiteral("/x/n.pdf"));
    QVERIFY(s.invoice);
    QCOMPARE(s.invoice->id, qint64(9));
    QCOMPARE(s.invoice->amount, 1000.0);
    // feeDue holds here because an invoice object is present and its status is "unpaid".
    QVERIFY(s.feeDue());
    // A timestamp ending in Z is expected in UTC. The date-only created_at on the next line
    // becomes local midnight instead.
    QCOMPARE(s.approvedAt.value(), QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::UTC));
    QCOMPARE(s.createdAt.value(), QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::LocalTime));
}

// A missing or null status falls back to pending. An explicitly empty string is kept as it is and
// is not defaulted.
void TstRecordsSenderIds::itemStatusDefault_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("status");
    QTest::newRow("missing") << R"({})" << "pending";
    QTest::newRow("null") << R"({"status": null})" << "pending";
    QTest::newRow("empty stays") << R"({"status": ""})" << "";
    QTest::newRow("suspended") << R"({"status": "suspended"})" << "suspended";
}

void TstRecordsSenderIds::itemStatusDefault() {
    QFETCH(QString, json);
    QFETCH(QString, status);
    const SenderIdItem s = SenderIdItem::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(s.status, status);
    // Ties the literal "pending" to the kSenderIdPending constant, so the two cannot drift apart
    // without this test failing.
    if (status == "pending") QCOMPARE(s.status, kSenderIdPending.toString());
}

// A blank-only or null description gives no value. Non-blank text keeps its padding, and a number
// is stored as its text. The blank check therefore does not trim what it stores.
void TstRecordsSenderIds::itemDescription_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("description");
    QTest::newRow("blanks") << R"({"description": "   "})" << false << "";
    QTest::newRow("null") << R"({"description": null})" << false << "";
    QTest::newRow("padded kept") << R"({"description": " bank alerts "})" << true << " bank alerts ";
    QTest::newRow("number") << R"({"description": 5})" << true << "5";
}

void TstRecordsSenderIds::itemDescription() {
    QFETCH(QString, json);
    QFETCH(bool, present);
    QFETCH(QString, description);
    const SenderIdItem s = SenderIdItem::fromJson(Json::parse(json.toStdString()));
    // Presence is checked first, and the optional is dereferenced only when a value is expected.
    QCOMPARE(s.description.has_value(), present);
    if (present) QCOMPARE(*s.description, description);
}

// Any invoice that is not a JSON object (number, string, list, null) yields no invoice and no fee
// due, and none of them throws. An object is kept even when empty, and its missing status still
// counts as unpaid.
void TstRecordsSenderIds::itemInvoiceShapes_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("hasInvoice");
    QTest::addColumn<bool>("feeDue");
    QTest::newRow("number") << R"({"invoice": 5})" << false << false;
    QTest::newRow("text") << R"({"invoice": "INV-1"})" << false << false;
    QTest::newRow("list") << R"({"invoice": []})" << false << false;
    QTest::newRow("null") << R"({"invoice": null})" << false << false;
    QTest::newRow("paid") << R"({"invoice": {"status": "paid"}})" << true << false;
    QTest::newRow("empty object") << R"({"invoice": {}})" << true << true;
}

void TstRecordsSenderIds::itemInvoiceShapes() {
    QFETCH(QString, json);
    QFETCH(bool, hasInvoice);
    QFETCH(bool, feeDue);
    const SenderIdItem s = SenderIdItem::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(s.invoice.has_value(), hasInvoice);
    // feeDue needs both a parsed invoice and an unpaid status. The "paid" row has an invoice but
    // no fee due.
    QCOMPARE(s.feeDue(), feeDue);
}

void TstRecordsSenderIds::itemList() {
    // Only objects in a top-level array become records, so 1 and "x" are skipped and two remain.
    // An unparsable id such as "junk" does not drop its object.
    const auto list = SenderIdItem::list(j(R"([{"sender_id": "A"}, 1, "x", {"sender_id": "B", "id": "junk"}])"));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[1].senderId, QStringLiteral("B"));
    // An object wrapping the array under data is not unwrapped and gives an empty list.
    QVERIFY(SenderIdItem::list(j(R"({"data": [{"sender_id": "A"}]})")).isEmpty());
}

// unpaid is decided by exact, case-sensitive matching. Only "paid" and "cancelled" count as
// settled, so "Paid", an empty status and any unknown status such as "overdue" all count as
// unpaid.
void TstRecordsSenderIds::unpaid_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("unpaid");
    QTest::newRow("paid") << "paid" << false;
    QTest::newRow("cancelled") << "cancelled" << false;
    QTest::newRow("Paid capital") << "Paid" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("unpaid") << "unpaid" << true;
    QTest::newRow("overdue") << "overdue" << true;
}

void TstRecordsSenderIds::unpaid() {
    QFETCH(QString, status);
    QFETCH(bool, unpaid);
    // Default-constructed ref with only status set, so unpaid depends on status alone here.
    FeeInvoiceRef r;
    r.status = status;
    QCOMPARE(r.unpaid(), unpaid);
}

// feeFor charges the fee only for sender IDs beyond the free allowance. With 2 free and 5
// requested it charges (5 − 2) × 1000 = 3000, and at or under the allowance it charges 0. A
// negative allowance acts as 0, so −1 free with 2 requested charges 2 × 1000 = 2000. A zero or
// negative count charges nothing.
void TstRecordsSenderIds::feeFor_data() {
    QTest::addColumn<double>("fee");
    QTest::addColumn<qint64>("free");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<double>("expected");
    QTest::newRow("2 free, 1") << 1000.0 << qint64(2) << qint64(1) << 0.0;
    QTest::newRow("2 free, 2") << 1000.0 << qint64(2) << qint64(2) << 0.0;
    QTest::newRow("2 free, 3") << 1000.0 << qint64(2) << qint64(3) << 1000.0;
    QTest::newRow("2 free, 5") << 1000.0 << qint64(2) << qint64(5) << 3000.0;
    QTest::newRow("0 free, 4") << 1000.0 << qint64(0) << qint64(4) << 4000.0;
    QTest::newRow("-1 free, 2 clamps to count") << 1000.0 << qint64(-1) << qint64(2) << 2000.0;
    QTest::newRow("count 0") << 1000.0 << qint64(0) << qint64(0) << 0.0;
    QTest::newRow("negative count") << 1000.0 << qint64(0) << qint64(-3) << 0.0;
    // The qint64 minimum as the free allowance is expected to give 2000, the same as zero free,
    // rather than an overflowed result.
    QTest::newRow("extreme free") << 1000.0 << std::numeric_limits<qint64>::min() << qint64(2) << 2000.0;
}

void TstRecordsSenderIds::feeFor() {
    QFETCH(double, fee);
    QFETCH(qint64, free);
    QFETCH(qint64, count);
    QFETCH(double, expected);
    FeeInfo f;
    f.feePerSenderId = fee;
    f.freeRemaining = free;
    QCOMPARE(f.feeFor(count), expected);
}

void TstRecordsSenderIds::feeInfo() {
    // Numeric text is converted, and "2.9" free remaining is truncated to 2 rather than rounded. A
    // numeric package is stored as its text "3".
    const FeeInfo f = FeeInfo::fromJson(j(R"({"fee_per_sender_id": "1000.00", "free_remaining": "2.9", "package": 3})"));
    QCOMPARE(f.feePerSenderId, 1000.0);
    QCOMPARE(f.freeRemaining, qint64(2));
    QCOMPARE(f.package.value(), QStringLiteral("3"));
    // A null package leaves the optional empty.
    QVERIFY(!FeeInfo::fromJson(j(R"({"package": null})")).package);
}

void TstRecordsSenderIds::requestFields() {
    const QList<SenderIdRequest> requests{
        {"ACME", "Transactional", ""},
        {"SHOP", "Promotional", "Offers"},
    };
    // formFields flattens requests into bracketed keys indexed by list position. Each request
    // gives sender_id then type, and adds description only when it is non-empty. The first request
    // therefore yields two fields and the second yields three.
    const auto fields = SenderIdRequest::formFields(requests);
    const QList<QPair<QString, QString>> expected{
        {"sender_ids[0][sender_id]", "ACME"},    {"sender_ids[0][type]", "Transactional"},
        {"sender_ids[1][sender_id]", "SHOP"},    {"sender_ids[1][type]", "Promotional"},
        {"sender_ids[1][description]", "Offers"},
    };
    QCOMPARE(fields, expected);
    QVERIFY(SenderIdRequest::formFields({}).isEmpty());
}

void TstRecordsSenderIds::requestResult() {
    // A non-numeric free_count does not make parsing fail, and the invoice object is read into an
    // optional ref.
    const SenderIdRequestResult r = SenderIdRequestResult::fromJson(
        j(R"({"message": "Requested.", "free_count": "x", "invoice": {"id": 4, "status": "unpaid"}})"));
    QCOMPARE(r.message, QStringLiteral("Requested."));
    QCOMPARE(r.invoice->id, qint64(4));
    // A string invoice yields no ref instead of throwing.
    QVERIFY(!SenderIdRequestResult::fromJson(j(R"({"invoice": "x"})")).invoice);
}

void TstRecordsSenderIds::feeInvoice() {
    // sender_ids sits inside the invoice object but is expected in the top-level senderIds. A
    // numeric account_number becomes the text "123456", max_kb text becomes a number, and mime
    // entries are lower-cased ("PDF" becomes "pdf").
    const FeeInvoice f = FeeInvoice::fromJson(j(R"({
        "invoice": {"id": 12, "invoice_number": "INV-12", "amount": "2000", "status": "unpaid", "sender_ids": "ACME, SHOP"},
        "bank_account": {"account_name": "Vornix Ltd", "bank_name": "BOC", "branch": "Colombo", "account_number": 123456},
        "slip": {"status": "rejected", "uploaded_at": "2026-03-01 09:00", "review_note": " unclear "},
        "slip_rules": {"max_kb": "2048", "mimes": ["PDF", "Png"]},
        "package": {"label": "Gold"}})"));
    QCOMPARE(f.invoice.id, qint64(12));
    QCOMPARE(f.invoice.amount, 2000.0);
    QCOMPARE(f.senderIds, QStringLiteral("ACME, SHOP"));
    QCOMPARE(f.bankAccount.accountName, QStringLiteral("Vornix Ltd"));
    QCOMPARE(f.bankAccount.accountNumber, QStringLiteral("123456"));
    QVERIFY(f.slip);
    QVERIFY(f.slip->rejected());
    // A rejected slip is not pending, and its review note keeps its surrounding spaces.
    QVERIFY(!f.slip->pending());
    QCOMPARE(f.slip->reviewNote.value(), QStringLiteral(" unclear "));
    // A space-separated date and time with no zone is expected in local time.
    QCOMPARE(f.slip->uploadedAt.value(), QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::LocalTime));
    QCOMPARE(f.maxKb, qint64(2048));
    QCOMPARE(f.mimes, (QStringList{"pdf", "png"}));
    QCOMPARE(f.packageLabel.value(), QStringLiteral("Gold"));
}

void TstRecordsSenderIds::feeInvoiceDefaults() {
    // Parsing an empty object gives a zeroed invoice whose empty status still counts as unpaid. It
    // also gives no slip, a 5120 KB limit and five default file types.
    const FeeInvoice f = FeeInvoice::fromJson(Json::object());
    QCOMPARE(f.invoice.id, qint64(0));
    QCOMPARE(f.invoice.amount, 0.0);
    QCOMPARE(f.invoice.status, QString(""));
    QVERIFY(f.invoice.unpaid());
    QCOMPARE(f.senderIds, QString(""));
    QCOMPARE(f.bankAccount.bankName, QString(""));
    QVERIFY(!f.slip);
    QCOMPARE(f.maxKb, qint64(5120));
    QCOMPARE(f.mimes, (QStringList{"jpg", "jpeg", "png", "webp", "pdf"}));
    QVERIFY(!f.packageLabel);

    // A non-object slip or package is dropped quietly, unlike the strict fields exercised in
    // feeInvoiceStrict. A package object with a null label also gives no label.
    QVERIFY(!FeeInvoice::fromJson(j(R"({"slip": "none", "package": "Gold"})")).slip);
    QVERIFY(!FeeInvoice::fromJson(j(R"({"package": "Gold"})")).packageLabel);
    QVERIFY(!FeeInvoice::fromJson(j(R"({"package": {"label": null}})")).packageLabel);
    // Null counts as absent for the strict nested objects, so these nulls fall back to defaults
    // instead of throwing.
    const FeeInvoice nulls = FeeInvoice::fromJson(j(R"({"invoice": null, "bank_account": null, "slip_rules": null})"));
    QCOMPARE(nulls.maxKb, qint64(5120));
}

// A max_kb of 0 (number or text), a missing max_kb or a non-numeric one falls back to 5120, but a
// negative value is kept. An empty mimes list stays empty while null restores the defaults.
// Non-string mime entries are turned into text ("7", "null") rather than skipped.
void TstRecordsSenderIds::feeInvoiceSlipRules_data() {
    QTest::addColumn<QString>("rules");
    QTest::addColumn<qint64>("maxKb");
    QTest::addColumn<QStringList>("mimes");
    const QStringList defaults{"jpg", "jpeg", "png", "webp", "pdf"};
    QTest::newRow("max_kb 0") << R"({"max_kb": 0})" << qint64(5120) << defaults;
    QTest::newRow("max_kb text 0") << R"({"max_kb": "0"})" << qint64(5120) << defaults;
    QTest::newRow("no max_kb") << R"({})" << qint64(5120) << defaults;
    QTest::newRow("max_kb junk") << R"({"max_kb": "big"})" << qint64(5120) << defaults;
    QTest::newRow("max_kb text 2048") << R"({"max_kb": "2048"})" << qint64(2048) << defaults;
    QTest::newRow("max_kb negative kept") << R"({"max_kb": -5})" << qint64(-5) << defaults;
    QTest::newRow("empty mimes") << R"({"mimes": []})" << qint64(5120) << QStringList{};
    QTest::newRow("null mimes") << R"({"mimes": null})" << qint64(5120) << defaults;
    QTest::newRow("mixed mimes") << R"({"mimes": ["JPG", 7, null]})" << qint64(5120) << QStringList{"jpg", "7", "null"};
}

void TstRecordsSenderIds::feeInvoiceSlipRules() {
    QFETCH(QString, rules);
    QFETCH(qint64, maxKb);
    QFETCH(QStringList, mimes);
    Json v = Json::object();
    // Each row's rules go under slip_rules, so only that nested object varies between rows.
    v["slip_rules"] = Json::parse(rules.toStdString());
    const FeeInvoice f = FeeInvoice::fromJson(v);
    QCOMPARE(f.maxKb, maxKb);
    QCOMPARE(f.mimes, mimes);
}

// An invoice, bank_account or slip_rules that is non-null and not an object must throw RecordError
// instead of defaulting. So must mimes given as anything other than a list.
void TstRecordsSenderIds::feeInvoiceStrict_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("invoice list") << R"({"invoice": []})";
    QTest::newRow("invoice text") << R"({"invoice": "INV"})";
    QTest::newRow("bank_account number") << R"({"bank_account": 1})";
    QTest::newRow("slip_rules text") << R"({"slip_rules": "5MB"})";
    QTest::newRow("slip_rules list") << R"({"slip_rules": []})";
    QTest::newRow("mimes text") << R"({"slip_rules": {"mimes": "pdf"}})";
    QTest::newRow("mimes object") << R"({"slip_rules": {"mimes": {}}})";
}

void TstRecordsSenderIds::feeInvoiceStrict() {
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(RecordError, FeeInvoice::fromJson(Json::parse(json.toStdString())));
}

void TstRecordsSenderIds::slipState() {
    // pending and rejected compare status exactly, so "Pending" is not pending.
    SlipState s;
    s.status = "pending";
    QVERIFY(s.pending());
    QVERIFY(!s.rejected());
    s.status = "Pending";
    QVERIFY(!s.pending());
    // A slip object without status yields an empty status, and a blank review note becomes no
    // note.
    const FeeInvoice f = FeeInvoice::fromJson(j(R"({"slip": {"review_note": "  "}})"));
    QVERIFY(f.slip);
    QCOMPARE(f.slip->status, QString(""));
    QVERIFY(!f.slip->reviewNote);
}

void TstRecordsSenderIds::sizeLabel_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << qint64(0) << "0 KB";
    QTest::newRow("511") << qint64(511) << "0 KB";
    QTest::newRow("512 half up") << qint64(512) << "1 KB";
    QTest::newRow("1536") << qint64(1536) << "2 KB";
    QTest::newRow("2560 half up") << qint64(2560) << "3 KB";
    QTest::newRow("1048575") << qint64(1048575) << "1024 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.00 MB";
    QTest::newRow("1572864") << qint64(1572864) << "1.50 MB";
    QTest::newRow("2097152") << qint64(2097152) << "2.00 MB";
    QTest::newRow("5242880") << qint64(5242880) << "5.00 MB";
    QTest::newRow("5242881") << qint64(5242881) << "5.00 MB";
}

void TstRecordsSenderIds::sizeLabel() {
    QFETCH(qint64, bytes);
    QFETCH(QString, label);
    // Builds a buffer of exactly the given number of bytes. Only its length matters to sizeLabel.
    PickedUpload u{"f.pdf", QByteArray(bytes, 'x')};
    QCOMPARE(u.sizeLabel(), label);
}

// extension is the text after the last dot, lower-cased. It is empty when there is no dot or
// nothing follows the last one. A name with only a leading dot yields the rest of the name. isPdf
// is true only when that extension is pdf, so "a.pdf.txt" is not a PDF.
void TstRecordsSenderIds::extension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("pdf");
    QTest::newRow("multi dot") << "Report.Final.CSV" << "csv" << false;
    QTest::newRow("no dot") << "README" << "" << false;
    QTest::newRow("ends in dot") << "scan." << "" << false;
    QTest::newRow("SCAN.PDF") << "SCAN.PDF" << "pdf" << true;
    QTest::newRow("lower pdf") << "noc.pdf" << "pdf" << true;
    QTest::newRow("hidden") << ".bashrc" << "bashrc" << false;
    QTest::newRow("jpeg") << "photo.JPeG" << "jpeg" << false;
    QTest::newRow("pdf then more") << "a.pdf.txt" << "txt" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void TstRecordsSenderIds::extension() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(bool, pdf);
    // Every row's content starts with %PDF, yet isPdf still differs by name, so it follows the
    // extension and not the bytes.
    PickedUpload u{name, QByteArray("%PDF")};
    QCOMPARE(u.extension(), extension);
    QCOMPARE(u.isPdf(), pdf);
}

QTEST_GUILESS_MAIN(TstRecordsSenderIds)
#include "tst_records_sender_ids.moc"
