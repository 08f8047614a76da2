#pragma once

#include "data/api_client.h"
#include "data/biometrics.h"
#include "data/device_store.h"
#include "data/models.h"
#include "platform/async.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace vornix::platform {
class SecureStore;
class BiometricVerifier;
class DeviceInfo;
class PreferenceStore;
class MemoryPreferenceStore;
}

namespace vornix::data {

class NoticeCenter;

// The platform services a session works with; any left empty is the platform's own.
struct SessionServices {
    std::shared_ptr<platform::SecureStore> secureStore;
    std::shared_ptr<platform::BiometricVerifier> biometrics;
    std::shared_ptr<platform::DeviceInfo> deviceInfo;
    // The store of the notice centre's seen marks: the one the client was given. Not owned.
    platform::PreferenceStore* preferences = nullptr;
    int logoutTimeoutMs = 5000;  // the sign-out request is waited for this long at most
};

// The signed-in state of the app: the user, the quick sign-in account of this device, the
// drawer menus and the operations that change them. One for the whole run, handed to every
// page; changed() tells listeners to rebuild.
class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(ApiClient* api, SessionServices services = {}, QObject* parent = nullptr);
    ~Session() override;

    ApiClient& api() const { return *m_api; }
    DeviceStore& store() { return m_store; }
    Biometrics& biometrics() { return m_biometrics; }
    // Created at first use.
    NoticeCenter& notices();

    // None when signed out or locked.
    const std::optional<SessionInfo>& info() const { return m_info; }
    // None when quick sign-in is not set up on this device.
    const std::optional<SavedAccount>& savedAccount() const { return m_savedAccount; }
    const std::optional<QList<MenuSection>>& menus() const { return m_menus; }
    const std::optional<QString>& menusJson() const { return m_menusJson; }
    const std::optional<qint64>& menusUserId() const { return m_menusUserId; }
    // Raised by one each time the service ends the session in the background.
    qint64 ended() const { return m_ended; }
    // Set once the service reported the account gone; kept for the rest of the run.
    const std::optional<QString>& endedMessage() const { return m_endedMessage; }

    // True when a quick sign-in account is saved on this device.
    QCoro::Task<bool> start();
    // True when this device still needs a PIN set up, false when quick sign-in is ready.
    QCoro::Task<bool> login(QString username, QString password);
    void lock();
    // Waits a few seconds at most for the service; locks in every case.
    QCoro::Task<void> logout();
    QCoro::Task<void> refresh();
    // Shared while one runs.
    QCoro::Task<void> syncMenus();
    void updateUser(AppUser user);
    QCoro::Task<void> changePin(QString current, QString next);
    // The state now in force: false when turning on was refused.
    QCoro::Task<bool> setBiometric(bool on);
    QCoro::Task<void> forgetDevice();
    QCoro::Task<void> deleteAccount();

    QCoro::Task<void> setupPin(QString pin);
    QCoro::Task<void> unlockWithPin(QString pin);
    // False when the biometric check was not passed.
    QCoro::Task<bool> unlockWithBiometric();

Q_SIGNALS:
    void changed();
    void endedChanged(qint64 ended);

private:
    void apply(const AuthResult& result);
    static QCoro::Task<void> warmUp(QPointer<ApiClient> api);
    void sessionEnded();
    QCoro::Task<void> saveAccount(std::optional<bool> biometric = std::nullopt);
    QCoro::Task<void> dropQuickSignIn();
    QCoro::Task<void> guardDevice(QCoro::Task<Json> action);
    QCoro::Task<void> doSyncMenus();
    void setMenus(const Json& answer);
    void setInfo(std::optional<SessionInfo> info);

    QCoro::Task<void> unlock(std::optional<QString> pin);
    // The service's sign-in of this device with its secret (and the PIN when given); refused
    // when the session was locked since `generation`.
    QCoro::Task<AuthResult> deviceSignIn(QString secret, std::optional<QString> pin, quint64 generation);
    QCoro::Task<bool> unlockOffline(QString secret, std::optional<QString> pin, quint64 generation);
    QCoro::Task<void> saveOfflineKey(QString secret, std::optional<QString> pin);
    QCoro::Task<void> reauth();
    QCoro::Task<void> doReauth();

    QPointer<ApiClient> m_api;
    DeviceStore m_store;
    Biometrics m_biometrics;
    int m_logoutTimeoutMs;
    platform::PreferenceStore* m_preferences;
    std::unique_ptr<platform::MemoryPreferenceStore> m_ownPreferences;
    NoticeCenter* m_notices = nullptr;

    std::optional<SessionInfo> m_info;
    std::optional<SavedAccount> m_savedAccount;
    std::optional<QList<MenuSection>> m_menus;
    std::optional<QString> m_menusJson;
    std::optional<qint64> m_menusUserId;
    qint64 m_ended = 0;
    std::optional<QString> m_endedMessage;
    std::optional<QString> m_heldPin;
    // Raised by every lock: a result that finishes after a lock made since it started is dropped.
    quint64 m_lockGeneration = 0;
    // Raised by every change of m_info: a refresh that read the account before a newer change
    // (a profile save, a sign-in) finishes after it is dropped, or it would bring the old back.
    quint64 m_infoGeneration = 0;

    platform::SharedTask<void> m_reauthRun;
    platform::SharedTask<void> m_menuSyncRun;
};

}
