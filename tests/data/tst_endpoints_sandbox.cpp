// The real client against the running sandbox: sign in as the session does, warm the cache
// with every warm-up path, then send a message and find it in the history.

#include "data/api_client.h"
#include "platform/preference_store.h"
#include "wait.h"

#include <QProcess>
#include <QtTest>

#include <memory>

using namespace vornix;
using data::ApiClient;
using data::Json;

// End-to-end test of ApiClient against a sandbox server started from the program named in
// VORNIX_SANDBOX, skipped when that variable is unset. initTestCase launches the server and reads
// its first three output lines to get the base URL, app key and demo credentials, then builds the
// client over an in-memory preference store. The single test signs in, checks the cached "/me",
// warms every path, sends one SMS and waits until filtered history counts it. cleanupTestCase
// drops the client before stopping the server.
class TestEndpointsSandbox : public QObject {
    Q_OBJECT
    QProcess process;
    // Declared before client, so it is destroyed after the client that holds its raw pointer.
    std::unique_ptr<platform::MemoryPreferenceStore> prefs;
    std::unique_ptr<ApiClient> client;
    QString username;
    QString password;

private Q_SLOTS:
    void initTestCase()
    {
        const QString program = qEnvironmentVariable("VORNIX_SANDBOX");
        if (program.isEmpty())
            QSKIP("VORNIX_SANDBOX is not set");
        process.start(program, {u"--port"_qs, u"0"_qs, u"--quiet"_qs});
        QStringList lines;
        test::waitUntil(
            [&] {
                while (process.canReadLine())
                    lines << QString::fromUtf8(process.readLine()).trimmed();
                // Stopping when the process exits means a crashed sandbox fails the comparison
                // below instead of using up the whole 15 seconds.
                return lines.size() >= 3 || process.state() == QProcess::NotRunning;
            },
            15000);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(u"listening on http://127.0.0.1:"));
        QVERIFY(lines[1].startsWith(u"app key: "));
        QVERIFY(lines[2].startsWith(u"demo login: "));
        // Skips the 12 characters of "demo login: " and expects exactly "user password".
        const QStringList login = lines[2].mid(12).split(u' ');
        QCOMPARE(login.size(), 2);
        username = login[0];
        password = login[1];

        data::ApiClientOptions o;
        o.baseUrl = lines[0].mid(13) + u"/api/app/v1"_qs;
        o.appKey = lines[1].mid(9);
        o.timeoutMs = 10000;
        o.uploadTimeoutMs = 10000;
        // Ten minutes, far longer than any wait in this test.
        o.retryIntervalMs = 600'000;
        prefs = std::make_unique<platform::MemoryPreferenceStore>();
        client = std::make_unique<ApiClient>(prefs.get(), o);
    }
    void cleanupTestCase()
    {
        // The client goes first, while the server is still running.
        client.reset();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void signInWarmUpSendAndFind()
    {
        const data::AuthResult signedIn = test::await(client->login(username, password, u"e2e-device-01"_qs), 15000);
        QVERIFY(!signedIn.token.isEmpty());
        QVERIFY(signedIn.info.user.id > 0);
        const qint64 uid = signedIn.info.user.id;
        // The sign-in answer is the offline "/me", never with its token.
        const auto me = client->cache().read(uid, u"/me"_qs);
        QVERIFY(me && me->is_object() && !me->contains("token"));

        client->token = signedIn.token;
        client->userId = uid;
        client->resetFreshness();
        test::await(client->prefetch(ApiClient::warmPaths()), 60000);
        // The count is pinned, so adding or removing a warm path must update this test.
        QCOMPARE(ApiClient::warmPaths().size(), 26);
        for (const QString& path : ApiClient::warmPaths())
            QVERIFY2(client->cached(path).has_value(), qPrintable(path));
        QVERIFY(client->online());

        // The warmed answers read into their records from the store.
        const data::SenderOptions senders = test::await(client->senders(), 15000);
        QVERIFY(!senders.transactional.isEmpty());
        const data::HistoryPage before = test::await(client->history(1, u"all"_qs), 15000);
        QVERIFY(before.total > 0);

        const QString phone = u"0775550123"_qs;
        // The filter is the phone number's tail, so this total is the baseline the send must raise
        // by one.
        const qint64 earlier = test::await(client->history(1, u"all"_qs, u"5550123"_qs), 15000).total;
        test::await(client->sendSms(u"Hello from the end-to-end run"_qs, phone, false, senders.transactional.first().id), 15000);

        // The stored page answers at once; the refresh forced by the send brings the new row.
        const qint64 version = client->dataVersion();
        QCOMPARE(test::await(client->history(1, u"all"_qs, u"5550123"_qs), 15000).total, earlier);
        // A rise in dataVersion marks the refresh triggered by the send.
        QVERIFY(test::waitUntil([&] { return client->dataVersion() > version; }, 15000));
        const data::HistoryPage found = test::await(client->history(1, u"all"_qs, u"5550123"_qs), 15000);
        QCOMPARE(found.total, earlier + 1);
        QVERIFY(!found.rows.isEmpty());
        bool seen = false;
        for (const data::SmsLog& row : found.rows)
            seen = seen || (row.phoneNumber.endsWith(u"5550123") && row.senderId == senders.transactional.first().senderId);
        QVERIFY(seen);
    }
};

QTEST_GUILESS_MAIN(TestEndpointsSandbox)
#include "tst_endpoints_sandbox.moc"
