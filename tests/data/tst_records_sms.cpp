// Messaging and system-user records: lenient ids and numbers, strict
// "window"/"meta"/"summary"/"counts", object lists, defaults, `when`, `active`, `initials`.

#include "data/sms.h"

#include <QTest>

using namespace vornix::data;

namespace {
// Shorthand that turns an inline JSON literal into a Json value for the fromJson and list calls
// below.
Json j(const char* text) { return Json::parse(text); }
}

// Qt Test case for the messaging and system-user records. Each _data slot feeds its rows to the
// test slot of the same name.
class TstRecordsSms : public QObject {
    Q_OBJECT

private slots:
    void senders();
    void senderOptions();
    void sendResult();
    void scheduleMeta();
    void scheduleMetaStrictWindow_data();
    void scheduleMetaStrictWindow();
    void scheduledList();
    void scheduledWhen_data();
    void scheduledWhen();
    void historyMeta_data();
    void historyMeta();
    void historyStrictNested_data();
    void historyStrictNested();
    void historyRows();
    void smsLogDefaults();
    void finalStatusTime_data();
    void finalStatusTime();
    void summary();
    void systemUsers();
    void passwordReset_data();
    void passwordReset();
    void systemUserInitials_data();
    void systemUserInitials();
};

void TstRecordsSms::senders() {
    // Non-object entries (5, null) are skipped, so three senders remain. The id "17" converts,
    // 12.9 truncates to 12, and "abc" becomes 0 without dropping its entry.
    const auto list = Sender::list(j(R"([{"id": "17", "sender_id": "ACME"}, 5, {"id": 12.9}, null, {"id": "abc"}])"));
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].id, qint64(17));
    QCOMPARE(list[0].senderId, QStringLiteral("ACME"));
    QCOMPARE(list[1].id, qint64(12));
    QCOMPARE(list[1].senderId, QString(""));
    QCOMPARE(list[2].id, qint64(0));
    // An object wrapping the array under data gives an empty list.
    QVERIFY(Sender::list(j(R"({"data": []})")).isEmpty());
}

void TstRecordsSms::senderOptions() {
    // A promotional value that is not a list yields an empty list rather than throwing. A missing
    // key leaves transactional empty.
    const SenderOptions o = SenderOptions::fromJson(j(R"({"transactional": [{"id": 1, "sender_id": "T"}], "promotional": "x"})"));
    QCOMPARE(o.transactional.size(), 1);
    QVERIFY(o.promotional.isEmpty());
    QVERIFY(SenderOptions::fromJson(Json::object()).transactional.isEmpty());
}

void TstRecordsSms::sendResult() {
    // A missing message gives empty text, and a numeric message is stored as its text.
    QCOMPARE(SendResult::fromJson(j(R"({"message": "Queued."})")).message, QStringLiteral("Queued."));
    QCOMPARE(SendResult::fromJson(Json::object()).message, QString(""));
    QCOMPARE(SendResult::fromJson(j(R"({"message": 5})")).message, QStringLiteral("5"));
}

void TstRecordsSms::scheduleMeta() {
    // Non-object group entries such as "x" are skipped, and id text converts. The window start and
    // end are taken as given, so an empty end stays empty.
    const ScheduleMeta m = ScheduleMeta::fromJson(j(R"({
        "groups": [{"id": "3", "name": "VIP"}, "x"], "senders": [{"id": 1, "sender_id": "ACME"}],
        "window": {"start": "07:30", "end": ""}})"));
    QCOMPARE(m.groups.size(), 1);
    QCOMPARE(m.groups[0].id, qint64(3));
    QCOMPARE(m.groups[0].name, QStringLiteral("VIP"));
    QCOMPARE(m.senders.size(), 1);
    QCOMPARE(m.start, QStringLiteral("07:30"));
    QCOMPARE(m.end, QString("")); // an empty text stays empty

    // A missing window, or a null start inside one, falls back to 08:00 through 19:30.
    const ScheduleMeta d = ScheduleMeta::fromJson(Json::object());
    QCOMPARE(d.start, QStringLiteral("08:00"));
    QCOMPARE(d.end, QStringLiteral("19:30"));
    const ScheduleMeta n = ScheduleMeta::fromJson(j(R"({"window": {"start": null}})"));
    QCOMPARE(n.start, QStringLiteral("08:00"));
}

// A window that is a list, a text or a number throws RecordError, while null does not. groups
// given as an object is tolerated.
void TstRecordsSms::scheduleMetaStrictWindow_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fails");
    QTest::newRow("list") << R"({"window": []})" << true;
    QTest::newRow("text") << R"({"window": "08:00-19:30"})" << true;
    QTest::newRow("number") << R"({"window": 8})" << true;
    QTest::newRow("null") << R"({"window": null})" << false;
    QTest::newRow("groups object is lenient") << R"({"groups": {"a": 1}})" << false;
}

void TstRecordsSms::scheduleMetaStrictWindow() {
    QFETCH(QString, json);
    QFETCH(bool, fails);
    const Json v = Json::parse(json.toStdString());
    // Rows not expected to fail just call fromJson, so any exception there fails the test.
    if (fails) QVERIFY_THROWS_EXCEPTION(RecordError, ScheduleMeta::fromJson(v));
    else ScheduleMeta::fromJson(v);
}

void TstRecordsSms::scheduledList() {
    // Only objects in the top-level array are kept. The status is also compared with
    // kScheduleStatusScheduled, so the constant and the parsed text must agree.
    const auto list = ScheduledSms::list(j(R"([{"group_name": "VIP", "sender_id": "ACME", "sch_date": "2026-03-05",
        "sch_time": "09:30", "msg": "Hi", "status": "Scheduled"}, 1])"));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].groupName, QStringLiteral("VIP"));
    QCOMPARE(list[0].status, QStringLiteral("Scheduled"));
    QCOMPARE(list[0].status, kScheduleStatusScheduled.toString());
    // A wrapping object or a plain string gives an empty list.
    QVERIFY(ScheduledSms::list(j(R"({"data": []})")).isEmpty());
    QVERIFY(ScheduledSms::list(Json("x")).isEmpty());
}

// when joins schDate and schTime into a local date-time. It accepts times with or without seconds
// after a year-month-day date, and gives no value when either part fails to parse.
void TstRecordsSms::scheduledWhen_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("HH:mm") << "2026-03-05" << "09:30" << QDateTime(QDate(2026, 3, 5), QTime(9, 30), Qt::LocalTime);
    QTest::newRow("HH:mm:ss") << "2026-03-05" << "09:30:15" << QDateTime(QDate(2026, 3, 5), QTime(9, 30, 15), Qt::LocalTime);
    QTest::newRow("bad date") << "05/03/2026" << "09:30" << QDateTime();
    QTest::newRow("bad time") << "2026-03-05" << "9.30" << QDateTime();
    QTest::newRow("empty") << "" << "" << QDateTime();
}

void TstRecordsSms::scheduledWhen() {
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QDateTime, expected);
    ScheduledSms s;
    s.schDate = date;
    s.schTime = time;
    const auto when = s.when();
    // An invalid default QDateTime in a row marks the cases where no value is expected.
    QCOMPARE(when.has_value(), expected.isValid());
    if (when) {
        QCOMPARE(*when, expected);
        QCOMPARE(when->timeSpec(), Qt::LocalTime);
    }
}

// A missing or null meta gives page 1, last page 1 and total 0. Zero, negative or non-numeric
// values fall back to the same numbers. Numeric text converts, with "4.9" truncated to 4.
void TstRecordsSms::historyMeta_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("page");
    QTest::addColumn<qint64>("lastPage");
    QTest::addColumn<qint64>("total");
    QTest::newRow("no meta") << R"({})" << qint64(1) << qint64(1) << qint64(0);
    QTest::newRow("null meta") << R"({"meta": null})" << qint64(1) << qint64(1) << qint64(0);
    QTest::newRow("normal") << R"({"meta": {"page": 2, "last_page": 5, "total": 120}})" << qint64(2) << qint64(5) << qint64(120);
    QTest::newRow("texts") << R"({"meta": {"page": "3", "last_page": "4.9", "total": "77"}})" << qint64(3) << qint64(4) << qint64(77);
    QTest::newRow("page text 0") << R"({"meta": {"page": "0"}})" << qint64(1) << qint64(1) << qint64(0);
    QTest::newRow("page -4") << R"({"meta": {"page": -4, "last_page": -1}})" << qint64(1) << qint64(1) << qint64(0);
    // 1e300 and the twenty-digit text both exceed the qint64 range. Both are expected to land on
    // kMaxPage instead of overflowing.
    QTest::newRow("huge page") << R"({"meta": {"page": 1e300, "last_page": "99999999999999999999"}})"
                               << HistoryPage::kMaxPage << HistoryPage::kMaxPage << qint64(0);
    // page 1073741824 is kept, while a last_page one above it is reduced to 1073741824.
    QTest::newRow("2^30") << R"({"meta": {"page": 1073741824, "last_page": 1073741825}})"
                          << qint64(1073741824) << qint64(1073741824) << qint64(0);
    QTest::newRow("junk") << R"({"meta": {"page": "abc", "total": true}})" << qint64(1) << qint64(1) << qint64(0);
}

void TstRecordsSms::historyMeta() {
    QFETCH(QString, json);
    QFETCH(qint64, page);
    QFETCH(qint64, lastPage);
    QFETCH(qint64, total);
    const HistoryPage h = HistoryPage::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(h.page, page);
    QCOMPARE(h.lastPage, lastPage);
    QCOMPARE(h.total, total);
}

// meta and summary must each be an object or null, and so must summary.counts. A list, text or
// number throws. data given as an object does not throw.
void TstRecordsSms::historyStrictNested_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fails");
    QTest::newRow("meta list") << R"({"meta": []})" << true;
    QTest::newRow("meta text") << R"({"meta": "1"})" << true;
    QTest::newRow("summary list") << R"({"summary": [1]})" << true;
    QTest::newRow("summary null") << R"({"summary": null})" << false;
    QTest::newRow("counts list") << R"({"summary": {"counts": []}})" << true;
    QTest::newRow("counts number") << R"({"summary": {"counts": 5}})" << true;
    QTest::newRow("counts null") << R"({"summary": {"counts": null}})" << false;
    QTest::newRow("data object is lenient") << R"({"data": {"a": 1}})" << false;
}

void TstRecordsSms::historyStrictNested() {
    QFETCH(QString, json);
    QFETCH(bool, fails);
    const Json v = Json::parse(json.toStdString());
    if (fails) QVERIFY_THROWS_EXCEPTION(RecordError, HistoryPage::fromJson(v));
    else HistoryPage::fromJson(v);
}

void TstRecordsSms::historyRows() {
    // Non-object entries are skipped, leaving two rows. The numeric phone becomes digit text,
    // money given as text converts to doubles, and final_status_time is read as epoch seconds in
    // local time.
    const HistoryPage h = HistoryPage::fromJson(j(R"({"data": [
        {"ref_id": "R1", "phone_number": 94771234567, "sender_id": "ACME", "cost": "0.85", "levy_amount": 0.05,
         "prev_balance": 100, "after_balance": "99.10", "status": "Delivered",
         "final_status_time": 1772360100, "last_error": " timeout ", "created_at": "2026-03-01 10:15:00"},
        "x", 5,
        {"ref_id": "R2"}
    ]})"));
    QCOMPARE(h.rows.size(), 2);
    const SmsLog& a = h.rows[0];
    QCOMPARE(a.refId, QStringLiteral("R1"));
    QCOMPARE(a.phoneNumber, QStringLiteral("94771234567"));
    QCOMPARE(a.cost, 0.85);
    QCOMPARE(a.levyAmount, 0.05);
    QCOMPARE(a.prevBalance, 100.0);
    QCOMPARE(a.afterBalance, 99.10);
    QCOMPARE(a.status, QStringLiteral("Delivered"));
    QCOMPARE(a.finalStatusTime.value(), QDateTime::fromSecsSinceEpoch(1772360100));
    QCOMPARE(a.finalStatusTime->timeSpec(), Qt::LocalTime);
    QCOMPARE(a.lastError.value(), QStringLiteral(" timeout ")); // not trimmed
    QCOMPARE(a.createdAt.value(), QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::LocalTime));
    // A row carrying only ref_id is still kept.
    QCOMPARE(h.rows[1].refId, QStringLiteral("R2"));
}

void TstRecordsSms::smsLogDefaults() {
    // A null status defaults to Sent, a blank last_error gives none, and a non-numeric cost gives
    // 0. Missing times stay empty.
    const SmsLog l = SmsLog::fromJson(j(R"({"last_error": "   ", "status": null, "cost": "abc"})"));
    QCOMPARE(l.status, QStringLiteral("Sent"));
    QVERIFY(!l.lastError);
    QVERIFY(!l.finalStatusTime);
    QVERIFY(!l.createdAt);
    QCOMPARE(l.cost, 0.0);
    QCOMPARE(l.refId, QString(""));
    QVERIFY(!SmsLog::fromJson(j(R"({"last_error": null})")).lastError);
    // An explicitly empty status is kept rather than defaulted to Sent.
    QCOMPARE(SmsLog::fromJson(j(R"({"status": ""})")).status, QString(""));
}

// Only times that come to at least one whole second give a value. Zero, negative, values that
// truncate to 0, unparsable text and out-of-range 1e300 give none. The text "1772360100.7"
// truncates to whole seconds.
void TstRecordsSms::finalStatusTime_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("secs"); // 0: none
    QTest::newRow("0") << R"({"final_status_time": 0})" << qint64(0);
    QTest::newRow("negative") << R"({"final_status_time": -5})" << qint64(0);
    QTest::newRow("0.9 truncates to 0") << R"({"final_status_time": 0.9})" << qint64(0);
    QTest::newRow("1") << R"({"final_status_time": 1})" << qint64(1);
    QTest::newRow("text") << R"({"final_status_time": "1772360100.7"})" << qint64(1772360100);
    QTest::newRow("junk") << R"({"final_status_time": "soon"})" << qint64(0);
    QTest::newRow("huge") << R"({"final_status_time": 1e300})" << qint64(0);
}

void TstRecordsSms::finalStatusTime() {
    QFETCH(QString, json);
    QFETCH(qint64, secs);
    const SmsLog l = SmsLog::fromJson(Json::parse(json.toStdString()));
    // A secs value of 0 in a row means no time is expected.
    QCOMPARE(l.finalStatusTime.has_value(), secs > 0);
    if (secs > 0) QCOMPARE(l.finalStatusTime->toSecsSinceEpoch(), secs);
}

void TstRecordsSms::summary() {
    // Numeric text and fractions are truncated: "120" becomes 120, 3.7 becomes 3 and "100.9"
    // becomes 100. Each counts member is kept as a pair, so four pairs result, including the
    // unknown Zed.
    const HistoryPage h = HistoryPage::fromJson(j(R"({"summary": {"messages": "120", "awaiting": 3.7,
        "delivery_rate": "92.5", "total_cost": 101.25,
        "counts": {"Sent": 10, "Delivered": "100.9", "Failed": "x", "Zed": 1}}})"));
    const HistorySummary& s = h.summary;
    QCOMPARE(s.messages, qint64(120));
    QCOMPARE(s.awaiting, qint64(3));
    QCOMPARE(s.deliveryRate, 92.5);
    QCOMPARE(s.totalCost, 101.25);
    QCOMPARE(s.counts.size(), 4);
    QCOMPARE(s.counts[0].first, QStringLiteral("Sent")); // service member order
    QCOMPARE(s.counts[3].first, QStringLiteral("Zed"));
    // count() returns 0 for a non-numeric value, a missing name or a differently cased name.
    QCOMPARE(s.count("Delivered"), qint64(100));
    QCOMPARE(s.count("Failed"), qint64(0));
    QCOMPARE(s.count("Expired"), qint64(0)); // absent
    QCOMPARE(s.count("sent"), qint64(0));    // case-sensitive

    // Without a summary, the totals are zero and counts is empty.
    const HistorySummary e = HistoryPage::fromJson(Json::object()).summary;
    QCOMPARE(e.messages, qint64(0));
    QVERIFY(e.counts.isEmpty());
}

void TstRecordsSms::systemUsers() {
    // Non-object entries are skipped, leaving two users. id text and the numeric phone convert.
    // created_at with a +05:30 offset is converted to UTC: 10:15 − 5:30 gives 04:45.
    const SystemUserList l = SystemUserList::fromJson(j(R"({"data": [
        {"id": "4", "name": "Ada", "username": "ada", "email": "a@x.lk", "phone": 771234567, "status": "Active",
         "created_at": "2026-03-01T10:15:00+05:30"},
        7,
        {"id": 5, "status": "active"}], "max": "5", "me": 4.0})"));
    QCOMPARE(l.users.size(), 2);
    QCOMPARE(l.users[0].id, qint64(4));
    QCOMPARE(l.users[0].phone, QStringLiteral("771234567"));
    QVERIFY(l.users[0].active());
    // active() requires exactly "Active", so the lower-case second user is inactive.
    QVERIFY(!l.users[1].active()); // case-sensitive
    QCOMPARE(l.users[0].createdAt.value(), QDateTime(QDate(2026, 3, 1), QTime(4, 45), Qt::UTC));
    // max text "5" becomes 5, and me 4.0 becomes 4.
    QCOMPARE(l.max, qint64(5));
    QCOMPARE(l.me.value(), qint64(4));

    // A missing or null me gives no value, but non-numeric text gives 0. A data object rather than
    // a list yields no users.
    QVERIFY(!SystemUserList::fromJson(Json::object()).me);
    QVERIFY(!SystemUserList::fromJson(j(R"({"me": null})")).me);
    QCOMPARE(SystemUserList::fromJson(j(R"({"me": "x"})")).me.value(), qint64(0));
    QVERIFY(SystemUserList::fromJson(j(R"({"data": {"a": 1}})")).users.isEmpty());
}

// The flag is true only for boolean true or the number 1, including 1.0. The strings "1" and
// "true", the number 2, false and a missing key all give false.
void TstRecordsSms::passwordReset_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << R"({"password_reset_required": true})" << true;
    QTest::newRow("1") << R"({"password_reset_required": 1})" << true;
    QTest::newRow("1.0") << R"({"password_reset_required": 1.0})" << true;
    QTest::newRow("text 1") << R"({"password_reset_required": "1"})" << false;
    QTest::newRow("text true") << R"({"password_reset_required": "true"})" << false;
    QTest::newRow("2") << R"({"password_reset_required": 2})" << false;
    QTest::newRow("false") << R"({"password_reset_required": false})" << false;
    QTest::newRow("missing") << R"({})" << false;
}

void TstRecordsSms::passwordReset() {
    QFETCH(QString, json);
    QFETCH(bool, expected);
    QCOMPARE(SystemUser::fromJson(Json::parse(json.toStdString())).passwordResetRequired, expected);
}

// Upper-cased first letters of the name's words are expected, with surrounding and repeated blanks
// ignored. An empty name falls back to the username's first letter, and with both empty the result
// is "?".
void TstRecordsSms::systemUserInitials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two words with blanks") << "  ada   lovelace  " << "x" << "AL";
    QTest::newRow("one word") << "ada" << "x" << "A";
    QTest::newRow("empty name") << "" << "ops" << "O";
    QTest::newRow("both empty") << "" << "" << "?";
}

void TstRecordsSms::systemUserInitials() {
    QFETCH(QString, name);
    QFETCH(QString, username);
    QFETCH(QString, expected);
    SystemUser u;
    u.name = name;
    u.username = username;
    QCOMPARE(u.initials(), expected);
}

QTEST_GUILESS_MAIN(TstRecordsSms)
#include "tst_records_sms.moc"
