// Contact records: lenient ids and counts, list shapes, strict "members".

#include "data/contacts.h"

#include <QTest>

using namespace vornix::data;

namespace {
// Tests the contact records. Ids and counts are read leniently from numbers or text. The list
// helpers accept only a top-level array and keep its object entries. A group's members must be an
// array or null, or fromJson throws RecordError. Data-driven slots pair each _data method with a
// body that fetches the same column names.
Json j(const char* text) { return Json::parse(text); }
}

class TstRecordsContacts : public QObject {
    Q_OBJECT

private slots:
    void contactIds_data();
    void contactIds();
    void contactList();
    void groupRows();
    void members_data();
    void members();
};

// Ids truncate toward zero, so 12.9 and "12.9" both give 12. Non-numeric text, bools and lists
// give 0, and a numeric phone keeps its digits as text.
void TstRecordsContacts::contactIds_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("phone");
    QTest::newRow("text id") << R"({"id": "17", "phone_number": "0771234567"})" << qint64(17) << "0771234567";
    QTest::newRow("junk id") << R"({"id": "abc"})" << qint64(0) << "";
    QTest::newRow("12.9") << R"({"id": 12.9})" << qint64(12) << "";
    QTest::newRow("text 12.9") << R"({"id": "12.9"})" << qint64(12) << "";
    QTest::newRow("bool id") << R"({"id": true})" << qint64(0) << "";
    QTest::newRow("list id") << R"({"id": [1]})" << qint64(0) << "";
    QTest::newRow("number phone") << R"({"phone_number": 94771234567})" << qint64(0) << "94771234567";
    QTest::newRow("null phone") << R"({"phone_number": null})" << qint64(0) << "";
}

void TstRecordsContacts::contactIds() {
    QFETCH(QString, json);
    QFETCH(qint64, id);
    QFETCH(QString, phone);
    const Contact c = Contact::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(c.id, id);
    QCOMPARE(c.phoneNumber, phone);
}

void TstRecordsContacts::contactList() {
    // Only object elements become contacts, so the six entries give two, in input order.
    const auto list = Contact::list(j(R"([{"id": 1}, 5, "x", null, {"id": 2}, []])"));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].id, qint64(1));
    QCOMPARE(list[1].id, qint64(2));
    // No wrapper key is looked into.
    QVERIFY(Contact::list(j(R"({"data": [{"id": 1}]})")).isEmpty());
    // A bare string or null gives an empty list rather than throwing.
    QVERIFY(Contact::list(Json("x")).isEmpty());
    QVERIFY(Contact::list(Json(nullptr)).isEmpty());
}

// Group rows read id and count from text and turn a numeric name into text. The non-object 9 is
// skipped.
void TstRecordsContacts::groupRows() {
    const auto rows = ContactGroupRow::list(j(R"([{"id": "3", "name": "VIP", "count": "12", "status": "active"},
        {"id": 4, "name": 2026}, 9])"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].id, qint64(3));
    QCOMPARE(rows[0].name, QStringLiteral("VIP"));
    QCOMPARE(rows[0].count, qint64(12));
    QCOMPARE(rows[1].name, QStringLiteral("2026"));
    QCOMPARE(rows[1].count, qint64(0)); // missing count
    QVERIFY(ContactGroupRow::list(j(R"({"groups": []})")).isEmpty());
}

// Each member is turned into text: a number keeps its digits and null becomes the word "null". Any
// non-null shape other than an array throws.
void TstRecordsContacts::members_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("members");
    QTest::newRow("mixed") << R"({"name": "VIP", "members": [94771234567, "0771234567", null]})" << false
                           << QStringList{"94771234567", "0771234567", "null"};
    QTest::newRow("null") << R"({"members": null})" << false << QStringList{};
    QTest::newRow("missing") << R"({})" << false << QStringList{};
    QTest::newRow("empty") << R"({"members": []})" << false << QStringList{};
    QTest::newRow("text fails") << R"({"members": "x"})" << true << QStringList{};
    QTest::newRow("object fails") << R"({"members": {"a": 1}})" << true << QStringList{};
    QTest::newRow("number fails") << R"({"members": 3})" << true << QStringList{};
}

void TstRecordsContacts::members() {
    QFETCH(QString, json);
    QFETCH(bool, fails);
    QFETCH(QStringList, members);
    const Json v = Json::parse(json.toStdString());
    // Failing rows return right after the throw check, so the member comparison only runs on input
    // that parses.
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(RecordError, ContactGroupDetail::fromJson(v));
        return;
    }
    QCOMPARE(ContactGroupDetail::fromJson(v).members, members);
}

QTEST_GUILESS_MAIN(TstRecordsContacts)
#include "tst_records_contacts.moc"
