#pragma once

#include "data/json_read.h"
#include "data/models.h"
#include "data/offline_cache.h"
#include "data/sender_ids.h"
#include "platform/async.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornix::platform {
class PreferenceStore;
}

namespace vornix::data {



// The only error of service calls.
class ApiException : public std::exception {
public:
    ApiException() = default;
    ApiException(QString message, std::optional<int> status = std::nullopt, std::optional<QString> code = std::nullopt,
                 std::optional<qint64> attemptsLeft = std::nullopt, QList<QPair<QString, QString>> fieldErrors = {},
                 bool offline = false);

    QString message;
    std::optional<int> status;
    std::optional<QString> code;
    std::optional<qint64> attemptsLeft;
    QList<QPair<QString, QString>> fieldErrors;  // request key → first message, in the answer's order
    bool offline = false;

    // The quick sign-in of this device is no longer valid.
    bool deviceGone() const;
    // The first message for `key`, or an empty text.
    QString fieldError(const QString& key) const;

    const char* what() const noexcept override;

    // "Couldn't reach VORNIX. Check your connection."
    static const ApiException& offlineError();

private:
    mutable std::string m_what;
};

struct ApiClientOptions {
    QString baseUrl;                 // ends in "/api/app/v1", no trailing slash
    QString appKey;
    int timeoutMs = 30'000;          // wait for the answer's head of a JSON request
    int uploadTimeoutMs = 120'000;   // the same for uploads
    int retryIntervalMs = 15'000;    // full synchronisation while offline
    qint64 freshnessMs = 4'000;      // a path fetched more recently is not revalidated
    int prefetchWidth = 4;

    static ApiClientOptions fromBuild();
};

// The one client of the service. Reads go through the offline cache first; every failure
// reaches callers as an ApiException with the text to show.
class ApiClient : public QObject {
    Q_OBJECT
public:
    explicit ApiClient(platform::PreferenceStore* preferences, ApiClientOptions options = ApiClientOptions::fromBuild(),
                       QObject* parent = nullptr);
    ~ApiClient() override;

    // Written only by the session.
    std::optional<QString> token;
    std::optional<qint64> userId;
    std::function<QCoro::Task<void>()> onReauth;
    std::function<void()> onSessionEnded;

    bool online() const { return m_online; }
    qint64 dataVersion() const { return m_dataVersion; }
    qint64 writeCount() const { return m_writeCount; }
    const QString& baseUrl() const { return m_options.baseUrl; }
    OfflineCache& cache() { return m_cache; }

    // The stored answer of `path` for the current user; never touches the network.
    std::optional<Json> cached(const QString& path) const;
    // Forgets every fetch time, so the next read of each path revalidates.
    void resetFreshness();
    // Revalidates the cacheable `paths`, a few at a time; never fails.
    QCoro::Task<void> prefetch(QStringList paths);
    static const QStringList& warmPaths();
    // Revalidates every touched path and "/me" by force, in the background.
    void syncNow();

    const QStringList& touchedPaths() const { return m_touched; }

    // Query values and path segments built from input or from the service.
    // A blank becomes "+", everything outside the unreserved set is %-encoded ("+" is %2B).
    static QString encodeQueryValue(const QString& value);
    static QString query(const QList<QPair<QString, QString>>& pairs);
    // Empty, "." and ".." are refused (nullopt): they would change the path.
    static std::optional<QString> encodePathSegment(const QString& segment);

    static QString friendlyMessage(int status, std::optional<QString> message, std::optional<QString> code);

    // ---- service endpoints (api_endpoints.cpp) ----
    // One method per endpoint; none keeps state. Failures pass on as ApiException, and
    // a record reader's RecordError passes on unchanged.

    // Account, device and session.
    QCoro::Task<AuthResult> login(QString username, QString password, QString deviceId);
    QCoro::Task<AuthResult> unlock(QString deviceId, QString deviceSecret, std::optional<QString> pin);
    QCoro::Task<Json> logout();
    QCoro::Task<SessionInfo> me();
    QCoro::Task<Json> menusRaw();
    // The new device secret.
    QCoro::Task<QString> registerDevice(std::optional<QString> deviceName, QString pin);
    QCoro::Task<Json> changePin(QString currentPin, QString pin);
    QCoro::Task<Json> setBiometric(bool enabled);
    QCoro::Task<Json> forgetDevice();
    QCoro::Task<Json> deleteAccount();
    // POST "/register" ("register" is a C++ keyword).
    QCoro::Task<Json> registerAccount(Json body);
    QCoro::Task<QList<RegisterPackage>> registerPackages();
    QCoro::Task<Profile> profile();
    QCoro::Task<Profile> updateProfile(QString name, QString username, QString email, QString phone);
    QCoro::Task<Json> changePassword(QString currentPassword, QString password, QString confirmation);
    QCoro::Task<ApiCredentials> integration();
    QCoro::Task<QString> regenerateApiKey();

Q_SIGNALS:
    void onlineChanged(bool online);
    void dataVersionChanged(qint64 version);

protected:
    using FormFields = std::vector<std::pair<QString, QString>>;
    using FormFiles = std::vector<std::pair<QString, PickedUpload>>;

    // A JSON object answer, or an empty object for any other answer.
    QCoro::Task<Json> send(QByteArray method, QString path, bool auth = true, std::optional<Json> body = std::nullopt);
    // Any JSON answer; null when the answer was empty or not JSON.
    QCoro::Task<Json> sendRaw(QByteArray method, QString path, bool auth = true, std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> network(QByteArray method, QString path, bool auth = true, std::optional<Json> body = std::nullopt);
    // A multipart POST of `fields` then `files`; a JSON object answer or an empty object.
    QCoro::Task<Json> upload(QString path, FormFiles files, FormFields fields = {});

private:
    // Reads a sign-in answer and keeps it, without its token, as the user's cached "/me".
    AuthResult signedIn(const Json& answer);

    struct Outgoing;
    QCoro::Task<Json> dispatch(std::shared_ptr<Outgoing> request, int timeoutMs);
    QCoro::Task<void> awaitReauth();
    QNetworkRequest request(const QString& path, bool auth, bool jsonBody) const;
    void setOnline(bool value);

    QCoro::Task<Json> fetch(QString path);
    QCoro::Task<Json> cacheFirst(QString path);
    void revalidate(const QString& path, bool force = false);
    static QCoro::Task<void> revalidation(QPointer<ApiClient> self, QString path, qint64 uid);

    ApiClientOptions m_options;
    QNetworkAccessManager* m_http;
    OfflineCache m_cache;
    bool m_online = true;
    qint64 m_dataVersion = 0;
    qint64 m_writeCount = 0;
    QTimer* m_retryTimer = nullptr;

    QStringList m_touched;
    QHash<QString, qint64> m_fetchedAt;       // monotonic ms
    QHash<QString, qint64> m_fetchedWrites;
    QHash<QString, platform::SharedTask<void>> m_inFlight;
    QElapsedTimer m_clock;
};

}
