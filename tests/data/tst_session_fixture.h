/*
 * Builds each session test on a fake HTTP service: the constructor routes every GET under the API
 * root to an empty object, points an ApiClient at that service, stores the device id and hands the
 * stores, verifier and device info to a Session. Helpers build sign-in and error answers, seed the
 * three secure-store entries and the cached "/me" that quick sign-in reads, and read back what was
 * stored or sent. Teardown runs in a fixed order so that no session, token, user id or held
 * request carries into the next test.
 */
#pragma once

// Shared arrangement of the session tests: a fake service, a client on it, in-memory stores,
// scripted biometrics and a session with a short sign-out wait.

#include "data/api_client.h"
#include "data/device_store.h"
#include "data/session.h"
#include "platform/biometrics.h"
#include "platform/device_info.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "support/both_stores.h"
#include "support/fake_service.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace session_test {

using vornix::data::ApiClient;
using vornix::data::ApiClientOptions;
using vornix::data::ApiException;
using vornix::data::DeviceStore;
using vornix::data::Json;
using vornix::data::Session;
using vornix::data::SessionServices;
using vornix::platform::BiometricKind;
using vornix::platform::FixedDeviceInfo;
using vornix::platform::MemoryPreferenceStore;
using vornix::platform::MemorySecureStore;
using vornix::platform::ScriptedBiometricVerifier;
using vornix::test::FakeResponse;
using vornix::test::FakeService;
using vornix::test::RecordedRequest;

inline const QString apiRoot = QStringLiteral("/api/app/v1");
// Full request path under the API root, e.g. at("/auth/unlock") gives "/api/app/v1/auth/unlock";
// both routes and recorded request paths are compared in this form.
inline QString at(const char* path) { return apiRoot + QString::fromLatin1(path); }

inline const QString deviceId = QStringLiteral("00112233aabbccdd");
inline const QString secret = QStringLiteral("s3cr3t-device");

// Defaults describe user 42 "ada" with token "tok-1"; registered and biometric fill the "device"
// part of authAnswer, and tests copy a spec and change single fields.
struct UserSpec {
    qint64 id = 42;
    QString name = QStringLiteral("Ada Byron");
    QString username = QStringLiteral("ada");
    bool registered = true;
    bool biometric = false;
    QString token = QStringLiteral("tok-1");
};

// A sign-in or unlock answer.
inline Json authAnswer(const UserSpec& u)
{
    Json answer = Json::object();
    answer["token"] = u.token.toStdString();
    answer["user"] = {{"id", u.id}, {"name", u.name.toStdString()}, {"username", u.username.toStdString()},
                      {"email", "ada@example.com"}, {"phone", nullptr}};
    answer["customer"] = {{"company_name", "Analytical Engines"}};
    answer["account_status"] = "active";
    answer["device"] = {{"registered", u.registered}, {"biometric_enabled", u.biometric}};
    return answer;
}

// JSON as compact text, so that comparisons print readable differences.
inline QString js(const Json& value) { return QString::fromStdString(value.dump()); }

// Takes the answer by value, so the caller's copy keeps its token; the cached and routed "/me"
// answers are built this way.
inline Json withoutToken(Json answer)
{
    answer.erase("token");
    return answer;
}

inline FakeResponse dropped()
{
    FakeResponse r;
    r.drop = true;
    return r;
}

// A held answer is kept back until releaseAll, so a test can act while a request is still waiting
// and can count waiting requests with heldCount.
inline FakeResponse held(const Json& body)
{
    FakeResponse r = FakeResponse::json(body);
    r.hold = true;
    return r;
}

// With a null code the body has only "message", e.g. errorAnswer(500, nullptr, "Down") answers
// status 500 with {"message":"Down"}.
inline FakeResponse errorAnswer(int status, const char* code, const char* message)
{
    Json body = {{"message", message}};
    if (code)
        body["code"] = code;
    return FakeResponse::json(status, body);
}

struct Fixture {
    // Freed only after the client's work has ended: a warm-up still under way at the end of a
    // test must find them.
    std::unique_ptr<FakeService> serviceOwned = std::make_unique<FakeService>();
    FakeService& service = *serviceOwned;
    std::unique_ptr<MemoryPreferenceStore> prefsOwned = std::make_unique<MemoryPreferenceStore>();
    MemoryPreferenceStore& prefs = *prefsOwned;
    std::unique_ptr<ApiClient> apiOwned;
    ApiClient* api = nullptr;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>(vornix::test::laterSecureStore);
    std::shared_ptr<ScriptedBiometricVerifier> verifier = std::make_shared<ScriptedBiometricVerifier>();
    std::shared_ptr<FixedDeviceInfo> deviceInfo = std::make_shared<FixedDeviceInfo>(QStringLiteral("DESK-7 (Linux)"));
    std::unique_ptr<Session> session;

    explicit Fixture(int logoutTimeoutMs = 400)
    {
        // Every warm-up read gets an empty object unless a test routes it.
        service.route("GET", apiRoot + QStringLiteral("/*"), FakeResponse::json(Json::object()));
        ApiClientOptions options = ApiClientOptions::fromBuild();
        // The base URL is the fake service plus the API root, so the paths the client calls are
        // exactly those at() builds.
        options.baseUrl = service.baseUrl() + apiRoot;
        apiOwned = std::make_unique<ApiClient>(&prefs, options);
        api = apiOwned.get();
        secure->put(QStringLiteral("device_id"), deviceId);
        SessionServices services;
        services.secureStore = secure;
        services.biometrics = verifier;
        services.deviceInfo = deviceInfo;
        services.preferences = &prefs;
        services.logoutTimeoutMs = logoutTimeoutMs;
        session = std::make_unique<Session>(api, services);
    }

    ~Fixture()
    {
        vornix::test::spin(30);
        // The session goes first because it was given the raw api pointer and must not outlive the
        // client.
        session.reset();
        // Nothing of this test may reach the next one.
        api->userId.reset();
        api->token.reset();
        // Held answers are let go so that requests still waiting on them can finish and drain can
        // find the client's work ended.
        service.releaseAll();
        if (!vornix::test::drain(api))
            qWarning("the client's work did not end");
        // The client is freed here, before the members declared above it, which include the fake
        // service and the preference store it uses.
        apiOwned.reset();
    }

    // Quick sign-in as setupPin leaves it, plus the cached "/me" that an offline unlock reads.
    void arrangeQuickSignIn(const UserSpec& u, const QString& pin, qint64 fails = 0, bool biometric = false)
    {
        secure->put(QStringLiteral("device_secret"), secret);
        secure->put(QStringLiteral("quick_account"),
                    QString::fromStdString(Json{{"name", u.name.toStdString()},
                                                {"username", u.username.toStdString()},
                                                {"biometric", biometric}}
                                               .dump()));
        // The hash is made from the same secret, user id and PIN the session checks; fails seeds
        // the stored wrong-PIN count.
        secure->put(QStringLiteral("offline_unlock"),
                    QString::fromStdString(
                        Json{{"user_id", u.id}, {"pin_hash", DeviceStore::pinHash(secret, u.id, pin).toStdString()}, {"fails", fails}}
                            .dump()));
        api->cache().write(u.id, QStringLiteral("/me"), withoutToken(authAnswer(u)));
    }

    std::optional<Json> storedJson(const char* key) const
    {
        const auto text = secure->value(QString::fromLatin1(key));
        if (!text)
            return std::nullopt;
        return Json::parse(text->toStdString());
    }

    // True if any one of the three entries is left, so a false result means nothing partial
    // remains.
    bool quickSignInStored() const
    {
        return secure->value(QStringLiteral("device_secret")) || secure->value(QStringLiteral("quick_account"))
               || secure->value(QStringLiteral("offline_unlock"));
    }

    // Keeps the log's order, so [0] is the first matching request and back() the latest.
    std::vector<RecordedRequest> requestsTo(const QByteArray& method, const QString& path) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& r : service.requests())
            if (r.method == method && r.path == path)
                out.push_back(r);
        return out;
    }

    template <typename T>
    T run(QCoro::Task<T> task, int timeoutMs = 5000)
    {
        return vornix::test::await(std::move(task), timeoutMs);
    }

    // The exception of a task that must fail.
    template <typename T>
    ApiException failure(QCoro::Task<T> task)
    {
        try {
            vornix::test::await(std::move(task));
        } catch (const ApiException& e) {
            return e;
        }
        // Reached only when the task finished without an ApiException; the test is marked failed.
        // Exceptions of any other type pass through uncaught.
        QTest::qFail("expected an ApiException", __FILE__, __LINE__);
        return ApiException(QStringLiteral("none"));
    }
};

}
