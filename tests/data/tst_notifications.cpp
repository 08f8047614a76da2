/*
 * Tests turning service JSON into notices (kind, problem and warning flags, fields, list shapes)
 * and the unread badge that NoticeCenter keeps. The badge counts cached notices whose id is above
 * a per-user seen mark stored under NoticeCenter::markKey. A first refresh with no mark sets the
 * mark to the highest id, and markSeen raises it but never lowers it. Each test gets a fresh fake
 * service, mark store, signed-in client for user 42 and center from init. The mark store can throw
 * or run a hook on mark reads, to show that failures and user switches during a refresh leave the
 * badge as it was.
 */
#include "data/api_client.h"
#include "data/notifications.h"
#include "fake_service.h"
#include "platform/preference_store.h"
#include "wait.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace vornix;
using data::AppNotice;
using data::ApiClient;
using data::Json;
using data::NoticeCenter;
using data::NoticeKind;
using test::FakeResponse;
using test::FakeService;

Q_DECLARE_METATYPE(NoticeKind)

namespace {

// Path prefix appended to the fake service's base URL to form the client's base URL.
const QString api = u"/api/app/v1"_qs;

// A store whose seen marks can fail or run a hook, while the cached answers keep working.
class MarkStore final : public platform::PreferenceStore {
public:
    // Backing storage. Tests read and write it directly, so their setup and checks bypass the
    // failure switches.
    platform::MemoryPreferenceStore inner;
    // When set, getInt and setInt throw for keys under the notices_seen_v1: prefix only; other
    // integers and all strings keep working.
    bool failMarks = false;
    // Runs on every mark read after the failure check, letting a test change the client's state
    // partway through a refresh.
    std::function<void()> onMarkRead;

    // When set, every getString throws, whatever the key.
    bool failAll = false;

    std::optional<QString> getString(const QString& key) override
    {
        if (failAll)
            throw platform::StoreError("store unavailable");
        return inner.getString(key);
    }
    void setString(const QString& key, const QString& value) override { inner.setString(key, value); }
    // The check comes first, so a failing mark read throws before the hook can run.
    std::optional<qint64> getInt(const QString& key) override
    {
        check(key);
        if (onMarkRead)
            onMarkRead();
        return inner.getInt(key);
    }
    void setInt(const QString& key, qint64 value) override
    {
        check(key);
        inner.setInt(key, value);
    }
    QStringList keys() override { return inner.keys(); }
    void remove(const QString& key) override { inner.remove(key); }
    void removeWithPrefix(const QString& prefix) override { inner.removeWithPrefix(prefix); }

private:
    void check(const QString& key) const
    {
        if (failMarks && key.startsWith(u"notices_seen_v1:"))
            throw platform::StoreError("store unavailable");
    }
};

data::ApiClientOptions optionsFor(const QString& base)
{
    data::ApiClientOptions o;
    o.baseUrl = base + api;
    o.appKey = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_qs;
    o.timeoutMs = 3000;
    o.retryIntervalMs = 60'000;
    o.freshnessMs = 0;
    return o;
}

// Builds a bare list of offer notices with the given ids, in the given order.
Json noticesWithIds(const QList<qint64>& ids)
{
    Json list = Json::array();
    for (qint64 id : ids)
        list.push_back({{"id", id}, {"type", "offer"}, {"title", "T"}, {"body", "B"}});
    return list;
}

// Notices with only an id set, which is all markSeen is given to work from in these tests.
QList<AppNotice> withIds(const QList<qint64>& ids)
{
    QList<AppNotice> out;
    for (qint64 id : ids) {
        AppNotice n;
        n.id = id;
        out << n;
    }
    return out;
}

}

class TestNotifications : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeService> service;
    std::unique_ptr<MarkStore> store;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<NoticeCenter> center;

    // Writes the answer into the offline cache for user 42 under /notifications, the entry the
    // center refreshes from.
    void cacheNotices(const Json& answer) { client->cache().write(42, u"/notifications"_qs, answer); }
    // Reads the stored mark through the inner store, so a test can still check it while failures
    // are switched on.
    std::optional<qint64> mark(qint64 uid = 42) { return store->inner.getInt(NoticeCenter::markKey(uid)); }

private Q_SLOTS:
    // The client and center are built from raw pointers to the store and client, and user 42 is
    // signed in with a token.
    void init()
    {
        service = std::make_unique<FakeService>();
        store = std::make_unique<MarkStore>();
        client = std::make_unique<ApiClient>(store.get(), optionsFor(service->baseUrl()));
        client->token = u"tok"_qs;
        client->userId = 42;
        center = std::make_unique<NoticeCenter>(client.get(), store.get());
    }
    // Tears down the center first, then the client, then the service; the store is replaced by the
    // next init.
    void cleanup()
    {
        center.reset();
        client.reset();
        service.reset();
    }

    // Rows show that any type starting with sender_id maps to senderId, while offer and the
    // billing types must match exactly and are case-sensitive. For example "offer_ended" and
    // "payment_received_late" both fall to other. Problem and warning are separate from kind:
    // account_suspended is a problem of kind other, and balance_low is a billing warning.
    void kinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<NoticeKind>("kind");
        QTest::addColumn<bool>("problem");
        QTest::addColumn<bool>("warning");
        QTest::newRow("sender id prefix") << "sender_id_approved_extra" << NoticeKind::senderId << false << false;
        QTest::newRow("sender id suspended") << "sender_id_suspended" << NoticeKind::senderId << true << false;
        QTest::newRow("schedule partial") << "schedule_partial" << NoticeKind::schedule << true << false;
        QTest::newRow("schedule sent") << "schedule_sent" << NoticeKind::schedule << false << false;
        QTest::newRow("payment failed") << "payment_failed" << NoticeKind::billing << true << false;
        QTest::newRow("balance depleted") << "balance_depleted" << NoticeKind::billing << true << false;
        QTest::newRow("balance low") << "balance_low" << NoticeKind::billing << false << true;
        QTest::newRow("invoice created") << "invoice_created" << NoticeKind::billing << false << true;
        QTest::newRow("outstanding reminder") << "outstanding_reminder" << NoticeKind::billing << false << true;
        QTest::newRow("slip rejected") << "slip_rejected" << NoticeKind::billing << true << false;
        QTest::newRow("account suspended is other") << "account_suspended" << NoticeKind::other << true << false;
        QTest::newRow("offer") << "offer" << NoticeKind::offer << false << false;
        QTest::newRow("only begins with offer") << "offer_ended" << NoticeKind::other << false << false;
        QTest::newRow("billing type with suffix") << "payment_received_late" << NoticeKind::other << false << false;
        QTest::newRow("case matters") << "Offer" << NoticeKind::other << false << false;
        QTest::newRow("empty") << "" << NoticeKind::other << false << false;
    }
    void kinds()
    {
        QFETCH(QString, type);
        QFETCH(NoticeKind, kind);
        QFETCH(bool, problem);
        QFETCH(bool, warning);
        const AppNotice n = AppNotice::fromJson(Json{{"id", 1}, {"type", type.toStdString()}});
        QCOMPARE(n.kind(), kind);
        QCOMPARE(n.isProblem(), problem);
        QCOMPARE(n.isWarning(), warning);
    }

    // The expected text joins id, type, title, body, open page and image with '|', using "-" when
    // there is no image. An id of 12.9 reads as 12, an http image is refused while https is kept,
    // and a non-object data member gives no open page or image.
    void fields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");  // id|type|title|body|open|image
        QTest::newRow("full")
            << QByteArray("{\"id\":12.9,\"type\":\"offer\",\"title\":\"50% off\",\"body\":\"<b>Now</b>\","
                          "\"data\":{\"open\":\"billing\",\"image\":\"https:\u002f/x.lk/a.png\"}}")
            << u"12|offer|50% off|<b>Now</b>|billing|https://x.lk/a.png"_qs;
        QTest::newRow("http image refused")
            << QByteArray("{\"id\":1,\"data\":{\"image\":\"http:\u002f/x.lk/a.png\"}}") << u"1|||||-"_qs;
        QTest::newRow("data not an object") << QByteArray(R"({"id":1,"data":["open"]})") << u"1|||||-"_qs;
        // A null id reads as 0 and a null type as empty; numeric title and open values become the
        // texts "7" and "3".
        QTest::newRow("nulls and numbers")
            << QByteArray(R"({"id":null,"type":null,"title":7,"data":{"open":3}})") << u"0||7||3|-"_qs;
    }
    void fields()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const AppNotice n = AppNotice::fromJson(Json::parse(json.toStdString()));
        const QStringList got{QString::number(n.id), n.type, n.title, n.body, n.openPage(), n.image().value_or(u"-"_qs)};
        QCOMPARE(got.join(u'|'), expected);
    }

    // A UTC timestamp is stored as local time for the same instant, and an unparseable one leaves
    // createdAt empty.
    void createdAtIsLocal()
    {
        const AppNotice n = AppNotice::fromJson(Json{{"id", 1}, {"created_at", "2026-03-01T10:15:00Z"}});
        QVERIFY(n.createdAt);
        QCOMPARE(n.createdAt->timeSpec(), Qt::LocalTime);
        QCOMPARE(n.createdAt->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 15), Qt::UTC));
        QVERIFY(!AppNotice::fromJson(Json{{"created_at", "yesterday"}}).createdAt);
    }

    // A list may be bare or held in "data". Non-object elements such as 5 are skipped, and any
    // other shape gives no notices.
    void lists_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("bare list") << QByteArray(R"([{"id":3},5,{"id":4}])") << QList<qint64>{3, 4};
        QTest::newRow("data holds the list") << QByteArray(R"({"data":[{"id":3},{"id":4}]})") << QList<qint64>{3, 4};
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"id":3}})") << QList<qint64>{};
        QTest::newRow("object without data") << QByteArray(R"({"id":3})") << QList<qint64>{};
        QTest::newRow("text") << QByteArray(R"("none")") << QList<qint64>{};
    }
    void lists()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QList<qint64>, ids);
        QList<qint64> got;
        for (const AppNotice& n : AppNotice::list(Json::parse(answer.toStdString())))
            got << n.id;
        QCOMPARE(got, ids);
    }

    void textIdFailsTheList()
    {
        // A text id anywhere fails the whole list rather than skipping that notice.
        QVERIFY_THROWS_EXCEPTION(data::RecordError, AppNotice::list(Json::parse(R"([{"id":1},{"id":"2"}])")));
    }

    // Each row starts from a badge of 4 (mark 0, notices 1 to 4 cached), then changes the state.
    void refresh_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("cached");   // empty: nothing cached
        QTest::addColumn<qint64>("markBefore");   // -1: no mark
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<qint64>("markAfter");    // -1: no mark
        // With no mark, the first refresh reports 0 unread and marks the highest id, 7, even
        // though it is not the last.
        QTest::newRow("first refresh marks everything seen") << "" << QByteArray("[{\"id\":3},{\"id\":7},{\"id\":5}]")
                                                             << qint64(-1) << qint64(0) << qint64(7);
        QTest::newRow("first refresh of an empty list") << "" << QByteArray("[]") << qint64(-1) << qint64(0) << qint64(0);
        // With mark 5, ids 7 and 9 are above it, giving 2 unread, and the mark stays at 5.
        QTest::newRow("newer than the mark") << "" << QByteArray("[{\"id\":3},{\"id\":7},{\"id\":9}]") << qint64(5)
                                             << qint64(2) << qint64(5);
        QTest::newRow("nothing cached") << "" << QByteArray() << qint64(5) << qint64(0) << qint64(5);
        // The text id makes list reading throw, so the earlier badge of 4 and the mark of 0
        // survive.
        QTest::newRow("malformed cache keeps the badge") << "" << QByteArray("[{\"id\":\"9\"}]") << qint64(0)
                                                         << qint64(4) << qint64(0);
        QTest::newRow("store failure keeps the badge") << "fail" << QByteArray("[{\"id\":9}]") << qint64(0) << qint64(4)
                                                       << qint64(0);
        QTest::newRow("whole store failing keeps the badge") << "fail all" << QByteArray("[{\"id\":9}]") << qint64(0)
                                                             << qint64(4) << qint64(0);
        // The hook switches the client to user 43 during the mark read, so the refresh leaves both
        // the badge and user 42's mark alone.
        QTest::newRow("user changed during refresh") << "switch" << QByteArray("[{\"id\":9},{\"id\":10}]") << qint64(0)
                                                     << qint64(4) << qint64(0);
        QTest::newRow("no user") << "signed out" << QByteArray("[{\"id\":9}]") << qint64(0) << qint64(4) << qint64(0);
    }
    void refresh()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, cached);
        QFETCH(qint64, markBefore);
        QFETCH(qint64, unread);
        QFETCH(qint64, markAfter);

        // Mark 0 against cached ids 1 to 4 gives the starting badge of 4.
        store->inner.setInt(NoticeCenter::markKey(42), 0);
        cacheNotices(noticesWithIds({1, 2, 3, 4}));
        test::await(center->refresh());
        QCOMPARE(center->unread(), 4);

        store->inner.remove(NoticeCenter::markKey(42));
        if (markBefore >= 0)
            store->inner.setInt(NoticeCenter::markKey(42), markBefore);
        // Removes the cached answer through OfflineCache's own key, so a row with an empty cached
        // value really starts with nothing cached.
        store->inner.remove(data::OfflineCache::key(42, u"/notifications"_qs));
        if (!cached.isEmpty())
            cacheNotices(Json::parse(cached.toStdString()));
        if (change == u"fail")
            store->failMarks = true;
        if (change == u"fail all")
            store->failAll = store->failMarks = true;
        if (change == u"switch")
            store->onMarkRead = [this] { client->userId = 43; };
        if (change == u"signed out")
            client->userId.reset();

        test::await(center->refresh());
        store->failAll = store->failMarks = false;
        QCOMPARE(center->unread(), unread);
        QCOMPARE(mark().value_or(-1), markAfter);
    }

    // The mark becomes the larger of its old value and the highest seen id, and with no mark and
    // an empty list it becomes 0. When the store fails, the old mark stays but the badge is still
    // cleared.
    void markSeen_data()
    {
        QTest::addColumn<QList<qint64>>("seen");
        QTest::addColumn<qint64>("markBefore");  // -1: none
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<qint64>("markAfter");   // -1: none
        QTest::newRow("never lowered") << QList<qint64>{2, 4} << qint64(7) << false << qint64(7);
        QTest::newRow("raised") << QList<qint64>{9, 4} << qint64(7) << false << qint64(9);
        QTest::newRow("first mark") << QList<qint64>{2, 4} << qint64(-1) << false << qint64(4);
        QTest::newRow("empty list sets 0") << QList<qint64>{} << qint64(-1) << false << qint64(0);
        QTest::newRow("store failure still clears") << QList<qint64>{9} << qint64(7) << true << qint64(7);
    }
    void markSeen()
    {
        QFETCH(QList<qint64>, seen);
        QFETCH(qint64, markBefore);
        QFETCH(bool, storeFails);
        QFETCH(qint64, markAfter);

        store->inner.setInt(NoticeCenter::markKey(42), 0);
        cacheNotices(noticesWithIds({1, 2}));
        test::await(center->refresh());
        QCOMPARE(center->unread(), 2);

        store->inner.remove(NoticeCenter::markKey(42));
        if (markBefore >= 0)
            store->inner.setInt(NoticeCenter::markKey(42), markBefore);
        store->failMarks = storeFails;
        // The badge is 0 after every markSeen, even when the store throws. Mark 43 must stay
        // absent, so only the current user's mark is written.
        test::await(center->markSeen(withIds(seen)));
        QCOMPARE(center->unread(), 0);
        QCOMPARE(mark().value_or(-1), markAfter);
        QVERIFY(!mark(43));
    }

    // A background refresh that brings new notices updates the badge without a page asking.
    void followsDataVersion()
    {
        // Mark 2 against cached ids 1 and 2 starts at 0 unread. The service answers ids 1 to 5, so
        // after the background refresh ids 3, 4 and 5 give 3.
        store->inner.setInt(NoticeCenter::markKey(42), 2);
        cacheNotices(noticesWithIds({1, 2}));
        service->route("GET", api + u"/notifications"_qs, FakeResponse::json(noticesWithIds({1, 2, 3, 4, 5})));
        QSignalSpy spy(center.get(), &NoticeCenter::unreadChanged);
        // The awaited call returns the cached answer first, so the new badge arrives later and is
        // polled for; exactly one unreadChanged emission is expected.
        test::await(client->notificationsRaw());  // answered from the store, refreshed behind
        QVERIFY(test::waitUntil([&] { return center->unread() == 3; }));
        QCOMPARE(spy.count(), 1);
    }

    // Setting a pending notice and taking it once yields it. A second take and pendingOpen() then
    // yield nothing, with two change signals in total.
    void pendingOpenIsTakenOnce()
    {
        QSignalSpy spy(center.get(), &NoticeCenter::pendingOpenChanged);
        center->setPendingOpen(AppNotice::fromJson(Json{{"id", 8}, {"type", "offer"}}));
        const auto taken = center->takePendingOpen();
        QVERIFY(taken);
        QCOMPARE(taken->id, 8);
        QVERIFY(!center->takePendingOpen());
        QVERIFY(!center->pendingOpen());
        QCOMPARE(spy.count(), 2);
    }
};

// Runs the tests under a QCoreApplication; the moc include covers the Q_OBJECT class declared in
// this file.
QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
