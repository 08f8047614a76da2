#pragma once

// The arrangement every page test shares: a fake service, a client and a session on it
// with in-memory stores and scripted biometrics, and a shown window holding a navigator.

#include "data/api_client.h"
#include "data/device_store.h"
#include "data/session.h"
#include "platform/biometrics.h"
#include "platform/device_info.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "support/fake_service.h"
#include "support/wait.h"
#include "toolkit/accessibility.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"
#include "widgets/pin_pad.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <memory>

namespace page_test {

using vornix::data::ApiClient;
using vornix::data::ApiClientOptions;
using vornix::data::DeviceStore;
using vornix::data::Json;
using vornix::data::Session;
using vornix::data::SessionServices;
using vornix::platform::BiometricKind;
using vornix::test::FakeResponse;
using vornix::test::FakeService;
using vornix::test::RecordedRequest;

inline const QString apiRoot = QStringLiteral("/api/app/v1");
inline QString at(const char* path) { return apiRoot + QString::fromLatin1(path); }

inline const QString deviceId = QStringLiteral("00112233aabbccdd");
inline const QString secret = QStringLiteral("s3cr3t-device");

struct User {
    qint64 id = 42;
    QString name = QStringLiteral("Ada Byron");
    QString username = QStringLiteral("ada");
    bool registered = true;
    bool biometric = false;
};

// A sign-in or unlock answer.
inline Json authAnswer(const User& u = {})
{
    Json answer = Json::object();
    answer["token"] = "tok-1";
    answer["user"] = {{"id", u.id}, {"name", u.name.toStdString()}, {"username", u.username.toStdString()},
                      {"email", "ada@example.com"}, {"phone", nullptr}};
    answer["customer"] = {{"company_name", "Analytical Engines"}};
    answer["account_status"] = "active";
    answer["device"] = {{"registered", u.registered}, {"biometric_enabled", u.biometric}};
    return answer;
}

inline FakeResponse errorAnswer(int status, const char* code, const char* message, Json errors = nullptr)
{
    Json body = {{"message", message}};
    if (code)
        body["code"] = code;
    if (!errors.is_null())
        body["errors"] = std::move(errors);
    return FakeResponse::json(status, body);
}

inline FakeResponse held(FakeResponse r)
{
    r.hold = true;
    return r;
}

struct Fixture {
    FakeService service;
    vornix::platform::MemoryPreferenceStore prefs;
    std::unique_ptr<ApiClient> api;
    std::shared_ptr<vornix::platform::MemorySecureStore> secure = std::make_shared<vornix::platform::MemorySecureStore>();
    std::shared_ptr<vornix::platform::ScriptedBiometricVerifier> verifier =
        std::make_shared<vornix::platform::ScriptedBiometricVerifier>();
    std::unique_ptr<Session> session;
    std::unique_ptr<QWidget> window;
    vornix::toolkit::Navigator* nav = nullptr;

    // `baseUrl` empty: the fake service.
    explicit Fixture(QString baseUrl = {})
    {
        // Warm-up reads get an empty object unless a test routes them.
        service.route("GET", apiRoot + QStringLiteral("/*"), FakeResponse::json(Json::object()));
        ApiClientOptions options = ApiClientOptions::fromBuild();
        options.baseUrl = (baseUrl.isEmpty() ? service.baseUrl() : baseUrl) + apiRoot;
        api = std::make_unique<ApiClient>(&prefs, options);
        secure->put(QStringLiteral("device_id"), deviceId);
        SessionServices services;
        services.secureStore = secure;
        services.biometrics = verifier;
        services.deviceInfo = std::make_shared<vornix::platform::FixedDeviceInfo>(QStringLiteral("DESK-7 (Linux)"));
        services.logoutTimeoutMs = 400;
        session = std::make_unique<Session>(api.get(), services);
        window = std::make_unique<QWidget>();
        window->resize(480, 860);
        nav = new vornix::toolkit::Navigator(window.get());
        nav->resize(480, 860);
        window->show();
    }

    ~Fixture()
    {
        vornix::test::spin(30);
        window.reset();
        vornix::test::spin(10);
        // The client's work (warm-ups, revalidations, held answers) ends before the session and
        // the client do: a coroutine left waiting on a reply is never resumed nor freed, and the
        // session's own continue into it, as they do in the program, where it outlives them.
        service.releaseAll();
        if (!vornix::test::drain(api.get()))
            qWarning("the client's work did not end");
        session.reset();
        api.reset();
    }

    // Quick sign-in as PIN set-up leaves it, plus the cached "/me" an offline unlock reads.
    void arrangeQuickSignIn(const User& u, const QString& pin, bool biometric = false, qint64 fails = 0)
    {
        secure->put(QStringLiteral("device_secret"), secret);
        secure->put(QStringLiteral("quick_account"),
                    QString::fromStdString(Json{{"name", u.name.toStdString()},
                                                {"username", u.username.toStdString()},
                                                {"biometric", biometric}}
                                               .dump()));
        secure->put(QStringLiteral("offline_unlock"),
                    QString::fromStdString(Json{{"user_id", u.id},
                                                {"pin_hash", DeviceStore::pinHash(secret, u.id, pin).toStdString()},
                                                {"fails", fails}}
                                               .dump()));
        Json me = authAnswer(u);
        me.erase("token");
        api->cache().write(u.id, QStringLiteral("/me"), me);
        vornix::test::await(session->start());
    }

    // Signed in as a user whose device still needs a PIN.
    void signIn(const User& u = {.registered = false})
    {
        service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        vornix::test::await(session->login(QStringLiteral("ada"), QStringLiteral("pw")));
    }

    vornix::toolkit::Page* top() const { return nav->top(); }

    template <typename T>
    T* topAs() const
    {
        return qobject_cast<T*>(nav->top());
    }

    template <typename T>
    T* waitFor(int timeoutMs = 5000) const
    {
        vornix::test::waitUntil([this] { return topAs<T>() != nullptr; }, timeoutMs);
        return topAs<T>();
    }

    std::vector<RecordedRequest> requestsTo(const QByteArray& method, const QString& path) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& r : service.requests())
            if (r.method == method && r.path == path)
                out.push_back(r);
        return out;
    }
};

template <typename T = QWidget>
T* child(const QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

// Clicks by position, as a user would, once pending layouts have been applied.
inline void click(const QWidget* root, const char* name)
{
    QApplication::processEvents();
    auto* w = child<QWidget>(root, name);
    if (!w) {
        QTest::qFail(qPrintable(QStringLiteral("no widget named %1").arg(QString::fromLatin1(name))), __FILE__, __LINE__);
        return;
    }
    QTest::mouseClick(w, Qt::LeftButton);
}

// Taps the digits of `pin` on the pad under `root`.
inline void enterPin(const QWidget* root, const QString& pin)
{
    QApplication::processEvents();
    auto* pad = child<vornix::ui::PinPad>(root, "pinPad");
    QVERIFY(pad);
    for (QChar c : pin)
        QTest::mouseClick(pad->key(c.digitValue()), Qt::LeftButton);
}

inline vornix::ui::PinPad* padOf(const QWidget* root) { return child<vornix::ui::PinPad>(root, "pinPad"); }

inline void initTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    vornix::toolkit::Motion::setOverride(true);
    vornix::toolkit::Accessibility::install();
}

}
