// Account, session and menu records: strict identifiers and nested
// objects, flags, texts, derived getters (locked, initials, firstName) and writers.

#include "data/models.h"

#include <QTest>

using namespace vornix::data;

namespace {
// Parses a JSON literal written in the test; data-driven rows instead parse a QString through
// toStdString.
Json j(const char* text) { return Json::parse(text); }
}

class TstRecordsAccount : public QObject {
    Q_OBJECT

private slots:
    void appUserReading();
    void appUserStrictId_data();
    void appUserStrictId();
    void appUserToJson();
    void initials_data();
    void initials();
    void sessionInfo();
    void sessionInfoFlags();
    void sessionInfoStrictNested_data();
    void sessionInfoStrictNested();
    void locked_data();
    void locked();
    void copyWith();
    void authResult();
    void profile();
    void menus();
    void menuStrictness();
    void credentials();
    void registerPackage();
    void savedAccount();
    void firstName_data();
    void firstName();
    void offlineKey();
};

// A numeric username comes back as its decimal text, a null email stays empty, and an object with
// no keys gives id 0 and empty texts instead of failing.
void TstRecordsAccount::appUserReading() {
    const AppUser u = AppUser::fromJson(j(R"({"id": 5, "name": " Ada ", "username": 42, "email": null})"));
    QCOMPARE(u.id, qint64(5));
    QCOMPARE(u.name, QStringLiteral(" Ada ")); // never trimmed
    QCOMPARE(u.username, QStringLiteral("42"));
    QVERIFY(!u.email.has_value());
    QVERIFY(!u.phone.has_value());

    const AppUser empty = AppUser::fromJson(Json::object());
    QCOMPARE(empty.id, qint64(0));
    QCOMPARE(empty.name, QString(""));
    QCOMPARE(empty.username, QString(""));
}

// Only a JSON number is taken as id: a fraction is cut toward zero (17.9 gives 17), missing and
// null both give 0, and text, bool, list or object make fromJson throw RecordError; for failing
// rows the id column is not read.
void TstRecordsAccount::appUserStrictId_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<qint64>("id");
    QTest::newRow("number") << R"({"id": 17})" << false << qint64(17);
    QTest::newRow("17.9 truncates") << R"({"id": 17.9})" << false << qint64(17);
    QTest::newRow("missing") << R"({})" << false << qint64(0);
    QTest::newRow("null is missing") << R"({"id": null})" << false << qint64(0);
    QTest::newRow("text 17 fails") << R"({"id": "17"})" << true << qint64(0);
    QTest::newRow("bool fails") << R"({"id": true})" << true << qint64(0);
    QTest::newRow("list fails") << R"({"id": [1]})" << true << qint64(0);
    QTest::newRow("object fails") << R"({"id": {}})" << true << qint64(0);
}

void TstRecordsAccount::appUserStrictId() {
    QFETCH(QString, json);
    QFETCH(bool, fails);
    QFETCH(qint64, id);
    const Json v = Json::parse(json.toStdString());
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(RecordError, AppUser::fromJson(v));
        return;
    }
    QCOMPARE(AppUser::fromJson(v).id, id);
}

// Fixes the key order of the output and that an unset optional is written as null rather than left
// out; the round trip through fromJson then restores id and phone and leaves email empty.
void TstRecordsAccount::appUserToJson() {
    AppUser u;
    u.id = 3;
    u.name = "Ada";
    u.username = "ada";
    u.phone = "0771234567";
    const Json out = u.toJson();
    QCOMPARE(QString::fromStdString(out.dump()),
             QStringLiteral(R"({"id":3,"name":"Ada","username":"ada","email":null,"phone":"0771234567"})"));
    const AppUser back = AppUser::fromJson(out);
    QCOMPARE(back.id, u.id);
    QCOMPARE(back.phone, u.phone);
    QVERIFY(!back.email);
}

// Initials take the first letter of the first and the last whitespace-separated word of name,
// upper-cased, so three words give two letters and one word gives one; an empty or blank name
// falls back to the first letter of username, and both empty give a question mark. A leading emoji
// is kept whole rather than split.
void TstRecordsAccount::initials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("expected");
    // The rule holds (the Part's "AK" example is an artefact of renamed names).
    QTest::newRow("three words") << "Duv Uvoruruv Idiv" << "" << "DI";
    QTest::newRow("two words") << "ada lovelace" << "x" << "AL";
    QTest::newRow("blanks around one word") << "  ada  " << "x" << "A";
    QTest::newRow("runs of white space") << " ada \t\n  byron   king " << "x" << "AK";
    QTest::newRow("empty name, username") << "" << "ops_team" << "O";
    QTest::newRow("blank name, username") << "   " << "ops_team" << "O";
    QTest::newRow("both empty") << "" << "" << "?";
    QTest::newRow("emoji first") << QString::fromUtf8("\U0001F600 smile") << "" << QString::fromUtf8("\U0001F600S");
    QTest::newRow("unicode lower") << QString::fromUtf8("élodie ñ") << "" << QString::fromUtf8("ÉÑ");
}

// The member initials() and the free function initialsOf are held to the same row, so the two must
// agree.
void TstRecordsAccount::initials() {
    QFETCH(QString, name);
    QFETCH(QString, username);
    QFETCH(QString, expected);
    AppUser u;
    u.name = name;
    u.username = username;
    QCOMPARE(u.initials(), expected);
    QCOMPARE(initialsOf(name, username), expected);
}

// Nested user, customer and device objects are read into flat fields: companyName from customer
// and the two device flags from device.
void TstRecordsAccount::sessionInfo() {
    const SessionInfo s = SessionInfo::fromJson(j(R"({
        "user": {"id": 9, "name": "Ada", "username": "ada"},
        "customer": {"company_name": "Acme"},
        "account_status": "active",
        "reset_required": true,
        "device": {"registered": true, "biometric_enabled": true}
    })"));
    QCOMPARE(s.user.id, qint64(9));
    QCOMPARE(s.companyName.value(), QStringLiteral("Acme"));
    QCOMPARE(s.accountStatus.value(), QStringLiteral("active"));
    QVERIFY(s.resetRequired);
    QVERIFY(s.deviceRegistered);
    QVERIFY(s.biometricEnabled);

    // A sign-in answer without "device": both flags false; no user: an empty user.
    const SessionInfo bare = SessionInfo::fromJson(Json::object());
    QVERIFY(!bare.deviceRegistered);
    QVERIFY(!bare.biometricEnabled);
    QVERIFY(!bare.resetRequired);
    QVERIFY(!bare.companyName);
    QVERIFY(!bare.accountStatus);
    QCOMPARE(bare.user.id, qint64(0));
}

void TstRecordsAccount::sessionInfoFlags() {
    // "registered" as the number 1, "biometric_enabled" as the text true: false.
    const SessionInfo s = SessionInfo::fromJson(j(R"({"device": {"registered": 1, "biometric_enabled": "true"}, "reset_required": "1"})"));
    QVERIFY(!s.deviceRegistered);
    QVERIFY(!s.biometricEnabled);
    QVERIFY(!s.resetRequired);
}

// A user, customer or device that is present but not an object throws, as does a text user id;
// null for any of them reads as absent and does not throw.
void TstRecordsAccount::sessionInfoStrictNested_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fails");
    QTest::newRow("user list") << R"({"user": []})" << true;
    QTest::newRow("user text") << R"({"user": "ada"})" << true;
    QTest::newRow("user null") << R"({"user": null})" << false;
    QTest::newRow("customer number") << R"({"customer": 5})" << true;
    QTest::newRow("customer null") << R"({"customer": null})" << false;
    QTest::newRow("device text") << R"({"device": "yes"})" << true;
    QTest::newRow("device null") << R"({"device": null})" << false;
    QTest::newRow("user id text") << R"({"user": {"id": "1"}})" << true;
}

void TstRecordsAccount::sessionInfoStrictNested() {
    QFETCH(QString, json);
    QFETCH(bool, fails);
    const Json v = Json::parse(json.toStdString());
    // The non-failing branch only needs fromJson to return; an exception there fails the row.
    if (fails) QVERIFY_THROWS_EXCEPTION(RecordError, SessionInfo::fromJson(v));
    else SessionInfo::fromJson(v);
}

// locked() is true only for the exact lower-case texts pending and rejected; case matters, and a
// missing or null status is not locked.
void TstRecordsAccount::locked_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("locked");
    QTest::newRow("pending") << R"({"account_status": "pending"})" << true;
    QTest::newRow("rejected") << R"({"account_status": "rejected"})" << true;
    QTest::newRow("active") << R"({"account_status": "active"})" << false;
    QTest::newRow("Pending capital") << R"({"account_status": "Pending"})" << false;
    QTest::newRow("other") << R"({"account_status": "suspended"})" << false;
    QTest::newRow("missing") << R"({})" << false;
    QTest::newRow("null") << R"({"account_status": null})" << false;
}

void TstRecordsAccount::locked() {
    QFETCH(QString, json);
    QFETCH(bool, locked);
    QCOMPARE(SessionInfo::fromJson(Json::parse(json.toStdString())).locked(), locked);
}

// copyWith takes biometricEnabled first, deviceRegistered second and the user third; nullopt or a
// left-out argument keeps the old value, and resetRequired, which it does not take, is carried
// over.
void TstRecordsAccount::copyWith() {
    const SessionInfo s = SessionInfo::fromJson(j(R"({"user": {"id": 1}, "device": {"registered": true}, "reset_required": true})"));
    const SessionInfo b = s.copyWith(true);
    QVERIFY(b.biometricEnabled);
    QVERIFY(b.deviceRegistered);
    QVERIFY(b.resetRequired);
    QCOMPARE(b.user.id, qint64(1));
    AppUser u;
    u.id = 2;
    const SessionInfo c = s.copyWith(std::nullopt, false, u);
    QVERIFY(!c.deviceRegistered);
    QVERIFY(!c.biometricEnabled);
    QCOMPARE(c.user.id, qint64(2));
}

// The token sits at the top level beside the session fields, and the same object is read into
// info; an empty object gives an empty token.
void TstRecordsAccount::authResult() {
    const AuthResult a = AuthResult::fromJson(j(R"({"token": "abc", "user": {"id": 4}, "device": {"registered": true}})"));
    QCOMPARE(a.token, QStringLiteral("abc"));
    QCOMPARE(a.info.user.id, qint64(4));
    QVERIFY(a.info.deviceRegistered);
    QCOMPARE(AuthResult::fromJson(Json::object()).token, QString(""));
}

// User fields come from the top level and customer fields from the nested customer object, each
// into its own optional; created_at is read as a UTC instant.
void TstRecordsAccount::profile() {
    const Profile p = Profile::fromJson(j(R"({
        "id": 7, "name": "Ada", "username": "ada", "email": "a@x.lk", "phone": "0771234567",
        "status": "active", "created_at": "2026-03-01T10:15:00Z",
        "customer": {"company_name": "Acme", "contact_person": "Bob", "email": "info@acme.lk",
                     "phone": "0112345678", "address": "Colombo", "account_type": "prepaid", "status": "approved"}
    })"));
    QCOMPARE(p.user.id, qint64(7));
    QCOMPARE(p.user.email.value(), QStringLiteral("a@x.lk"));
    QCOMPARE(p.status.value(), QStringLiteral("active"));
    QCOMPARE(p.createdAt.value(), QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::UTC));
    QCOMPARE(p.companyName.value(), QStringLiteral("Acme"));
    QCOMPARE(p.contactPerson.value(), QStringLiteral("Bob"));
    QCOMPARE(p.email.value(), QStringLiteral("info@acme.lk"));
    QCOMPARE(p.phone.value(), QStringLiteral("0112345678"));
    QCOMPARE(p.address.value(), QStringLiteral("Colombo"));
    QCOMPARE(p.accountType.value(), QStringLiteral("prepaid"));
    QCOMPARE(p.customerStatus.value(), QStringLiteral("approved"));

    // An unparseable created_at leaves createdAt empty instead of throwing, while a customer that
    // is not an object, or a text id, throws RecordError.
    const Profile bad = Profile::fromJson(j(R"({"created_at": "yesterday"})"));
    QVERIFY(!bad.createdAt);
    QVERIFY(!bad.companyName);
    QVERIFY_THROWS_EXCEPTION(RecordError, Profile::fromJson(j(R"({"customer": "Acme"})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, Profile::fromJson(j(R"({"id": "7"})")));
}

// listFromJson drops entries that are not objects, both among sections (the text and the null go,
// leaving 2) and among menus (the number 5 goes, leaving 2 items); an item without path gets / and
// a section without menus gets an empty list.
void TstRecordsAccount::menus() {
    const auto sections = MenuSection::listFromJson(j(R"([
        {"id": 1, "name": "SMS", "menus": [{"id": 10, "name": "Send", "path": "/sms/send"}, 5, {"name": "No path"}]},
        "skip me", null,
        {"id": 2, "name": "Empty"}
    ])"));
    QCOMPARE(sections.size(), 2);
    QCOMPARE(sections[0].id, qint64(1));
    QCOMPARE(sections[0].name, QStringLiteral("SMS"));
    QCOMPARE(sections[0].items.size(), 2);
    QCOMPARE(sections[0].items[0].path, QStringLiteral("/sms/send"));
    QCOMPARE(sections[0].items[1].name, QStringLiteral("No path"));
    QCOMPARE(sections[0].items[1].path, QStringLiteral("/"));
    QVERIFY(sections[1].items.isEmpty());

    // A menu answer that is an object instead of a list gives no sections.
    QVERIFY(MenuSection::listFromJson(j(R"({"data": [{"id": 1}]})")).isEmpty());
    // A JSON null likewise gives no sections.
    QVERIFY(MenuSection::listFromJson(Json(nullptr)).isEmpty());
}

// Unlike the dropping of non-object entries, a menus value that is text or an object, or a text
// id, throws, and listFromJson passes that error on; null menus gives no items and a null path
// still gives /.
void TstRecordsAccount::menuStrictness() {
    QVERIFY_THROWS_EXCEPTION(RecordError, MenuSection::fromJson(j(R"({"menus": "none"})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, MenuSection::fromJson(j(R"({"menus": {}})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, MenuSection::fromJson(j(R"({"id": "1"})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, MenuItem::fromJson(j(R"({"id": "10"})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, MenuSection::listFromJson(j(R"([{"menus": "none"}])")));
    QVERIFY(MenuSection::fromJson(j(R"({"menus": null})")).items.isEmpty());
    QCOMPARE(MenuItem::fromJson(j(R"({"id": null, "path": null})")).path, QStringLiteral("/"));
}

// A numeric user_id is kept as its decimal text; withKey returns a copy with only apiKey changed
// and leaves the source as it was.
void TstRecordsAccount::credentials() {
    const ApiCredentials c = ApiCredentials::fromJson(j(R"({"user_id": 1234, "api_key": "k1"})"));
    QCOMPARE(c.userId, QStringLiteral("1234"));
    QCOMPARE(c.apiKey, QStringLiteral("k1"));
    const ApiCredentials d = c.withKey("k2");
    QCOMPARE(d.apiKey, QStringLiteral("k2"));
    QCOMPARE(d.userId, QStringLiteral("1234"));
    QCOMPARE(c.apiKey, QStringLiteral("k1"));
    QCOMPARE(ApiCredentials::fromJson(Json::object()).userId, QString(""));
}

// Money fields read a number or numeric text as a double; the count fields also take numeric text
// and cut fractions toward zero (2.9 gives 2). Text that is not wholly a number, such as a letter
// O in place of a zero, or a bool gives 0.0.
void TstRecordsAccount::registerPackage() {
    const RegisterPackage p = RegisterPackage::fromJson(j(R"({
        "value": "basic", "label": "Basic", "setup_fee": "3500", "rate_per_sms": 0.85,
        "free_messages": "1000.0", "free_sender_ids": 2.9})"));
    QCOMPARE(p.value, QStringLiteral("basic"));
    QCOMPARE(p.setupFee, 3500.0);
    QCOMPARE(p.ratePerSms, 0.85);
    QCOMPARE(p.freeMessages, qint64(1000));
    QCOMPARE(p.freeSenderIds, qint64(2));
    QCOMPARE(RegisterPackage::fromJson(j(R"({"setup_fee": "35OO"})")).setupFee, 0.0);
    QCOMPARE(RegisterPackage::fromJson(j(R"({"setup_fee": true})")).setupFee, 0.0);
}

// biometric is true only for JSON true, so the number 1 reads as false; copyWith takes biometric
// first, where nullopt keeps the old flag, then name and username.
void TstRecordsAccount::savedAccount() {
    const SavedAccount a = SavedAccount::fromJson(j(R"({"name": "Ada Lovelace", "username": "ada", "biometric": true})"));
    QVERIFY(a.biometric);
    QCOMPARE(QString::fromStdString(a.toJson().dump()),
             QStringLiteral(R"({"name":"Ada Lovelace","username":"ada","biometric":true})"));
    QVERIFY(!SavedAccount::fromJson(j(R"({"biometric": 1})")).biometric);

    const SavedAccount kept = a.copyWith(std::nullopt, "Ada", "ada2");
    QVERIFY(kept.biometric);
    QCOMPARE(kept.name, QStringLiteral("Ada"));
    QCOMPARE(kept.username, QStringLiteral("ada2"));
    QVERIFY(!a.copyWith(false, "Ada", "ada").biometric);
}

// firstName is the first whitespace-separated word of the trimmed name, falling back to username
// when name is empty or blank, and to empty text when both are.
void TstRecordsAccount::firstName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two words") << "Ada Lovelace" << "ada" << "Ada";
    QTest::newRow("padded") << "  Ada   Lovelace " << "ada" << "Ada";
    QTest::newRow("only blanks") << "    " << "ada" << "ada";
    QTest::newRow("empty") << "" << "ada" << "ada";
    QTest::newRow("both empty") << "" << "" << "";
}

void TstRecordsAccount::firstName() {
    QFETCH(QString, name);
    QFETCH(QString, username);
    QFETCH(QString, expected);
    SavedAccount a;
    a.name = name;
    a.username = username;
    QCOMPARE(a.firstName(), expected);
}

// user_id is a number cut toward zero (12.7 gives 12) and written back as a whole number; copyWith
// replaces only fails. A null pin_hash stays empty and is written as null, while text in a number
// field or a number in pin_hash throws.
void TstRecordsAccount::offlineKey() {
    const OfflineKey k = OfflineKey::fromJson(j(R"({"user_id": 12.7, "pin_hash": "abc", "fails": 2})"));
    QCOMPARE(k.userId, qint64(12));
    QCOMPARE(k.pinHash.value(), QStringLiteral("abc"));
    QCOMPARE(k.fails, qint64(2));
    QCOMPARE(QString::fromStdString(k.toJson().dump()), QStringLiteral(R"({"user_id":12,"pin_hash":"abc","fails":2})"));
    const OfflineKey k3 = k.copyWith(3);
    QCOMPARE(k3.fails, qint64(3));
    QCOMPARE(k3.pinHash, k.pinHash);

    const OfflineKey empty = OfflineKey::fromJson(j(R"({"pin_hash": null})"));
    QCOMPARE(empty.userId, qint64(0));
    QVERIFY(!empty.pinHash);
    QCOMPARE(QString::fromStdString(empty.toJson().dump()), QStringLiteral(R"({"user_id":0,"pin_hash":null,"fails":0})"));

    QVERIFY_THROWS_EXCEPTION(RecordError, OfflineKey::fromJson(j(R"({"user_id": "12"})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, OfflineKey::fromJson(j(R"({"fails": "1"})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, OfflineKey::fromJson(j(R"({"pin_hash": 5})")));
}

QTEST_GUILESS_MAIN(TstRecordsAccount)
#include "tst_records_account.moc"
