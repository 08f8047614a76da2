/*
 * Tests the offline cache that keeps GET answers in a preference store, keyed by user and path,
 * and how the API client uses it. The tests cover which paths may be stored, the key format,
 * writes that report a change, clearing by prefix, and serving stored answers while revalidating.
 * They also cover races between overlapping fetches, saves, clears and user changes. Each test
 * gets a fresh fake service, in-memory store and client from init; cleanup finishes outstanding
 * work before destroying the client and then the service. Held and dropped fake responses let a
 * test choose the order in which answers arrive.
 */
#include "data/api_client.h"
#include "data/offline_cache.h"
#include "fake_service.h"
#include "platform/preference_store.h"
#include "wait.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace vornix;
using data::ApiClient;
using data::Json;
using data::OfflineCache;
using test::FakeResponse;
using test::FakeService;

namespace {

// Re-exports ApiClient's sendRaw and send so tests can issue requests directly; the constructors
// are inherited unchanged.
class Client : public ApiClient {
public:
    using ApiClient::ApiClient;
    using ApiClient::sendRaw;
    using ApiClient::send;
};

// The fake service routes and counts full request targets, so routes are registered as api plus
// the client-side path, while the client is called with the path alone.
const QString api = u"/api/app/v1"_qs;

}

class TestOfflineCache : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeService> service;
    std::unique_ptr<platform::MemoryPreferenceStore> prefs;
    std::unique_ptr<Client> client;

    // Blocks on the client's coroutine through test::await, so the test sees either the returned
    // Json or the exception it threw.
    Json read(const QString& path) { return test::await(client->sendRaw("GET", path)); }

private Q_SLOTS:
    void init()
    {
        // Runs before every test function and every data row, so no state carries over between
        // them; prefs must exist before the client, which takes its raw pointer.
        service = std::make_unique<FakeService>();
        prefs = std::make_unique<platform::MemoryPreferenceStore>();
        data::ApiClientOptions o;
        // The base URL ends with the api prefix, so a call to "/profile" reaches the route
        // registered as api + "/profile".
        o.baseUrl = service->baseUrl() + api;
        o.appKey = QString(64, u'a');
        o.timeoutMs = 3000;
        client = std::make_unique<Client>(prefs.get(), o);
        // A token and userId 42 make the client signed in; every cache key in these tests uses 42,
        // e.g. "offline:42:/me".
        client->token = u"t"_qs;
        client->userId = 42;
    }
    void cleanup()
    {
        // Revalidations still under way end before their client goes: one whose reply dies with
        // the client is never resumed nor freed.
        client->userId.reset();
        // Held requests would otherwise never answer, and the drain would wait on them; QVERIFY
        // fails the cleanup if drain reports false.
        service->releaseAll();
        QVERIFY(test::drain(client.get()));
        // The client goes before the service it talks to.
        client.reset();
        service.reset();
    }

    // Exclusion follows path segments rather than raw prefixes: "/integration" and anything below
    // it are excluded, but "/integrations" is not; "/billing/recharge/statuses" is not; and
    // "status?x=1" counts as a path of its own, so it is cacheable.
    void cacheable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::newRow("credentials") << "/integration" << false;
        QTest::newRow("credentials below") << "/integration/regenerate-key" << false;
        QTest::newRow("payment status") << "/billing/recharge/status/ABC" << false;
        QTest::newRow("payment status root") << "/billing/recharge/status" << false;
        QTest::newRow("integrations") << "/integrations" << true;
        QTest::newRow("statuses") << "/billing/recharge/statuses" << true;
        QTest::newRow("status with query is its own path") << "/billing/recharge/status?x=1" << true;
        QTest::newRow("history page") << "/sms/history?page=1&range=all" << true;
        QTest::newRow("me") << "/me" << true;
    }
    void cacheable()
    {
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QCOMPARE(OfflineCache::cacheable(path), expected);
    }

    void keyAndWrite()
    {
        OfflineCache cache(prefs.get());
        // The key is "offline:", the user id, ":", then the path with its query string kept
        // verbatim.
        QCOMPARE(OfflineCache::key(42, u"/sms/history?page=1&range=all"_qs), u"offline:42:/sms/history?page=1&range=all"_qs);
        // write reports whether the stored value changed: the first write is true, an identical
        // second write is false, and a different value is true again.
        QVERIFY(cache.write(42, u"/me"_qs, Json{{"id", 1}}));
        QVERIFY(!cache.write(42, u"/me"_qs, Json{{"id", 1}}));
        QVERIFY(cache.write(42, u"/me"_qs, Json{{"id", 2}}));
        // The value is stored as compact JSON text.
        QCOMPARE(prefs->getString(u"offline:42:/me"_qs).value(), u"{\"id\":2}"_qs);
        // For a path that is not cacheable, write still returns true, but nothing is kept.
        QVERIFY(cache.write(42, u"/integration"_qs, Json{{"key", "secret"}}));
        QVERIFY(!prefs->getString(u"offline:42:/integration"_qs));
        prefs->setString(u"offline:42:/bad"_qs, u"{not json"_qs);
        // Text that does not parse as JSON reads as no value instead of throwing.
        QVERIFY(!cache.read(42, u"/bad"_qs));
        // Once the store fails, read gives nothing and write still returns true, so store failures
        // never reach the caller.
        prefs->setFailing(true);
        QVERIFY(!cache.read(42, u"/me"_qs));
        QVERIFY(cache.write(42, u"/me"_qs, Json{{"id", 3}}));
    }

    void clearRemovesOnlyCacheEntries_data()
    {
        QTest::addColumn<bool>("sqlite");
        QTest::newRow("memory") << false;
        QTest::newRow("sqlite") << true;
    }
    // Runs against both store kinds, since each one implements its own prefix removal.
    void clearRemovesOnlyCacheEntries()
    {
        QFETCH(bool, sqlite);
        QTemporaryDir dir;
        std::unique_ptr<platform::PreferenceStore> store;
        if (sqlite)
            store = std::make_unique<platform::SqlitePreferenceStore>(dir.filePath(u"p.sqlite"_qs));
        else
            store = std::make_unique<platform::MemoryPreferenceStore>();
        // Entries for several users, including a path with a further colon in it; all of them
        // share the "offline:" prefix.
        for (const char* k : {"offline:1:/me", "offline:2:/sms/history?page=1&range=all", "offline:99:/a/b:c"})
            store->setString(QString::fromLatin1(k), u"{}"_qs);
        store->setInt(u"notices_seen_v1:1"_qs, 17);
        store->setString(u"offlineX"_qs, u"keep"_qs);
        store->setString(u"Offline:1:/me"_qs, u"keep"_qs);
        // Only keys that start exactly with "offline:" go: "offlineX" lacks the colon, "Offline:"
        // differs in case, and the notices key is unrelated.
        OfflineCache(store.get()).clear();
        QStringList keys = store->keys();
        keys.sort();
        QCOMPARE(keys, (QStringList{u"Offline:1:/me"_qs, u"notices_seen_v1:1"_qs, u"offlineX"_qs}));
        // The integer entry survives with its value intact, not just its key.
        QCOMPARE(store->getInt(u"notices_seen_v1:1"_qs).value(), qint64(17));
    }

    void sqlitePrefixIsLiteral()
    {
        QTemporaryDir dir;
        platform::SqlitePreferenceStore store(dir.filePath(u"p.sqlite"_qs));
        store.setString(u"a_b"_qs, u"1"_qs);
        store.setString(u"axb"_qs, u"2"_qs);
        store.setString(u"a%c"_qs, u"3"_qs);
        store.setString(u"azc"_qs, u"4"_qs);
        // "_" and "%" are taken literally, not as SQL LIKE wildcards: "a_" removes only "a_b", not
        // "axb", and "a%" removes only "a%c", not "azc".
        store.removeWithPrefix(u"a_"_qs);
        store.removeWithPrefix(u"a%"_qs);
        QCOMPARE(store.keys(), (QStringList{u"axb"_qs, u"azc"_qs}));
        // Strings and integers under their own kind survive a reopen.
        store.setInt(u"n"_qs, 5);
        platform::SqlitePreferenceStore again(dir.filePath(u"p.sqlite"_qs));
        QCOMPARE(again.getInt(u"n"_qs).value(), qint64(5));
        QVERIFY(!again.getString(u"n"_qs));
        QCOMPARE(again.getString(u"axb"_qs).value(), u"2"_qs);
    }

    void sqliteFailureIsAnError()
    {
        // The database file cannot be created at this path, so every direct store call throws
        // StoreError.
        platform::SqlitePreferenceStore store(u"/proc/forbidden/p.sqlite"_qs);
        QVERIFY_THROWS_EXCEPTION(platform::StoreError, store.getString(u"k"_qs));
        // OfflineCache catches the store's errors: read gives nothing, write returns true, and
        // clear does not throw.
        OfflineCache cache(&store);
        QVERIFY(!cache.read(1, u"/me"_qs));
        QVERIFY(cache.write(1, u"/me"_qs, Json::object()));
        cache.clear();
    }

    void readsWithinFreshnessSendOneRequest()
    {
        service->route("GET", api + u"/profile"_qs, FakeResponse::json({{"name", "A"}}));
        // The first read fetches and stores; the second, within the freshness window, is answered
        // from the cache.
        QCOMPARE(read(u"/profile"_qs)["name"], "A");
        QCOMPARE(read(u"/profile"_qs)["name"], "A");
        // Lets any background revalidation start before the request count is checked.
        test::spin(50);
        QCOMPARE(service->count("GET", api + u"/profile"_qs), 1);
        // Storing a first fetch does not count as a data change, so the version stays 0.
        QCOMPARE(client->dataVersion(), qint64(0));
        QVERIFY(client->touchedPaths().contains(u"/profile"_qs));
    }

    void staleReadRevalidatesInBackground()
    {
        // A stored entry with no fetch recorded in this session counts as stale: it is served at
        // once and refetched in the background.
        prefs->setString(OfflineCache::key(42, u"/profile"_qs), u"{\"name\":\"old\"}"_qs);
        service->route("GET", api + u"/profile"_qs, FakeResponse::json({{"name", "new"}}));
        QSignalSpy versions(client.get(), &ApiClient::dataVersionChanged);
        QCOMPARE(read(u"/profile"_qs)["name"], "old");
        // The background answer differs from the stored one, so dataVersionChanged fires and the
        // version becomes 1.
        QVERIFY(versions.wait(2000));
        QCOMPARE(client->dataVersion(), qint64(1));
        // The read right after the refresh is fresh, so it sends no request and the version stays
        // 1.
        QCOMPARE(read(u"/profile"_qs)["name"], "new");
        test::spin(50);
        QCOMPARE(client->dataVersion(), qint64(1));
        QCOMPARE(service->count("GET", api + u"/profile"_qs), 1);
    }

    void identicalAnswerKeepsVersion()
    {
        prefs->setString(OfflineCache::key(42, u"/profile"_qs), u"{\"name\":\"same\"}"_qs);
        service->route("GET", api + u"/profile"_qs, FakeResponse::json({{"name", "same"}}));
        // The stale read triggers a background refetch whose answer equals the stored text, so no
        // version bump follows.
        read(u"/profile"_qs);
        QVERIFY(test::waitUntil([&] { return service->count("GET", api + u"/profile"_qs) == 1; }));
        test::spin(50);
        QCOMPARE(client->dataVersion(), qint64(0));
    }

    void writeForcesRevalidation()
    {
        service->route("GET", api + u"/contacts"_qs, FakeResponse::json(Json::array({1})));
        service->route("POST", api + u"/contacts"_qs, FakeResponse::json({{"message", "Saved."}}));
        read(u"/contacts"_qs);
        test::await(client->send("POST", u"/contacts"_qs, true, Json{{"name", "x"}}));
        // The POST marks the cached read stale, so this read is served from the cache and
        // refetched in the background.
        read(u"/contacts"_qs);  // within 4 s of the fetch, but a write happened since
        QVERIFY(test::waitUntil([&] { return service->count("GET", api + u"/contacts"_qs) == 2; }));
        read(u"/contacts"_qs);  // fetched again after the write: fresh
        test::spin(50);
        QCOMPARE(service->count("GET", api + u"/contacts"_qs), 2);
    }

    void background401EndsSessionKeepsAnswer()
    {
        prefs->setString(OfflineCache::key(42, u"/billing"_qs), u"{\"balance\":5}"_qs);
        // Only the background refetch gets the 401; the read itself is answered from the store.
        service->route("GET", api + u"/billing"_qs, FakeResponse::json(401, {{"message", "Unauthenticated."}}));
        int ended = 0;
        client->onSessionEnded = [&] { ++ended; };
        QCOMPARE(read(u"/billing"_qs)["balance"], 5);
        // The session-ended callback runs once, while the stored balance and the version stay
        // untouched.
        QVERIFY(test::waitUntil([&] { return ended == 1; }));
        QCOMPARE(prefs->getString(OfflineCache::key(42, u"/billing"_qs)).value(), u"{\"balance\":5}"_qs);
        QCOMPARE(client->dataVersion(), qint64(0));
    }

    void foregroundErrorReachesCaller()
    {
        service->route("GET", api + u"/billing"_qs, FakeResponse::json(500, {{"message", "x"}}));
        // With nothing stored, the read waits for its own request, and a 500 reaches the caller as
        // ApiException.
        QVERIFY_THROWS_EXCEPTION(data::ApiException, read(u"/billing"_qs));
        // A failed answer is never stored.
        QVERIFY(!prefs->getString(OfflineCache::key(42, u"/billing"_qs)));
    }

    void userChangeDuringFetchIsNotStored()
    {
        FakeResponse held = FakeResponse::json({{"name", "A"}});
        held.hold = true;
        service->route("GET", api + u"/profile"_qs, held);
        auto task = client->sendRaw("GET", u"/profile"_qs);
        QVERIFY(test::waitUntil([&] { return service->heldCount() == 1; }));
        // The user changes while the answer is held; the caller still receives the answer, but it
        // is stored under neither user.
        client->userId = 43;
        service->releaseAll();
        QCOMPARE(test::await(std::move(task))["name"], "A");
        QVERIFY(prefs->keys().isEmpty());
    }

    void clearDuringFetchIsNotUndone_data()
    {
        QTest::addColumn<bool>("stored");  // background refresh, or the first foreground read
        QTest::newRow("background refresh") << true;
        QTest::newRow("first read") << false;
    }
    void clearDuringFetchIsNotUndone()
    {
        QFETCH(bool, stored);
        if (stored)
            prefs->setString(OfflineCache::key(42, u"/profile"_qs), u"{\"name\":\"old\"}"_qs);
        FakeResponse held = FakeResponse::json({{"name", "A"}});
        held.hold = true;
        service->route("GET", api + u"/profile"_qs, held);
        auto task = client->sendRaw("GET", u"/profile"_qs);
        QVERIFY(test::waitUntil([&] { return service->heldCount() == 1; }));
        // A clear during a held fetch wins: neither the background refresh nor a first read writes
        // its answer back, and the version is not bumped.
        client->cache().clear();
        service->releaseAll();
        test::await(std::move(task));
        test::spin(50);
        QVERIFY(prefs->keys().isEmpty());
        QCOMPARE(client->dataVersion(), qint64(0));
    }

    // Two fetches of a path overlap: whichever answers last, the stored answer is the one
    // of the fetch started last.
    void olderAnswerNeverReplacesNewer_data()
    {
        QTest::addColumn<QString>("second");  // what fetches the path again while the first read waits
        QTest::addColumn<bool>("newerFirst");
        QTest::newRow("later read answers first") << "read" << true;
        QTest::newRow("later refresh answers first") << "refresh" << true;
        QTest::newRow("later read answers last") << "read" << false;
        QTest::newRow("later refresh answers last") << "refresh" << false;
    }
    void olderAnswerNeverReplacesNewer()
    {
        QFETCH(QString, second);
        QFETCH(bool, newerFirst);
        FakeResponse older = FakeResponse::json({{"name", "older"}});
        older.hold = true;
        // Each route call replaces the answer for later requests; held requests queue in arrival
        // order, so index 0 is the older one and index 1 the newer.
        service->route("GET", api + u"/profile"_qs, older);
        auto first = client->sendRaw("GET", u"/profile"_qs);
        QVERIFY(test::waitUntil([&] { return service->heldCount() == 1; }));
        FakeResponse newer = FakeResponse::json({{"name", "newer"}});
        newer.hold = true;
        service->route("GET", api + u"/profile"_qs, newer);
        // This local named read hides the member function read for the rest of the method.
        std::optional<QCoro::Task<Json>> read;
        std::optional<QCoro::Task<void>> refresh;
        if (second == u"read")
            read.emplace(client->sendRaw("GET", u"/profile"_qs));
        else
            refresh.emplace(client->revalidateNow(u"/profile"_qs));
        QVERIFY(test::waitUntil([&] { return service->heldCount() == 2; }));
        // With newerFirst, release(1) answers the newer fetch and then release(0) the older one;
        // otherwise release(0) answers the older first, and the second release(0) answers the
        // newer, which has moved to index 0.
        service->release(newerFirst ? 1 : 0);
        test::spin(50);
        service->release(0);
        // Each caller gets the answer to its own request, but only the fetch started last decides
        // what stays stored.
        QCOMPARE(test::await(std::move(first))["name"], "older");
        if (read)
            QCOMPARE(test::await(std::move(*read))["name"], "newer");
        else
            test::await(std::move(*refresh));
        QCOMPARE(client->cached(u"/profile"_qs)->value("name", ""), "newer");
    }

    void saveIsNewerThanARunningRead_data()
    {
        QTest::addColumn<QString>("stored");  // the name stored before, empty for none
        QTest::newRow("nothing stored: the read waits") << "";
        // The read answers from the store; its refresh, sent before the save, brings a change
        // made elsewhere, while the save answers what was stored.
        QTest::newRow("the save's answer already stored") << "saved";
    }
    void saveIsNewerThanARunningRead()
    {
        QFETCH(QString, stored);
        if (!stored.isEmpty())
            prefs->setString(OfflineCache::key(42, u"/profile"_qs),
                             QString::fromStdString(Json{{"name", stored.toStdString()}}.dump()));
        FakeResponse older = FakeResponse::json({{"name", "before"}});
        older.hold = true;
        service->route("GET", api + u"/profile"_qs, older);
        // The read's GET is held with "before"; the PUT sent by updateProfile starts later, so its
        // answer counts as newer.
        auto read = client->sendRaw("GET", u"/profile"_qs);
        QVERIFY(test::waitUntil([&] { return service->heldCount() == 1; }));
        service->route("PUT", api + u"/profile"_qs, FakeResponse::json({{"name", "saved"}}));
        test::await(client->updateProfile(u"saved"_qs, u"ada"_qs, u"ada@example.com"_qs, QString()));
        service->releaseAll();
        // With nothing stored, the read waits and receives "before"; with "saved" stored, it
        // answers from the store, and its held refresh's "before" does not overwrite the save.
        QCOMPARE(test::await(std::move(read))["name"], stored.isEmpty() ? "before" : "saved");
        // Lets the held refresh finish before the stored value is checked.
        QVERIFY(test::drain(client.get()));
        QCOMPARE(client->cached(u"/profile"_qs)->value("name", ""), "saved");
    }

    // A read while a refresh of its path is out: a stored answer is served at once, without
    // waiting for the refresh (which may stall for the whole time-out), and the refresh's new
    // answer comes as a data change; with nothing stored the read joins the refresh. Either way
    // no second request is sent.
    void readDuringRunningRefresh_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored: served at once") << true;
        QTest::newRow("nothing stored: joins the refresh") << false;
    }
    void readDuringRunningRefresh()
    {
        QFETCH(bool, stored);
        if (stored)
            prefs->setString(OfflineCache::key(42, u"/menus"_qs), u"[\"old\"]"_qs);
        FakeResponse held = FakeResponse::json(Json::array({"new"}));
        held.hold = true;
        service->route("GET", api + u"/menus"_qs, held);
        // prefetch starts a background refresh of /menus, held before it answers.
        auto refresh = client->prefetch({u"/menus"_qs});
        QVERIFY(test::waitUntil([&] { return service->heldCount() == 1; }));
        QSignalSpy versions(client.get(), &ApiClient::dataVersionChanged);
        auto task = client->sendRaw("GET", u"/menus"_qs);
        if (stored) {
            // Answered while the refresh is still held.
            QCOMPARE(test::await(std::move(task)), Json::array({"old"}));
            // Still only one held request, so the read sent no request of its own.
            QCOMPARE(service->heldCount(), 1);
            service->releaseAll();
            test::await(std::move(refresh));
            // The refresh's ["new"] replaces the stored ["old"], which counts as exactly one data
            // change.
            QCOMPARE(versions.count(), 1);
        } else {
            service->releaseAll();
            // With nothing stored, the read waits for the refresh and receives its answer.
            QCOMPARE(test::await(std::move(task)), Json::array({"new"}));
            test::await(std::move(refresh));
        }
        QCOMPARE(*client->cached(u"/menus"_qs), Json::array({"new"}));
        QCOMPARE(service->count("GET", api + u"/menus"_qs), 1);
    }

    // A first read whose path has nothing stored, while requests of it go unanswered: a read that
    // waited for a refresh which could not reach the service fails with it instead of asking again
    // (the wait would start over); a read whose own request went unanswered answers with what a
    // refresh sent meanwhile stored.
    void firstReadWhileTheServiceIsUnreachable_data()
    {
        QTest::addColumn<bool>("refreshFirst");   // a refresh of the path is out when the read starts
        QTest::addColumn<bool>("firstAnswers");   // the first request ends with a 500, else it is dropped
        QTest::addColumn<bool>("refreshStores");  // a later refresh stores the answer while the read waits
        QTest::addColumn<QString>("outcome");     // "offline", "error" or "stored"
        QTest::addColumn<int>("requests");
        QTest::newRow("waits for a refresh that found no service") << true << false << false << "offline" << 1;
        QTest::newRow("waits for a refresh that got an error") << true << true << false << "error" << 2;
        QTest::newRow("own request dropped, a later refresh stored") << false << false << true << "stored" << 2;
        QTest::newRow("own request dropped, nothing stored") << false << false << false << "offline" << 1;
    }
    void firstReadWhileTheServiceIsUnreachable()
    {
        QFETCH(bool, refreshFirst);
        QFETCH(bool, firstAnswers);
        QFETCH(bool, refreshStores);
        QFETCH(QString, outcome);
        QFETCH(int, requests);
        const QString path = api + u"/billing"_qs;
        const FakeResponse error = FakeResponse::json(500, {{"message", "x"}});
        FakeResponse held = error;
        held.hold = true;
        FakeResponse dropped;
        dropped.drop = true;
        service->route("GET", path, held);
        // Requests the client made: Qt sends a dropped GET again on its own, so the service's log
        // may hold more.
        QSignalSpy asked(client->findChild<QNetworkAccessManager*>(), &QNetworkAccessManager::finished);
        // Rows trace as follows. The read joins a refresh that is dropped, so it fails offline
        // after 1 request. It joins a refresh answered with 500, then asks again and gets the
        // error: 2 requests. Its own request is dropped after a refresh stored 5, so it answers
        // "stored 5": 2 requests. Its own request is dropped with nothing stored, so it fails
        // offline: 1 request.
        std::optional<QCoro::Task<void>> refresh;
        if (refreshFirst) {
            refresh.emplace(client->prefetch({u"/billing"_qs}));
            QVERIFY(test::waitUntil([&] { return service->heldCount() == 1; }));
        }
        auto read = [](Client* c) -> QCoro::Task<QString> {
            try {
                const Json answer = co_await c->sendRaw("GET", u"/billing"_qs);
                co_return u"stored %1"_qs.arg(answer.value("balance", 0));
            } catch (const data::ApiException& e) {
                co_return e.offline ? u"offline"_qs : u"error"_qs;
            }
        }(client.get());
        // When a refresh is out, the held count stays 1 because the read joins it; otherwise the
        // held request is the read's own.
        QVERIFY(test::waitUntil([&] { return service->heldCount() == 1; }));
        if (refreshStores) {
            // This route is not held, so revalidateNow completes and stores a balance of 5 while
            // the read still waits.
            service->route("GET", path, FakeResponse::json({{"balance", 5}}));
            test::await(client->revalidateNow(u"/billing"_qs));
        }
        // From here the service answers the path with an error, or not at all.
        service->route("GET", path, firstAnswers ? error : dropped);
        // release answers the held request with the 500 it was routed with; drop ends it with no
        // answer.
        if (firstAnswers)
            service->release(0);
        else
            service->drop(0);
        QCOMPARE(test::await(std::move(read)), outcome == u"stored" ? u"stored 5"_qs : outcome);
        if (refresh)
            test::await(std::move(*refresh));
        QCOMPARE(asked.count(), requests);
    }

    void syncNowForcesTouchedAndMe()
    {
        service->route("GET", api + u"/*"_qs, FakeResponse::json({{"v", 1}}));
        read(u"/profile"_qs);
        read(u"/sms/history?page=2&range=all"_qs);
        service->clearLog();
        // syncNow refetches every path read so far plus "/me", which was never read: three
        // requests in all.
        client->syncNow();
        QVERIFY(test::waitUntil([&] { return service->requests().size() == 3; }));
        QStringList targets;
        for (const auto& r : service->requests())
            targets << r.target.mid(api.size());
        targets.sort();
        QCOMPARE(targets, (QStringList{u"/me"_qs, u"/profile"_qs, u"/sms/history?page=2&range=all"_qs}));
        // With no user signed in, syncNow sends nothing.
        client->userId.reset();
        service->clearLog();
        client->syncNow();
        test::spin(50);
        QCOMPARE(int(service->requests().size()), 0);
    }

    void prefetchKeepsFourInFlight()
    {
        FakeResponse held = FakeResponse::json({{"v", 1}});
        held.hold = true;
        service->route("GET", api + u"/*"_qs, held);
        QStringList paths;
        for (int i = 0; i < 6; ++i)
            paths << u"/p%1"_qs.arg(i);
        // "/integration" is not cacheable, so prefetch skips it; six paths remain.
        paths << u"/integration"_qs;
        bool done = false;
        auto run = [](ApiClient* c, QStringList p, bool* flag) -> QCoro::Task<void> {
            co_await c->prefetch(p);
            *flag = true;
        };
        auto task = run(client.get(), paths, &done);
        // At most four requests are in flight; the other two wait.
        QVERIFY(test::waitUntil([&] { return service->heldCount() == 4; }));
        test::spin(100);
        QCOMPARE(int(service->requests().size()), 4);
        // Indexes refer to the shrinking held list: release(3) answers the fourth request, then
        // index 0 twice answers two more, leaving one held.
        service->release(3);
        service->release(0);
        service->release(0);
        test::spin(100);
        QCOMPARE(int(service->requests().size()), 4);  // the chunk is not done until all four are
        service->release(0);
        // Once all four of the first chunk have answered, the remaining two start together.
        QVERIFY(test::waitUntil([&] { return service->heldCount() == 2; }));
        QVERIFY(!done);
        service->releaseAll();
        QVERIFY(test::waitUntil([&] { return done; }));
        QCOMPARE(int(service->requests().size()), 6);
        QCOMPARE(service->count("GET", api + u"/integration"_qs), 0);
        // One stored entry for each of the six fetched paths.
        QCOMPARE(prefs->keys().size(), 6);
    }

    void warmPaths()
    {
        const QStringList& p = ApiClient::warmPaths();
        // Pins the list's length, its order at a few positions, and its first and last entries.
        QCOMPARE(p.size(), 26);
        QCOMPARE(p.first(), u"/me"_qs);
        QCOMPARE(p[5], u"/dashboard/chart?days=7"_qs);
        QCOMPARE(p[13], u"/analytics/overview?days=90"_qs);
        QCOMPARE(p[17], u"/sms/history?page=1&range=all"_qs);
        QCOMPARE(p.last(), u"/notifications"_qs);
    }
};

// Creates a core application without a GUI, whose event loop carries the network replies and
// coroutines; the moc include is needed because the Q_OBJECT class is defined in this file.
QTEST_GUILESS_MAIN(TestOfflineCache)
#include "tst_offline_cache.moc"
