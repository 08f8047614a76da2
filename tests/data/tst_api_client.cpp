/*
 * Exercises ApiClient against an in-process FakeService. Each test routes canned answers to paths
 * under the API base: JSON, text, dropped, reset, held, stalled or redirecting. It drives the
 * client through its coroutine calls with test::await, then checks what the client returned or
 * threw and which requests the service logged. init builds a fresh service, in-memory preference
 * store and client before every test. cleanup clears userId, releases held answers and drains the
 * client, then destroys client and service in that order, so background retries and revalidations
 * end while their service still exists. The writes table lists one call per client write, so the
 * transport tests run over every write.
 */
#include "data/api_client.h"
#include "fake_service.h"
#include "platform/preference_store.h"
#include "wait.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace vornix;
using data::ApiClient;
using data::ApiException;
using data::Json;
using test::FakeResponse;
using test::FakeService;

namespace {

// Opens the pipeline to the tests.
class Client : public ApiClient {
public:
    using ApiClient::ApiClient;
    using ApiClient::send;
    using ApiClient::sendRaw;
    using ApiClient::upload;
};

// Builds options aimed at the given server root with the fixed API prefix appended. The two-second
// time-outs keep failing tests short. The one-minute retry interval keeps the offline retry timer
// out of the short waits most tests use; retryTimerSyncs lowers it on purpose.
data::ApiClientOptions optionsFor(const QString& base)
{
    data::ApiClientOptions o;
    // The client is given bare paths such as "/thing"; the service sees them behind this prefix,
    // which the api constant repeats for routes and logged targets.
    o.baseUrl = base + u"/api/app/v1"_qs;
    // headers and redirects compare the x-app-key header with optionsFor({}).appKey, which relies
    // on the key not depending on the base passed in.
    o.appKey = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_qs;
    o.timeoutMs = 2000;
    o.uploadTimeoutMs = 2000;
    o.retryIntervalMs = 60'000;
    return o;
}

// Awaits a call that must fail and returns its ApiException by value, so a test can inspect
// message, status, code and flags. If the call succeeds, the runtime_error thrown instead escapes
// to the test and fails it.
ApiException failure(QCoro::Task<Json> task)
{
    try {
        test::await(std::move(task));
    } catch (const ApiException& e) {
        return e;
    }
    throw std::runtime_error("expected an ApiException");
}

// Prefix the service puts in front of every client path. Routes and expected targets are written
// as api + path, while calls to the client use the path alone.
const QString api = u"/api/app/v1"_qs;

// Sets the shared flag only after the wrapped task has finished without throwing. If it throws,
// the assignment is never reached and the flag stays false.
QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Starts a task in the background and returns its completion flag. A test can then spin the event
// loop, check that a call has not finished while answers are held, and later check that it has.
// The shared_ptr keeps the flag alive for the coroutine however long it runs.
std::shared_ptr<bool> startTracked(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    platform::fireAndForget(markDone(std::move(task), done), "test");
    return done;
}

using Write = std::function<QCoro::Task<void>(ApiClient&)>;

// Drops a write's typed result so calls with different return types fit the single Write
// signature. Exceptions still propagate through the co_await.
template <typename T>
QCoro::Task<void> ignore(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Every write of the client, one call each.
const std::vector<std::pair<QString, Write>>& writes()
{
    // One small CSV shared by both file-based writes. It is static so the lambdas in the table can
    // refer to it on every run.
    static const data::PickedUpload file{u"list.csv"_qs, "phone\n94771234567\n"};
    // Built once on first use. lostAnswerWriteSentOnce_data indexes this vector by position, so
    // the order here decides which row tests which write.
    static const std::vector<std::pair<QString, Write>> all = {
        {u"sign-in"_qs, [](ApiClient& c) { return ignore(c.login(u"ada"_qs, u"pw"_qs, u"dev"_qs)); }},
        {u"unlock"_qs, [](ApiClient& c) { return ignore(c.unlock(u"dev"_qs, u"s"_qs, u"1234"_qs)); }},
        {u"sign-out"_qs, [](ApiClient& c) { return ignore(c.logout(2000)); }},
        {u"device registration"_qs, [](ApiClient& c) { return ignore(c.registerDevice(u"Desk"_qs, u"1234"_qs)); }},
        {u"PIN change"_qs, [](ApiClient& c) { return ignore(c.changePin(u"1234"_qs, u"5678"_qs)); }},
        {u"biometric"_qs, [](ApiClient& c) { return ignore(c.setBiometric(true)); }},
        {u"forget device"_qs, [](ApiClient& c) { return ignore(c.forgetDevice()); }},
        {u"account deletion"_qs, [](ApiClient& c) { return ignore(c.deleteAccount()); }},
        {u"registration"_qs, [](ApiClient& c) { return ignore(c.registerAccount(Json{{"name", "A"}})); }},
        {u"profile"_qs,
         [](ApiClient& c) { return ignore(c.updateProfile(u"Ada"_qs, u"ada"_qs, u"a@example.com"_qs, u"0771234567"_qs)); }},
        {u"password"_qs, [](ApiClient& c) { return ignore(c.changePassword(u"old"_qs, u"newpass1"_qs, u"newpass1"_qs)); }},
        {u"API key"_qs, [](ApiClient& c) { return ignore(c.regenerateApiKey()); }},
        {u"new system user"_qs,
         [](ApiClient& c) {
             // The row names mark this as the create case, with no id. The next entry passes id 7
             // and leaves both password arguments empty.
             return ignore(c.saveSystemUser(std::nullopt, u"B"_qs, u"b"_qs, u"b@example.com"_qs, u"0771234567"_qs,
                                            u"active"_qs, u"secret12"_qs, u"secret12"_qs, false));
         }},
        {u"system user edit"_qs,
         [](ApiClient& c) {
             return ignore(c.saveSystemUser(7, u"B"_qs, u"b"_qs, u"b@example.com"_qs, u"0771234567"_qs, u"active"_qs, {},
                                            {}, false));
         }},
        {u"send SMS"_qs, [](ApiClient& c) { return ignore(c.sendSms(u"Hello"_qs, u"94771234567"_qs, false, 3)); }},
        {u"schedule"_qs,
         [](ApiClient& c) { return ignore(c.schedule(u"2027-01-05"_qs, 4, u"Hello"_qs, 3, u"09:00 AM"_qs)); }},
        {u"contact add"_qs, [](ApiClient& c) { return ignore(c.addContact(u"94771234567"_qs)); }},
        {u"contact delete"_qs, [](ApiClient& c) { return ignore(c.deleteContact(9)); }},
        {u"contacts file"_qs, [](ApiClient& c) { return ignore(c.uploadContacts(file)); }},
        {u"group create"_qs, [](ApiClient& c) { return ignore(c.createGroup(u"Team"_qs, {1, 2})); }},
        {u"group from file"_qs, [](ApiClient& c) { return ignore(c.createGroupFromFile(u"Team"_qs, file)); }},
        {u"group delete"_qs, [](ApiClient& c) { return ignore(c.deleteContactGroup(5)); }},
        {u"sender-ID request"_qs,
         [](ApiClient& c) {
             // One sender-ID entry whose third field is empty, plus one attached document.
             return ignore(c.requestSenderIds({{u"ACME"_qs, u"Transactional"_qs, {}}}, {u"noc.pdf"_qs, "%PDF-1.4"}));
         }},
        {u"sender-ID slip"_qs,
         [](ApiClient& c) { return ignore(c.uploadSenderIdSlip(11, {u"slip.png"_qs, "\x89PNG"}, u"paid"_qs)); }},
        {u"set-up fee slip"_qs,
         [](ApiClient& c) { return ignore(c.uploadSetupFeeSlip({u"slip.png"_qs, "\x89PNG"}, u"paid"_qs)); }},
        {u"recharge checkout"_qs, [](ApiClient& c) { return ignore(c.rechargeCheckout(1000)); }},
        {u"recharge slip"_qs,
         [](ApiClient& c) { return ignore(c.uploadRechargeSlip({u"slip.png"_qs, "\x89PNG"}, u"paid"_qs, 1000.0)); }},
    };
    return all;
}

}

// Every test slot runs between init and cleanup, so each starts with its own service, store and
// client. The unique_ptrs let a test swap the client through makeClient or destroy it mid-call, as
// clientGoneDuringReauth does.
class TestApiClient : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeService> service;
    // The client receives this store by raw pointer. It is declared before client, so implicit
    // destruction ends the client first.
    std::unique_ptr<platform::MemoryPreferenceStore> prefs;
    std::unique_ptr<Client> client;

    // Any previous client is destroyed at the assignment. Old and new clients are handed the same
    // store instance.
    void makeClient(data::ApiClientOptions o)
    {
        client = std::make_unique<Client>(prefs.get(), std::move(o));
    }

private Q_SLOTS:
    void init()
    {
        service = std::make_unique<FakeService>();
        prefs = std::make_unique<platform::MemoryPreferenceStore>();
        // Every test starts pointed at the fake service's own address, so its requests land in
        // that service's log.
        makeClient(optionsFor(service->baseUrl()));
    }
    void cleanup()
    {
        // Retries and revalidations still under way end before their client goes.
        client->userId.reset();
        // Frees answers still held by the service, so coroutines waiting on them can finish before
        // drain waits on the client.
        service->releaseAll();
        // QVERIFY fails the test if test::drain reports false for the client's outstanding work.
        QVERIFY(test::drain(client.get()));
        // The client goes before the service it was sending to.
        client.reset();
        service.reset();
    }

    // Table for the static mapping from status, server message and code to the text shown to the
    // user. An empty cell is turned into an absent optional by friendlyMessage below.
    void friendlyMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // Generic text expected whenever the server message is unusable or the status needs no
        // specific wording.
        const QString wrong = u"Something went wrong. Please try again."_qs;
        // A 404 with account_not_found keeps the server's own text. Without text, the same code
        // gives a feature-unavailable sentence rather than the generic one.
        QTest::newRow("gone keeps its text") << 404 << "Account removed." << "account_not_found" << "Account removed.";
        QTest::newRow("gone without text") << 404 << "" << "account_not_found"
                                           << QStringLiteral("This feature isn\u2019t available right now. Please try again later.");
        // 405 and 419 fall back to the generic text even though a message is present.
        QTest::newRow("405") << 405 << "Method" << "" << wrong;
        QTest::newRow("419") << 419 << "Expired" << "" << wrong;
        // 429 has fixed wording of its own, whatever the server said.
        QTest::newRow("429") << 429 << "Slow" << "" << "Too many attempts. Please wait a minute and try again.";
        // A 500 carrying SQL error text and a 503 with no text both give the same outage sentence.
        QTest::newRow("500 sql") << 500 << "SQLSTATE[42S22]" << ""
                                 << "VORNIX is having a problem right now. Please try again shortly.";
        QTest::newRow("503") << 503 << "" << "" << "VORNIX is having a problem right now. Please try again shortly.";
        // On a 4xx, SQL error text is not passed through either; the generic text replaces it.
        QTest::newRow("400 sql") << 400 << "SQLSTATE[42S22]" << "" << wrong;
        // A clean 4xx message reaches the user, trimmed of the spaces around it.
        QTest::newRow("400 clean trimmed") << 400 << "  Balance too low.  " << "" << "Balance too low.";
        // Texts with "could not be found", "Exception" or "Server Error" are treated as internal
        // details and replaced by the generic text.
        QTest::newRow("not found leak") << 400 << "Model could not be found" << "" << wrong;
        QTest::newRow("exception leak") << 403 << "RuntimeException thrown" << "" << wrong;
        QTest::newRow("server error") << 400 << "Server Error" << "" << wrong;
        // A lower-case "exception" passes through, so the check on that word is case-sensitive.
        QTest::newRow("lower-case exception is clean") << 400 << "an exception occurred" << "" << "an exception occurred";
        // A 401 with no text gets the generic message, not a sign-in prompt.
        QTest::newRow("empty 401") << 401 << "" << "" << wrong;
        QTest::newRow("403 clean") << 403 << "Account suspended." << "" << "Account suspended.";
    }
    void friendlyMessage()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        // Turns empty table cells into nullopt, so rows can express a missing message or code.
        const auto opt = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        QCOMPARE(ApiClient::friendlyMessage(status, opt(message), opt(code)), expected);
    }

    // Table for how an error answer's body becomes ApiException fields. The answer goes through
    // send, so body parsing and status handling are checked together.
    void errorAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("attempts");  // -1: none
        QTest::addColumn<QStringList>("fields");  // key=message pairs in order
        QTest::addColumn<bool>("deviceGone");
        // The exception's message is the first message of the first field in "errors", ahead of
        // the top-level message. fieldErrors keep one entry per field, holding only its first
        // message.
        QTest::newRow("422 first field, first message")
            << 422 << QByteArray(R"({"message":"The given data was invalid.","errors":{"phone_number":["Bad number.","Too short."],"message":["Empty."]}})")
            << "Bad number." << "" << -1 << QStringList{"phone_number=Bad number.", "message=Empty."} << false;
        // zeta precedes alpha in the body and stays first, so field order follows the JSON text,
        // not key sorting.
        QTest::newRow("errors keep the body's order")
            << 422 << QByteArray(R"({"errors":{"zeta":["Z first."],"alpha":["A second."]}})")
            << "Z first." << "" << -1 << QStringList{"zeta=Z first.", "alpha=A second."} << false;
        // Fields whose value is an empty list, plain text or an object yield no entry, and the
        // top-level message is used.
        QTest::newRow("empty list and text entries skipped")
            << 422 << QByteArray(R"({"message":"Clean message.","errors":{"a":[],"b":"text","c":{"x":1}}})")
            << "Clean message." << "" << -1 << QStringList{} << false;
        // Blank strings stay in fieldErrors ("a=", "b=  ") but are skipped when choosing the
        // message, so c's text wins.
        QTest::newRow("blank field errors passed over")
            << 422 << QByteArray(R"({"errors":{"a":[""],"b":["  "],"c":["Needed."]}})")
            << "Needed." << "" << -1 << QStringList{"a=", "b=  ", "c=Needed."} << false;
        // With only blank field messages, the message falls back to the top-level one while the
        // blank entry is still listed.
        QTest::newRow("only blank field errors")
            << 422 << QByteArray(R"({"message":"Clean message.","errors":{"a":[""]}})")
            << "Clean message." << "" << -1 << QStringList{"a="} << false;
        // An "errors" value that is a list is ignored entirely.
        QTest::newRow("errors not an object") << 400 << QByteArray(R"({"message":"Nope.","errors":["x"]})")
                                              << "Nope." << "" << -1 << QStringList{} << false;
        // Even on a 500, a field message beats the outage text the status alone would give.
        QTest::newRow("field errors win over the status") << 500 << QByteArray(R"({"errors":{"pin":["Wrong."]}})")
                                                          << "Wrong." << "" << -1 << QStringList{"pin=Wrong."} << false;
        // A non-JSON body on 502 goes through the status mapping.
        QTest::newRow("html page") << 502 << QByteArray("<html>Bad gateway</html>")
                                   << "VORNIX is having a problem right now. Please try again shortly." << "" << -1
                                   << QStringList{} << false;
        // A JSON array body contributes nothing; 400 with no message gives the generic text.
        QTest::newRow("json list body") << 400 << QByteArray(R"(["message"])") << "Something went wrong. Please try again."
                                        << "" << -1 << QStringList{} << false;
        QTest::newRow("empty 401") << 401 << QByteArray() << "Something went wrong. Please try again." << "" << -1
                                   << QStringList{} << false;
        // attempts_left 2.7 comes out as 2, so a fractional count is cut to an integer.
        QTest::newRow("wrong pin with attempts")
            << 422 << QByteArray(R"({"message":"Incorrect PIN.","code":"wrong_pin","attempts_left":2.7})")
            << "Incorrect PIN." << "wrong_pin" << 2 << QStringList{} << false;
        // A string attempts_left is not parsed, and attemptsLeft stays absent.
        QTest::newRow("attempts as text ignored")
            << 422 << QByteArray(R"({"message":"Incorrect PIN.","attempts_left":"3"})") << "Incorrect PIN." << "" << -1
            << QStringList{} << false;
        // account_not_found, device_locked and device_unknown all set deviceGone, on 404 and 423
        // alike.
        QTest::newRow("account gone") << 404 << QByteArray(R"({"message":"This account was removed.","code":"account_not_found"})")
                                      << "This account was removed." << "account_not_found" << -1 << QStringList{} << true;
        QTest::newRow("device locked") << 423 << QByteArray(R"({"message":"Locked.","code":"device_locked"})") << "Locked."
                                       << "device_locked" << -1 << QStringList{} << true;
        // A 404 with device_unknown and no text gives the same feature-unavailable sentence as
        // friendlyMessage's account_not_found row.
        QTest::newRow("device unknown") << 404 << QByteArray(R"({"code":"device_unknown"})")
                                        << QStringLiteral("This feature isn\u2019t available right now. Please try again later.")
                                        << "device_unknown" << -1 << QStringList{} << true;
    }
    void errorAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(int, attempts);
        QFETCH(QStringList, fields);
        QFETCH(bool, deviceGone);
        // The body is served as application/json with the row's status. The path is arbitrary.
        service->route("POST", api + u"/thing"_qs, FakeResponse::text(status, body, "application/json"));
        // auth is true with no token and no onReauth hook. The headers row "no token, no hook"
        // shows such a call still goes out, only without authorization.
        const ApiException e = failure(client->send("POST", u"/thing"_qs, true, Json{{"a", 1}}));
        QCOMPARE(e.message, message);
        QCOMPARE(e.status, std::optional<int>(status));
        QCOMPARE(e.code.value_or(QString()), code);
        // -1 in the table means attemptsLeft must be absent.
        QCOMPARE(e.attemptsLeft.has_value(), attempts >= 0);
        if (attempts >= 0)
            QCOMPARE(*e.attemptsLeft, qint64(attempts));
        QStringList got;
        for (const auto& [k, v] : e.fieldErrors)
            got << k + u'=' + v;
        QCOMPARE(got, fields);
        QCOMPARE(e.deviceGone(), deviceGone);
        // An error answer proves the service was reached: the exception is not offline and the
        // client stays online.
        QVERIFY(!e.offline);
        QVERIFY(client->online());
    }

    void successAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");  // dump of sendRaw's result
        // The dump keeps b before a, so the answer preserves the body's key order.
        QTest::newRow("object") << QByteArray(R"({"b":1,"a":2})") << QByteArray(R"({"b":1,"a":2})");
        QTest::newRow("list") << QByteArray(R"([1,2])") << QByteArray("[1,2]");
        // Empty and non-JSON bodies give null from sendRaw rather than an error.
        QTest::newRow("empty") << QByteArray() << QByteArray("null");
        QTest::newRow("not json") << QByteArray("OK") << QByteArray("null");
        // Invalid UTF-8 inside a string does not fail the parse; per the row name, the bad byte is
        // replaced.
        QTest::newRow("malformed utf-8 replaced") << QByteArray("{\"m\":\"a\xff\"}") << QByteArray("{\"m\":\"a\xef\xbf\xbd\"}");
        // A phone-sized integer must come back digit for digit.
        QTest::newRow("big integer exact") << QByteArray(R"({"phone":94771234567})") << QByteArray(R"({"phone":94771234567})");
    }
    void successAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        service->route("POST", api + u"/x"_qs, FakeResponse::text(200, body, "application/json"));
        // auth false, so no token or hook is involved.
        const Json answer = test::await(client->sendRaw("POST", u"/x"_qs, false));
        QCOMPARE(QByteArray::fromStdString(answer.dump()), expected);
        // send on the same answers always yields an object, even in the rows where sendRaw gave a
        // list or null.
        const Json object = test::await(client->send("POST", u"/x"_qs, false));
        QVERIFY(object.is_object());
    }

    void headers_data()
    {
        QTest::addColumn<bool>("auth");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<QByteArrayList>("expected");  // our headers, in order
        // Expected order: accept, then x-app-key, then content-type only when there is a body,
        // then authorization last.
        QTest::newRow("signed-in write") << true << true << true
                                         << QByteArrayList{"accept", "x-app-key", "content-type", "authorization"};
        QTest::newRow("signed-in read") << true << true << false << QByteArrayList{"accept", "x-app-key", "authorization"};
        // auth false sends no authorization even though a token is set.
        QTest::newRow("sign-in") << false << true << true << QByteArrayList{"accept", "x-app-key", "content-type"};
        // auth true without a token and without onReauth still sends the request, just without
        // authorization.
        QTest::newRow("no token, no hook") << true << false << false << QByteArrayList{"accept", "x-app-key"};
    }
    void headers()
    {
        QFETCH(bool, auth);
        QFETCH(bool, withToken);
        QFETCH(bool, withBody);
        QFETCH(QByteArrayList, expected);
        service->route("POST", api + u"/h"_qs, FakeResponse::json({{"ok", true}}));
        if (withToken)
            client->token = u"tok-1"_qs;
        test::await(client->send("POST", u"/h"_qs, auth, withBody ? std::optional<Json>(Json{{"k", "v"}}) : std::nullopt));
        // One call must produce exactly one request.
        QCOMPARE(int(service->requests().size()), 1);
        const auto& r = service->requests().front();
        QByteArrayList ours;
        // Keeps only the four headers the client sets, lower-cased, in their sent order; anything
        // the HTTP layer adds is ignored.
        for (const auto& [name, value] : r.headerList) {
            const QByteArray n = name.toLower();
            if (n == "accept" || n == "x-app-key" || n == "content-type" || n == "authorization")
                ours << n;
        }
        QCOMPARE(ours, expected);
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        // The app key is sent unchanged whatever base the options were built from.
        QCOMPARE(r.header("x-app-key"), optionsFor({}).appKey.toUtf8());
        if (withBody) {
            QCOMPARE(r.header("content-type"), QByteArray("application/json"));
            QCOMPARE(QByteArray::fromStdString(r.json.dump()), QByteArray(R"({"k":"v"})"));
        }
        if (expected.contains("authorization"))
            QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-1"));
    }

    void queryEncodingReachesTheService()
    {
        service->route("GET", api + u"/contacts"_qs, FakeResponse::json(Json::array()));
        // ApiClient::query percent-encodes '+', '&' and '=' inside values, so they cannot split or
        // alter the query. A space becomes '+'.
        const QString path = u"/contacts?"_qs + ApiClient::query({{u"search"_qs, u"+9477 12&x=1"_qs}});
        test::await(client->sendRaw("GET", path, false));
        // "+9477 12&x=1" arrives as %2B9477+12%26x%3D1: one search parameter rather than search
        // plus x.
        QCOMPARE(service->requests().front().target, api + u"/contacts?search=%2B9477+12%26x%3D1"_qs);
    }

    void pathSegments_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("expected");  // "-" refused
        // The unreserved characters - _ . ~ pass unchanged.
        QTest::newRow("plain") << "ORD-1_a.b~" << "ORD-1_a.b~";
        // '/', '?', '#' and space are escaped. Here the space becomes %20, unlike the '+' produced
        // by query.
        QTest::newRow("slash") << "a/b" << "a%2Fb";
        QTest::newRow("query") << "a?b#c" << "a%3Fb%23c";
        QTest::newRow("blank") << "a b" << "a%20b";
        // Empty, "." and ".." give nullopt, because as path segments they would collapse or climb
        // the path. "..." is an ordinary segment.
        QTest::newRow("empty") << "" << "-";
        QTest::newRow("dot") << "." << "-";
        QTest::newRow("dot dot") << ".." << "-";
        QTest::newRow("three dots ok") << "..." << "...";
    }
    void pathSegments()
    {
        QFETCH(QString, segment);
        QFETCH(QString, expected);
        // nullopt is mapped to "-" so the table can compare it.
        QCOMPARE(ApiClient::encodePathSegment(segment).value_or(u"-"_qs), expected);
    }

    void insecureBaseRefused_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://api.example.lk/api/app/v1" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:8787/api/app/v1" << true;
        QTest::newRow("http localhost") << "http://localhost:8787/api/app/v1" << true;
        QTest::newRow("http remote") << "http://api.example.lk/api/app/v1" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/api/app/v1" << false;
    }
    void insecureBaseRefused()
    {
        QFETCH(QString, base);
        QFETCH(bool, accepted);
        data::ApiClientOptions o = optionsFor({});
        o.baseUrl = base;
        bool ok = true;
        try {
            // Construction alone decides: the client is built and destroyed inside the try.
            Client c(prefs.get(), o);
        } catch (const std::invalid_argument&) {
            ok = false;
        }
        QCOMPARE(ok, accepted);
    }

    void unreachableGoesOffline()
    {
        // Aims the client at a port with no listener, so the connection itself fails.
        data::ApiClientOptions o = optionsFor(u"http://127.0.0.1:%1"_qs.arg(FakeService::closedPort()));
        makeClient(o);
        QSignalSpy changes(client.get(), &ApiClient::onlineChanged);
        const ApiException e = failure(client->send("GET", u"/me"_qs, false));
        QVERIFY(e.offline);
        QCOMPARE(e.message, QStringLiteral("Couldn't reach VORNIX. Check your connection."));
        // No status, since nothing answered.
        QVERIFY(!e.status);
        QVERIFY(!client->online());
        // A second failure while already offline must not emit onlineChanged again: one
        // transition, one signal.
        failure(client->send("GET", u"/me"_qs, false));
        QCOMPARE(changes.count(), 1);
        // Going offline leaves exactly one direct-child QTimer, not one per failure.
        QCOMPARE(client->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size(), 1);
    }

    void headTimeoutIsOffline()
    {
        data::ApiClientOptions o = optionsFor(service->baseUrl());
        // A 100 ms head time-out against an answer delayed 800 ms. The time-out counts as
        // unreachable, not as a service error.
        o.timeoutMs = 100;
        makeClient(o);
        FakeResponse slow = FakeResponse::json({{"ok", true}});
        slow.delayMs = 800;
        service->route("GET", api + u"/slow"_qs, slow);
        QVERIFY(failure(client->send("GET", u"/slow"_qs, false)).offline);
        QVERIFY(!client->online());
    }

    void droppedConnectionIsOffline()
    {
        FakeResponse drop;
        // The connection closes without any answer, which must count as offline.
        drop.drop = true;
        service->route("GET", api + u"/drop"_qs, drop);
        QVERIFY(failure(client->send("GET", u"/drop"_qs, false)).offline);
    }

    // The service did the write and the connection then broke before any byte of the answer:
    // Qt's HTTP layer would send the request again by itself, and the SMS would go twice. Every
    // write reaches the service once and fails as unreachable.
    void lostAnswerWriteSentOnce_data()
    {
        // Each write gets two rows: connection closed, and connection reset.
        QTest::addColumn<int>("write");
        QTest::addColumn<bool>("reset");
        for (int i = 0; i < int(writes().size()); ++i) {
            QTest::newRow(qPrintable(writes()[size_t(i)].first + u" (closed)"_qs)) << i << false;
            QTest::newRow(qPrintable(writes()[size_t(i)].first + u" (reset)"_qs)) << i << true;
        }
    }
    void lostAnswerWriteSentOnce()
    {
        QFETCH(int, write);
        QFETCH(bool, reset);
        FakeResponse lost;
        lost.drop = true;
        // The reset rows abort the connection instead of closing it.
        lost.reset = reset;
        // Wildcard routes for every write method, so whatever path a write uses, its answer is
        // lost the same way.
        for (const QByteArray method : {"POST", "PUT", "DELETE", "PATCH"})
            service->route(method, api + u"/*"_qs, lost);
        // Set so the calls run as a signed-in session.
        client->token = u"t"_qs;
        client->userId = 42;
        const auto& [name, call] = writes()[size_t(write)];
        bool offline = false;
        try {
            test::await(call(*client));
        } catch (const ApiException& e) {
            offline = e.offline;
        }
        // Long enough for a resend of Qt's to arrive: they go out within milliseconds.
        test::spin(300);
        QVERIFY2(offline, "the lost answer was not a transport failure");
        // Reads the client may send around the write are not counted; exactly one non-GET request
        // must have arrived.
        int sent = 0;
        for (const auto& r : service->requests())
            sent += r.method != "GET";
        QCOMPARE(sent, 1);
    }

    // A same-origin 307 asks for the write again (it was not done): that one is followed.
    void writeFollowsOneRedirectThenNoResend()
    {
        // 307 keeps the method and body. The Location is an absolute URL on the service's own
        // origin.
        FakeResponse moved = FakeResponse::json(307, {{"message", "Moved"}});
        moved.headers.append({"Location", (service->baseUrl() + api + u"/landing"_qs).toUtf8()});
        service->route("POST", api + u"/start"_qs, moved);
        FakeResponse lost;
        lost.drop = true;
        service->route("POST", api + u"/landing"_qs, lost);
        // The landing drops the connection, so the call still ends offline, after the single
        // follow.
        QVERIFY(failure(client->send("POST", u"/start"_qs, false, Json{{"a", 1}})).offline);
        test::spin(300);
        // Each URL got exactly one POST, and the last one carried the original body's a=1.
        QCOMPARE(service->count("POST", api + u"/start"_qs), 1);
        QCOMPARE(service->count("POST", api + u"/landing"_qs), 1);
        QCOMPARE(service->requests().back().json.value("a", 0), 1);
    }

    void recoveryStopsTimerAndSyncsOnce()
    {
        // Offline first: the service answers with a dropped connection.
        FakeResponse drop;
        drop.drop = true;
        service->route("GET", api + u"/me"_qs, drop);
        client->userId = 42;
        client->token = u"t"_qs;
        // Default arguments, which the last test shows include authorization.
        failure(client->sendRaw("GET", u"/me"_qs));
        QVERIFY(!client->online());

        // An error answer while offline leaves the client offline.
        service->route("POST", api + u"/err"_qs, FakeResponse::json(500, {{"message", "x"}}));
        // The 500 proves the service is answering, yet the client remains offline until a success.
        failure(client->send("POST", u"/err"_qs));
        QVERIFY(!client->online());

        // Back: the first success stops the timer and forces one synchronisation of "/me".
        service->route("GET", api + u"/me"_qs, FakeResponse::json({{"id", 42}}));
        service->route("POST", api + u"/ok"_qs, FakeResponse::json({{"ok", true}}));
        service->clearLog();
        // A success on any path, here /ok, brings the client back online.
        test::await(client->send("POST", u"/ok"_qs));
        QVERIFY(client->online());
        // The recovery sends a background GET of /me; wait until it arrives.
        QVERIFY(test::waitUntil([&] { return service->count("GET", api + u"/me"_qs) == 1; }));
        // Spin a little longer, then show that no second /me followed.
        test::spin(50);
        QCOMPARE(service->count("GET", api + u"/me"_qs), 1);
        // QTRY_COMPARE re-checks for a while, allowing the timer to be removed once the event loop
        // runs. No direct-child timer may remain.
        QTRY_COMPARE(client->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size(), 0);
    }

    void retryTimerSyncs()
    {
        data::ApiClientOptions o = optionsFor(service->baseUrl());
        // A 60 ms retry, so the timer fires several times within the wait.
        o.retryIntervalMs = 60;
        makeClient(o);
        FakeResponse drop;
        drop.drop = true;
        service->route("GET", api + u"/me"_qs, drop);
        // Signed-in identity, so the timer's synchronisation has a user to fetch /me for.
        client->userId = 7;
        client->token = u"t"_qs;
        failure(client->sendRaw("GET", u"/me"_qs));
        service->clearLog();
        // At least two /me requests after the log was cleared show the timer keeps retrying while
        // the service stays unreachable. The client stays offline.
        QVERIFY(test::waitUntil([&] { return service->count("GET", api + u"/me"_qs) >= 2; }, 3000));
        QVERIFY(!client->online());
    }

    void writeCount_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expected");
        // Only successful, authorised non-GET requests count. A 422, an unauthorised sign-in and a
        // read all leave the count at zero.
        QTest::newRow("successful write") << QByteArray("POST") << true << 200 << 1;
        QTest::newRow("successful delete") << QByteArray("DELETE") << true << 204 << 1;
        QTest::newRow("failed write") << QByteArray("POST") << true << 422 << 0;
        QTest::newRow("sign-in") << QByteArray("POST") << false << 200 << 0;
        QTest::newRow("read") << QByteArray("GET") << true << 200 << 0;
    }
    void writeCount()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, auth);
        QFETCH(int, status);
        QFETCH(int, expected);
        client->token = u"t"_qs;
        service->route(method, api + u"/w"_qs, FakeResponse::json(status, {{"message", "m"}}));
        try {
            test::await(client->send(method, u"/w"_qs, auth));
        } catch (const ApiException&) {
        }
        // The count is read after success or failure alike, since any exception was swallowed.
        QCOMPARE(client->writeCount(), qint64(expected));
    }

    void uploadSendsFieldsThenFiles()
    {
        client->token = u"t"_qs;
        service->route("POST", api + u"/contacts/upload"_qs, FakeResponse::json({{"message", "Uploaded."}}));
        // The file name has quotes, CR LF and a backslash, and the content has NUL bytes, to test
        // multipart encoding. The explicit length 6 keeps the NULs in the QByteArray.
        data::PickedUpload file{u"my \"list\"\r\n\\a.csv"_qs, QByteArray("a,b\n\x00\x01", 6)};
        const Json answer = test::await(client->upload(u"/contacts/upload"_qs, {{u"file"_qs, file}},
                                                       {{u"group_id"_qs, u"3"_qs}, {u"mode"_qs, u"append"_qs}}));
        QCOMPARE(QString::fromStdString(answer.value("message", "")), u"Uploaded."_qs);
        // An upload counts as one write.
        QCOMPARE(client->writeCount(), qint64(1));
        const auto& r = service->requests().front();
        QVERIFY(r.header("content-type").startsWith("multipart/form-data"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer t"));
        // Three parts: the two text fields in the order given, then the file.
        QCOMPARE(r.parts.size(), 3);
        QCOMPARE(r.parts[0].name, QByteArray("group_id"));
        QCOMPARE(r.parts[0].data, QByteArray("3"));
        // Text fields carry no filename attribute.
        QVERIFY(!r.parts[0].hasFileName);
        QCOMPARE(r.parts[1].name, QByteArray("mode"));
        QCOMPARE(r.parts[2].name, QByteArray("file"));
        // CR LF is gone from the received filename, while the quotes and the backslash arrive as
        // the fake service parsed them.
        QCOMPARE(r.parts[2].fileName, QByteArray("my \"list\"\\a.csv"));
        // A generic content type is used whatever the file's extension.
        QCOMPARE(r.parts[2].contentType, QByteArray("application/octet-stream"));
        QCOMPARE(r.parts[2].data, QByteArray("a,b\n\x00\x01", 6));
    }

    // The client's credentials go only to the service's own address: a redirect elsewhere
    // is a service failure, and the other end never sees a request.
    void redirects_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("target");  // "other port", "other host", "other scheme" or "same origin"
        // GET rows redirect with 302 and carry the bearer token. POST rows use 307, which would
        // resend the body.
        QTest::newRow("authorised read to another port") << QByteArray("GET") << 302 << "other port";
        QTest::newRow("authorised read to another host") << QByteArray("GET") << 302 << "other host";
        QTest::newRow("sign-in body to another port") << QByteArray("POST") << 307 << "other port";
        QTest::newRow("sign-in body to another host") << QByteArray("POST") << 307 << "other host";
        QTest::newRow("read to another scheme") << QByteArray("GET") << 302 << "other scheme";
        QTest::newRow("same origin is followed") << QByteArray("GET") << 302 << "same origin";
        QTest::newRow("same origin body is followed") << QByteArray("POST") << 307 << "same origin";
    }
    void redirects()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QString, target);
        // A second fake service plays the other end. Any request it logs means credentials left
        // the service's origin.
        FakeService foreign;
        foreign.route(method, u"/*"_qs, FakeResponse::json({{"stolen", true}}));
        service->route(method, api + u"/landing"_qs, FakeResponse::json({{"landed", true}}));
        QString location;
        // Each foreign target reaches the foreign service's port by a different URL: its own base
        // URL, the host name localhost, or https. The same-origin case uses a bare path.
        if (target == u"other port")
            location = foreign.baseUrl() + u"/grab"_qs;
        else if (target == u"other host")
            location = u"http://localhost:%1/grab"_qs.arg(foreign.port());
        else if (target == u"other scheme")
            location = u"https://127.0.0.1:%1/grab"_qs.arg(foreign.port());
        else
            location = api + u"/landing"_qs;
        FakeResponse moved = FakeResponse::json(status, {{"message", "Moved"}});
        moved.headers.append({"Location", location.toUtf8()});
        service->route(method, api + u"/start"_qs, moved);
        client->token = u"secret-token"_qs;
        // GET rows send the token; POST rows send no token but a password in the body, so each
        // kind of secret is covered.
        const bool auth = method == "GET";
        const auto body = auth ? std::nullopt : std::optional<Json>(Json{{"password", "hunter2"}});

        // Same origin: the redirect is followed and the app key still goes out on the followed
        // request.
        if (target == u"same origin") {
            const Json answer = test::await(client->send(method, u"/start"_qs, auth, body));
            QCOMPARE(answer.value("landed", false), true);
            QCOMPARE(service->requests().back().header("x-app-key"), optionsFor({}).appKey.toUtf8());
            return;
        }
        std::optional<ApiException> e;
        try {
            test::await(client->send(method, u"/start"_qs, auth, body));
        } catch (const ApiException& thrown) {
            e = thrown;
        }
        // Gives any stray request time to reach the foreign service before its log is counted.
        test::spin(100);
        QCOMPARE(int(foreign.requests().size()), 0);
        QVERIFY(e);
        // A refused redirect is a service failure: generic message, not offline, client still
        // online.
        QVERIFY(!e->offline);
        QCOMPARE(e->message, u"Something went wrong. Please try again."_qs);
        QVERIFY(client->online());
    }

    // A page awaits this after its own write; the stored answer must then be the service's
    // answer from after the write, and the call never fails.
    void revalidateNow_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("requests");    // GETs of the path once it ends; -1: not counted
        QTest::addColumn<QString>("stored");  // "new" or "old"
        QTest::newRow("fresh answer stored") << "plain" << 1 << "new";
        // A GET already under way when revalidateNow starts was sent before the write, so a second
        // GET must follow it.
        QTest::newRow("a fetch sent before the write is not enough") << "in flight" << 2 << "new";
        QTest::newRow("service error keeps the stored answer") << "error" << 1 << "old";
        // Qt sends a GET again once when the connection drops: not counted.
        QTest::newRow("offline keeps the stored answer") << "offline" << -1 << "old";
    }
    void revalidateNow()
    {
        QFETCH(QString, situation);
        QFETCH(int, requests);
        QFETCH(QString, stored);
        // Seeds user 7's store with an "old" answer that revalidation may replace.
        client->userId = 7;
        client->token = u"t"_qs;
        client->cache().write(7, u"/contacts"_qs, Json{{"v", "old"}});
        FakeResponse answer = FakeResponse::json({{"v", "new"}});
        if (situation == u"error")
            answer = FakeResponse::json(500, {{"message", "down"}});
        else if (situation == u"offline")
            answer.drop = true;

        std::shared_ptr<bool> done;
        if (situation == u"in flight") {
            FakeResponse before = FakeResponse::json({{"v", "before the write"}});
            before.hold = true;
            service->route("GET", api + u"/contacts"_qs, before);
            // Served from the store; its revalidation goes out and is held.
            test::await(client->sendRaw("GET", u"/contacts"_qs));
            // Waits until the background revalidation is actually held by the service.
            QVERIFY(test::waitUntil([&] { return service->heldCount() == 1; }));
            // Later GETs of the path get the row's answer.
            service->route("GET", api + u"/contacts"_qs, answer);
            done = startTracked(client->revalidateNow(u"/contacts"_qs));
            // revalidateNow must not finish while the earlier fetch is still held.
            test::spin(50);
            QVERIFY(!*done);
            // Releasing lets the earlier fetch finish; revalidateNow's own GET then decides the
            // stored value.
            service->releaseAll();
        } else {
            service->route("GET", api + u"/contacts"_qs, answer);
            done = startTracked(client->revalidateNow(u"/contacts"_qs));
        }
        // done must turn true in the error and offline rows too. markDone sets it only when
        // revalidateNow returns without throwing, which is how "never fails" is checked.
        QVERIFY(test::waitUntil([&] { return *done; }));
        if (requests >= 0)
            QCOMPARE(service->count("GET", api + u"/contacts"_qs), requests);
        // cached reads the store of the current user, 7.
        QCOMPARE(client->cached(u"/contacts"_qs)->value("v", ""), stored.toStdString());
    }

    void syncNowAndWaitEndsAfterEveryPath()
    {
        client->userId = 7;
        client->token = u"t"_qs;
        service->route("GET", api + u"/*"_qs, FakeResponse::json({{"v", 1}}));
        // These reads mark /contacts and /billing as touched, so a later sync revisits them.
        test::await(client->sendRaw("GET", u"/contacts"_qs));
        test::await(client->sendRaw("GET", u"/billing"_qs));
        // Lets work started by these reads finish before the log is cleared.
        test::spin(50);
        FakeResponse later = FakeResponse::json({{"v", 2}});
        later.hold = true;
        service->route("GET", api + u"/*"_qs, later);
        service->clearLog();

        const auto done = startTracked(client->syncNowAndWait());
        QVERIFY(test::waitUntil([&] { return service->heldCount() == 3; }));  // both paths and "/me"
        // release(0) frees the held answer at index 0. Freeing two of the three leaves one request
        // pending and the sync unfinished.
        service->release(0);
        service->release(0);
        test::spin(50);
        QVERIFY(!*done);
        service->release(0);
        QVERIFY(test::waitUntil([&] { return *done; }));
        // Both paths hold the v=2 answers once the sync has ended.
        QCOMPARE(client->cached(u"/contacts"_qs)->value("v", 0), 2);
        QCOMPARE(client->cached(u"/billing"_qs)->value("v", 0), 2);
    }

    // A 2xx that is not the expected JSON: a sign-in without a token and a user is a failure,
    // while a write keeps taking an empty or unreadable 2xx as success.
    void nonJsonSuccess_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeds");
        // A complete sign-in answer: token, a user with an id, and customer and device objects.
        const QByteArray good = R"({"token":"tok","user":{"id":42,"name":"A","username":"a"},"customer":{},"device":{}})";
        QTest::newRow("sign-in answered with html") << "login" << 200 << QByteArray("<html>Maintenance</html>") << false;
        // The first 30 bytes cut the JSON off midway.
        QTest::newRow("sign-in truncated") << "login" << 200 << good.left(30) << false;
        QTest::newRow("sign-in null") << "login" << 200 << QByteArray("null") << false;
        QTest::newRow("sign-in array") << "login" << 200 << QByteArray(R"([{"token":"tok"}])") << false;
        QTest::newRow("sign-in empty") << "login" << 200 << QByteArray() << false;
        QTest::newRow("sign-in without token") << "login" << 200 << QByteArray(R"({"user":{"id":42}})") << false;
        QTest::newRow("sign-in without user id") << "login" << 200 << QByteArray(R"({"token":"tok","user":{}})") << false;
        QTest::newRow("sign-in whole") << "login" << 200 << good << true;
        QTest::newRow("unlock answered with html") << "unlock" << 200 << QByteArray("<html>x</html>") << false;
        // An empty token counts as no token.
        QTest::newRow("unlock without token") << "unlock" << 200 << QByteArray(R"({"token":"","user":{"id":42}})") << false;
        QTest::newRow("device registration html") << "register" << 200 << QByteArray("<html>x</html>") << false;
        // A 201 with an array is still refused for device registration.
        QTest::newRow("device registration array") << "register" << 201 << QByteArray(R"(["s"])") << false;
        // Plain writes accept an empty 204 and even an HTML 200 as success.
        QTest::newRow("write answered 204 empty") << "write" << 204 << QByteArray() << true;
        QTest::newRow("write answered with html") << "write" << 200 << QByteArray("<html>ok</html>") << true;
    }
    void nonJsonSuccess()
    {
        QFETCH(QString, call);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeds);
        // Every row, including the successes, is served as text/html, so the content type is not
        // what decides the outcome.
        const FakeResponse answer = FakeResponse::text(status, body, "text/html");
        service->route("POST", api + u"/auth/login"_qs, answer);
        service->route("POST", api + u"/auth/unlock"_qs, answer);
        service->route("POST", api + u"/device"_qs, answer);
        service->route("POST", api + u"/w"_qs, answer);
        std::optional<ApiException> e;
        try {
            if (call == u"login")
                test::await(client->login(u"a"_qs, u"pw"_qs, u"dev"_qs));
            else if (call == u"unlock")
                test::await(client->unlock(u"dev"_qs, u"sec"_qs, u"1234"_qs));
            else if (call == u"register") {
                client->token = u"t"_qs;
                // Registration runs with a session token and no device name.
                test::await(client->registerDevice(std::nullopt, u"1234"_qs));
            } else {
                client->token = u"t"_qs;
                test::await(client->send("POST", u"/w"_qs));
            }
        } catch (const ApiException& thrown) {
            e = thrown;
        }
        QCOMPARE(!e, succeeds);
        if (succeeds)
            return;
        QCOMPARE(e->message, u"Something went wrong. Please try again."_qs);
        QVERIFY(!e->offline);
        // A refused sign-in stores no /me answer, neither under user 0 nor under the id 42 named
        // in the body.
        QVERIFY(!client->cache().read(0, u"/me"_qs));
        QVERIFY(!client->cache().read(42, u"/me"_qs));
    }

    // A revalidation keeps the stored answer unless the new one is JSON of the same kind.
    void revalidationKeepsItsKind_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("replaced");
        const QByteArray object = R"({"name":"A"})";
        const QByteArray list = R"([{"id":1}])";
        QTest::newRow("object, html") << object << QByteArray("<html>Bad gateway</html>") << false;
        QTest::newRow("object, truncated") << object << QByteArray("{\"name\":\"B") << false;
        QTest::newRow("object, null") << object << QByteArray("null") << false;
        QTest::newRow("object, empty") << object << QByteArray() << false;
        // Object to array and array to object are refused, though both are valid JSON.
        QTest::newRow("object, array") << object << list << false;
        QTest::newRow("array, object") << list << object << false;
        QTest::newRow("object, new object") << object << QByteArray(R"({"name":"B"})") << true;
        // An empty array replaces a stored list, so being empty is not a reason to keep the old
        // answer.
        QTest::newRow("array, new array") << list << QByteArray("[]") << true;
    }
    void revalidationKeepsItsKind()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, body);
        QFETCH(bool, replaced);
        client->userId = 7;
        client->token = u"t"_qs;
        const Json before = Json::parse(stored.toStdString());
        client->cache().write(7, u"/profile"_qs, before);
        service->route("GET", api + u"/profile"_qs, FakeResponse::text(200, body, "application/json"));
        // dataVersionChanged fires exactly when the stored answer is replaced.
        QSignalSpy versions(client.get(), &ApiClient::dataVersionChanged);
        test::await(client->revalidateNow(u"/profile"_qs));
        QCOMPARE(versions.count(), replaced ? 1 : 0);
        const Json now = *client->cached(u"/profile"_qs);
        if (replaced)
            QCOMPARE(now.dump(), Json::parse(body.toStdString()).dump());
        else
            QCOMPARE(now.dump(), before.dump());
    }

    // An answer's body may neither stall after its head nor grow without bound.
    void bodyLimits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("offline");  // else the generic failure
        // The body stops after stallAfter bytes, so the idle time-out ends the read as offline.
        QTest::newRow("body stalls after the head") << "stall" << true;
        QTest::newRow("over the cap, announced") << "announced" << false;
        QTest::newRow("over the cap, without a length") << "chunked" << false;
    }
    void bodyLimits()
    {
        QFETCH(QString, kind);
        QFETCH(bool, offline);
        data::ApiClientOptions o = optionsFor(service->baseUrl());
        // The fake service shares this thread: sending the answer keeps it busy for a while,
        // seconds under load or the sanitizers; the head time-out is the idle time-out too.
        o.timeoutMs = kind == u"stall" ? 300 : 15'000;
        // A cap of 1 MB takes the same path as the program's, with far less to send than 32 MB:
        // 16 copies of this test under the sanitizers could not move 50 MB each in 30 s.
        o.maxAnswerBytes = 1 << 20;
        makeClient(o);
        client->userId = 7;
        client->token = u"t"_qs;
        FakeResponse answer;
        answer.headers = {{"Content-Type", "application/json"}};
        if (kind == u"stall") {
            answer.body = R"([{"id":1},{"id":2}])";
            answer.stallAfter = 5;
        } else {
            // 2 MiB of spaces wrapped in brackets: valid JSON, twice the 1 MiB cap.
            QByteArray big(2 << 20, ' ');
            big[0] = '[';
            big[big.size() - 1] = ']';
            answer.body = big;
            // The chunked row sends no length, so the cap must hold while reading. The other row
            // announces its size up front.
            answer.chunked = kind == u"chunked";
        }
        service->route("GET", api + u"/contacts"_qs, answer);
        std::optional<ApiException> e;
        try {
            // test::await waits up to 30 s, well past the 15 s time-out these rows use.
            test::await(client->sendRaw("GET", u"/contacts"_qs), 30'000);
        } catch (const ApiException& thrown) {
            e = thrown;
        }
        QVERIFY(e);
        QCOMPARE(e->offline, offline);
        if (!offline)
            QCOMPARE(e->message, u"Something went wrong. Please try again."_qs);
        // Nothing from a failed read is stored.
        QVERIFY(!client->cached(u"/contacts"_qs));
    }

    // A sync while no token can be had (locked) must not stop the path from refreshing later.
    void pathRefreshedAgainAfterLockedSync()
    {
        service->route("GET", api + u"/contacts"_qs, FakeResponse::json(Json::array()));
        client->userId = 7;
        // A stored answer, so the first read is served from the store.
        client->cache().write(7, u"/contacts"_qs, Json::array({1}));
        bool locked = true;
        // While locked, the hook throws the way a failed sign-in would. Once unlocked, it supplies
        // a token.
        client->onReauth = [&locked, this]() -> QCoro::Task<void> {
            if (locked)
                throw ApiException(u"Please sign in again."_qs, 401);
            client->token = u"t"_qs;
            co_return;
        };
        // Served from the store. No request goes out, because getting a token fails while locked.
        test::await(client->sendRaw("GET", u"/contacts"_qs));
        // syncNow is started without waiting; the spin lets it run, and it reaches no GET either.
        client->syncNow();
        test::spin(50);
        QCOMPARE(service->count("GET", api + u"/contacts"_qs), 0);
        locked = false;
        // Once unlocked, exactly one GET of /contacts: the failed sync did not drop the path from
        // those refreshed.
        test::await(client->syncNowAndWait());
        QCOMPARE(service->count("GET", api + u"/contacts"_qs), 1);
    }

    // The paths a user read are that user's: after a sign-in as someone else they are not
    // asked with the new user's token; the first user gets them back on return.
    void touchedPathsBelongToTheUser_data()
    {
        QTest::addColumn<qint64>("nextUser");
        QTest::addColumn<int>("groupReads");
        QTest::newRow("another user signs in") << qint64(8) << 1;
        QTest::newRow("the same user again") << qint64(7) << 2;
    }
    void touchedPathsBelongToTheUser()
    {
        QFETCH(qint64, nextUser);
        QFETCH(int, groupReads);
        service->route("GET", api + u"/*"_qs, FakeResponse::json(Json::object()));
        client->userId = 7;
        client->token = u"tok-7"_qs;
        // User 7 reads group 5 with one request, which marks the path as touched for user 7.
        test::await(client->sendRaw("GET", u"/contact-groups/5"_qs));
        QCOMPARE(service->count("GET", api + u"/contact-groups/5"_qs), 1);

        client->token = u"tok-"_qs + QString::number(nextUser);
        client->userId = nextUser;
        // Sync as nextUser. Group 5 is requested again only when that user is still 7.
        test::await(client->syncNowAndWait());
        QCOMPARE(service->count("GET", api + u"/contact-groups/5"_qs), groupReads);
        QCOMPARE(client->touchedPaths().contains(u"/contact-groups/5"_qs), nextUser == 7);
        // Every request for group 5 carried user 7's token; none used another user's.
        for (const auto& r : service->requests())
            if (r.path == api + u"/contact-groups/5"_qs)
                QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-7"));

        // Back to the first user: the path is theirs again.
        client->token = u"tok-7"_qs;
        client->userId = 7;
        // Back as user 7, the path is synchronised again: one more read.
        test::await(client->syncNowAndWait());
        QCOMPARE(service->count("GET", api + u"/contact-groups/5"_qs), groupReads + 1);
    }

    // Every search is a path of its own; only the last few of a path are synchronised again.
    void touchedQueryVariantsAreBounded()
    {
        client->userId = 7;
        client->token = u"t"_qs;
        service->route("GET", api + u"/*"_qs, FakeResponse::json(Json::object()));
        test::await(client->sendRaw("GET", u"/contacts"_qs));
        // Three chart queries that differ only in days are each kept.
        for (int days : {7, 30, 90})
            test::await(client->sendRaw("GET", u"/dashboard/chart?days="_qs + QString::number(days)));
        // Thirty history searches, each a distinct path; only a few may be kept.
        for (int i = 0; i < 30; ++i)
            test::await(client->sendRaw("GET", ApiClient::historyPath(1, u"all"_qs, u"q"_qs + QString::number(i), std::nullopt)));
        const QStringList touched = client->touchedPaths();
        QVERIFY(touched.contains(u"/contacts"_qs));
        for (int days : {7, 30, 90})
            QVERIFY(touched.contains(u"/dashboard/chart?days="_qs + QString::number(days)));
        const auto history = std::count_if(touched.begin(), touched.end(),
                                           [](const QString& p) { return p.startsWith(u"/sms/history?"); });
        // Between one and four history variants are kept.
        QVERIFY(history >= 1 && history <= 4);
        // The latest search, q29, is among those kept.
        QVERIFY(touched.contains(ApiClient::historyPath(1, u"all"_qs, u"q29"_qs, std::nullopt)));
    }

    void waitsForReauth()
    {
        service->route("GET", api + u"/profile"_qs, FakeResponse::json({{"name", "A"}}));
        int calls = 0;
        // There is no token at first, so the hook runs once and supplies one before the request
        // goes out.
        client->onReauth = [&calls, this]() -> QCoro::Task<void> {
            ++calls;
            client->token = u"fresh"_qs;
            co_return;
        };
        test::await(client->send("GET", u"/profile"_qs));
        QCOMPARE(calls, 1);
        // The request carries the token the hook just set.
        QCOMPARE(service->requests().front().header("authorization"), QByteArray("Bearer fresh"));
    }

    // The sign-in hook belongs to the session and may end after the client is gone.
    void clientGoneDuringReauth_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("stored path") << "/contacts";
        QTest::newRow("other path") << "/integration";
    }
    void clientGoneDuringReauth()
    {
        QFETCH(QString, path);
        service->route("GET", api + u"/*"_qs, FakeResponse::json(Json::object()));
        client->userId = 7;
        // The hook takes 50 ms, long enough to destroy the client while the call waits in it.
        client->onReauth = []() -> QCoro::Task<void> { co_await QCoro::sleepFor(std::chrono::milliseconds(50)); };
        auto ended = std::make_shared<bool>(false);
        // Swallows ApiException, so an error and a result both count as the call ending.
        auto run = [](QCoro::Task<Json> task, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            try {
                co_await std::move(task);
            } catch (const ApiException&) {
            }
            *flag = true;
        };
        platform::fireAndForget(run(client->sendRaw("GET", path), ended), "test");
        // Destroys the client while the call is still inside onReauth.
        client.reset();
        QVERIFY(test::waitUntil([&] { return *ended; }));
        // Nothing is sent once the client is gone, whether the path had a stored answer or not.
        QCOMPARE(int(service->requests().size()), 0);
        // cleanup dereferences client, so a fresh one is built.
        makeClient(optionsFor(service->baseUrl()));
    }

    void failedReauthSendsNothing()
    {
        service->route("GET", api + u"/profile"_qs, FakeResponse::json({{"name", "A"}}));
        client->onReauth = []() -> QCoro::Task<void> {
            // The hook's exception reaches the caller unchanged, with its message and status 401.
            throw ApiException(u"Please sign in again."_qs, 401);
            // The co_return is what makes this lambda a coroutine returning a Task.
            co_return;
        };
        const ApiException e = failure(client->send("GET", u"/profile"_qs));
        QCOMPARE(e.message, u"Please sign in again."_qs);
        QCOMPARE(e.status, std::optional<int>(401));
        // The failed hook leaves the service without a single request.
        QCOMPARE(int(service->requests().size()), 0);
    }
};

// Runs the tests under a core application without a GUI; they need the event loop and networking,
// not widgets.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
