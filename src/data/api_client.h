#pragma once

#include "data/analytics.h"
#include "data/billing.h"
#include "data/contacts.h"
#include "data/dashboard.h"
#include "data/json_read.h"
#include "data/models.h"
#include "data/notifications.h"
#include "data/offline_cache.h"
#include "data/sender_ids.h"
#include "data/sms.h"
#include "platform/async.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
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
    int timeoutMs = 30'000;          // wait for the answer's head of a JSON request, and between pieces of any body
    qint64 maxAnswerBytes = 32 << 20; // far above the largest real answer; a longer one is a failure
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
    // syncNow, awaited: ends when every one of those revalidations has ended; never fails.
    QCoro::Task<void> syncNowAndWait();
    // Fetches the cacheable `path` again now (after any fetch already running) and stores the answer; never fails.
    QCoro::Task<void> revalidateNow(QString path);

    // The paths the current user read this run (none without a user).
    QStringList touchedPaths() const;

    // Query values and path segments built from input or from the service.
    // A blank becomes "+", everything outside the unreserved set is %-encoded ("+" is %2B).
    static QString encodeQueryValue(const QString& value);
    static QString query(const QList<QPair<QString, QString>>& pairs);
    // Empty, "." and ".." are refused (nullopt): they would change the path.
    static std::optional<QString> encodePathSegment(const QString& segment);

    static QString friendlyMessage(int status, std::optional<QString> message, std::optional<QString> code);
    // The exception that a non-2xx answer with this body raises, whatever the body holds.
    static ApiException errorOfAnswer(int status, const QByteArray& body);

    // ---- service endpoints (api_endpoints.cpp) ----
    // One method per endpoint; none keeps state. Failures pass on as ApiException, and
    // a record reader's RecordError passes on unchanged.

    // Account, device and session.
    QCoro::Task<AuthResult> login(QString username, QString password, QString deviceId);
    QCoro::Task<AuthResult> unlock(QString deviceId, QString deviceSecret, std::optional<QString> pin);
    // The answer head is waited for `timeoutMs` at most. A sign-out that goes unanswered says
    // nothing about the service, so it never switches the client offline.
    QCoro::Task<Json> logout(int timeoutMs = 5'000);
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
    QCoro::Task<SystemUserList> systemUsers();
    // POST for a new user (no id), PUT for an existing one. The password pair is sent
    // only when `password` is not empty.
    QCoro::Task<Json> saveSystemUser(std::optional<qint64> id, QString name, QString username, QString email,
                                     QString phone, QString status, QString password, QString confirmation,
                                     bool passwordResetRequired);
    QCoro::Task<Json> notificationsRaw();
    QCoro::Task<QList<AppNotice>> notifications();

    // Dashboard and analytics; `days` is 7, 30 or 90.
    QCoro::Task<DashboardOverview> dashboardOverview();
    QCoro::Task<QList<ActivityRow>> dashboardActivity();
    QCoro::Task<SendChart> dashboardChart(int days);
    QCoro::Task<DeliveryStatus> deliveryStatus(int days);
    QCoro::Task<Analytics> analytics(int days);

    // SMS.
    QCoro::Task<SenderOptions> senders();
    QCoro::Task<SendResult> sendSms(QString message, QString phone, bool promotional, qint64 senderId);
    QCoro::Task<ScheduleMeta> scheduleMeta();
    // `date` is "yyyy-MM-dd", `timeSlot` one of the service's slot texts.
    QCoro::Task<QString> schedule(QString date, qint64 groupId, QString message, qint64 senderId, QString timeSlot);
    QCoro::Task<QList<ScheduledSms>> schedules();
    // `search` is sent only when not empty (callers trim it), `status` only when given.
    QCoro::Task<HistoryPage> history(qint64 page, QString range, QString search = {},
                                     std::optional<QString> status = std::nullopt);
    static QString historyPath(qint64 page, const QString& range, const QString& search,
                               const std::optional<QString>& status);

    // Contacts and groups.
    QCoro::Task<QList<Contact>> contacts();
    QCoro::Task<QString> addContact(QString phone);
    QCoro::Task<Json> deleteContact(qint64 id);
    QCoro::Task<QString> uploadContacts(PickedUpload file);
    QCoro::Task<QList<ContactGroupRow>> contactGroups();
    QCoro::Task<ContactGroupDetail> contactGroup(qint64 id);
    QCoro::Task<QString> createGroup(QString name, QList<qint64> contactIds);
    QCoro::Task<QString> createGroupFromFile(QString name, PickedUpload file);
    QCoro::Task<Json> deleteContactGroup(qint64 id);

    // Sender IDs and fees.
    QCoro::Task<QList<SenderIdItem>> senderIdList();
    QCoro::Task<SenderIdRequestResult> requestSenderIds(QList<SenderIdRequest> requests, PickedUpload nocFile);
    QCoro::Task<FeeInfo> senderIdFeeInfo();
    QCoro::Task<FeeInvoice> senderIdInvoice(qint64 invoiceId);
    // `note` is sent trimmed, and only when something remains.
    QCoro::Task<QString> uploadSenderIdSlip(qint64 invoiceId, PickedUpload slip, QString note);
    // None when the account owes no set-up fee.
    QCoro::Task<std::optional<FeeInvoice>> setupFee();
    QCoro::Task<QString> uploadSetupFeeSlip(PickedUpload slip, QString note);

    // Billing and recharge.
    QCoro::Task<BillingSummary> billing();
    // The positive whole amounts offered, in order.
    QCoro::Task<QList<qint64>> rechargePackages();
    QCoro::Task<RechargeCheckout> rechargeCheckout(qint64 amount);
    // Always asks the network. An order id that is empty, "." or ".." is refused unsent.
    QCoro::Task<RechargeStatus> rechargeStatus(QString orderId);
    QCoro::Task<RechargeBankInfo> rechargeBankInfo();
    QCoro::Task<QString> uploadRechargeSlip(PickedUpload slip, QString note, double amount);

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

    struct Outgoing {
        QNetworkRequest request;
        QByteArray method;
        QByteArray body;
    };
    QCoro::Task<Json> dispatch(std::shared_ptr<Outgoing> request, int timeoutMs);
    QCoro::Task<void> awaitReauth();
    QNetworkRequest request(const QString& path, bool auth, bool jsonBody) const;
    void setOnline(bool value);

    QCoro::Task<Json> fetch(QString path);
    QCoro::Task<Json> cacheFirst(QString path);
    void revalidate(const QString& path, bool force = false);
    // Stores `answer` unless an answer of a fetch started later (a higher ticket) is stored.
    bool storeNewest(qint64 uid, const QString& path, const Json& answer, quint64 ticket);
    // Marks `path` as read, for syncNow.
    void touch(const QString& path);
    // Revalidations run per user and path: one user's never stands in for another's.
    static QString flightKey(qint64 uid, const QString& path);
    static constexpr int maxQueryVariants = 4;
    // A path's running revalidation; it gives true when it could not reach the service.
    using Refresh = platform::SharedTask<bool>;
    std::vector<Refresh> startSync();
    static QCoro::Task<void> awaitAll(std::vector<Refresh> runs);
    static QCoro::Task<void> revalidateNowRun(QPointer<ApiClient> self, QString path);
    static QCoro::Task<bool> revalidation(QPointer<ApiClient> self, QString path, qint64 uid);
    static QCoro::Task<void> prefetchRun(QPointer<ApiClient> self, QStringList paths);

    ApiClientOptions m_options;
    QNetworkAccessManager* m_http;
    OfflineCache m_cache;
    bool m_online = true;
    qint64 m_dataVersion = 0;
    qint64 m_writeCount = 0;
    QTimer* m_retryTimer = nullptr;
    // The last synchronisation's revalidations: an answer while they run starts no other one.
    std::vector<Refresh> m_syncRuns;

    QHash<qint64, QStringList> m_touched;     // per user id
    QHash<QString, qint64> m_fetchedAt;       // monotonic ms
    QHash<QString, qint64> m_fetchedWrites;
    QHash<QString, Refresh> m_inFlight;
    quint64 m_fetchTicket = 0;                // taken by each fetch as it starts
    QHash<QString, quint64> m_storedTicket;   // the ticket of each path's stored answer
    QElapsedTimer m_clock;
};

}
